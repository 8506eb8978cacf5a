// HTTP requests for url!'s read and write: the request checked before anything goes out, the three default
// headers, and the reply's headers taken apart. Failures come back as values; the url! actions raise.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xol::host::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method; // the method word's spelling: get, head, post, or any other, sent upper-cased
    std::string url; // the URL's encoded form
    std::optional<Headers> headers; // none sends the default headers
    std::optional<std::string> body; // UTF-8 text or bytes; never sent with GET or HEAD
};

struct Reply {
    long status;
    Headers headers; // the final response's, in arrival order, repeats included
    std::string body;
};

// Why there is no reply. A request is refused before anything is sent when its method is not an HTTP token,
// or a header's name is not one or its value holds CR, LF or NUL (which would let the text start a header or
// a request of its own).
enum class Failure {
    BadMethod,
    BadHeader, // `header` tells which
    Unreachable, // the host was not found, or nothing accepted the connection
    NoReply, // the connection was made and no reply came (a silent server, a certificate refused, ...)
};

struct Answer {
    std::optional<Reply> reply; // whatever its status
    Failure failure = Failure::NoReply; // when there is no reply
    std::size_t header = 0; // with BadHeader: the refused header's place among the request's
};

// Sends the request and answers its reply or why there is none. A request that names no headers sends
// the three default headers: Content-Type application/x-www-form-urlencoded, Accept-Charset UTF-8 and a
// browser's User-Agent, in that order. The reply's header lines are taken apart: the name is the text
// before the first ":", the value follows it without leading blanks and ends at CR or LF; a line without
// ":" or with an empty name is ignored.
Answer request(Request const&);

}
