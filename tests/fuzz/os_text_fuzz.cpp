// Fuzz target for text from the OS (arguments, environment values, file names): arbitrary bytes load as a
// file! without raising, and go back to the OS as the very same bytes. A crash, a sanitizer report, an
// assertion, a raised error or bytes that do not come back are a fault.
// Seeds: none needed (any bytes are an input).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datatypes/string.h"
#include "runtime/roots.h"
#include "tests/fuzz/fuzz_guard.h"

namespace {

using namespace xol;

constexpr std::size_t longest_input = 4096;

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::start_once();
    if (size > longest_input) return 0;
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);
    std::string back;
    if (fuzz::raised([&] {
            Rooted loaded(string::from_os_bytes(bytes, type_ids::file));
            back = string::to_os_bytes(*loaded);
        }))
        __builtin_trap();
    if (back != bytes) __builtin_trap();
    return 0;
}
