// One HTTP or HTTPS request through libcurl, opened by dlopen at the first request so that start-up pays
// nothing for it. The caller hands over checked texts; this layer only sends them and collects the reply.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xol::platform::http {

struct Request {
    std::string method; // an HTTP token, upper case: GET and HEAD never send a body
    std::string url; // percent-encoded: no byte below 33 or above 126
    std::vector<std::pair<std::string, std::string>> headers; // sent verbatim, in order, and no others
    std::optional<std::string> body; // none sends no body at all
};

struct Reply {
    long status = 0;
    std::string headers; // the final response's header lines as received (status line first)
    std::string body;
};

// Why no reply came.
enum class Failure {
    Unreachable, // the host was not found, or nothing accepted the connection (refused, no route)
    NoReply, // anything else: the library is missing, the certificate check failed, the server went silent,
             // more than 10 redirects, a body of 2 GiB or more
};

struct Answer {
    std::optional<Reply> reply; // whatever its status
    Failure failure = Failure::NoReply; // when there is no reply
};

Answer request(Request const&);

}
