// Fuzz target for the inflater in its three framings: arbitrary bytes as raw DEFLATE, as a zlib stream
// and as a gzip file, decoded into storage that doubles and into storage that grows by just what each
// request asks, from a first request the input chooses. A refusal is an answer; a crash, a sanitizer
// report, a write past the room the storage gave, the two decodings disagreeing (on the code or the bytes),
// or output that our compressor and inflater do not carry back unchanged is a fault.
// Seeds: tests/fuzz/inflate_seeds/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "runtime/host/deflate.h"
#include "tests/unit/runtime/vector_storage.h"

namespace {

using namespace xol;

// Highly compressible inputs expand a thousandfold: longer ones teach nothing more.
constexpr std::size_t longest_input = 8192;

// A failed check names its line before it stops the run.
void check(bool condition, int line = __builtin_LINE())
{
    if (condition) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

void try_framing(compress::Framing framing, std::span<std::uint8_t const> in, std::size_t expected)
{
    std::vector<std::uint8_t> grown;
    int const result = compress::decode_into(framing, in, grown);
    check(result != compress::too_small);
    std::vector<std::uint8_t> exact;
    check(compress::decode_into(framing, in, exact, expected, compress::Growth::Exact) == result);
    if (result != compress::done) return;
    check(exact == grown);

    // What decoded comes back through our own writer and reader.
    std::vector<std::uint8_t> packed(compress::bound(grown.size()));
    auto packed_length = static_cast<std::uint32_t>(packed.size());
    check(compress::zlib(packed.data(), &packed_length, grown.data(), static_cast<std::uint32_t>(grown.size()))
        == compress::done);
    packed.resize(packed_length);
    std::vector<std::uint8_t> back;
    check(compress::decode_into(compress::Framing::Zlib, packed, back) == compress::done);
    check(back == grown);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2 || size > longest_input) return 0;
    // The first two bytes choose the first request of the exactly growing storage; the rest is the data.
    std::size_t const expected = std::size_t { data[0] } << 8 | data[1];
    std::span<std::uint8_t const> const in(data + 2, size - 2);
    for (compress::Framing framing : { compress::Framing::Deflate, compress::Framing::Zlib, compress::Framing::Gzip })
        try_framing(framing, in, expected);
    return 0;
}
