// The block compressor's encoder, for tests that need containers of the format lz::decompress reads.
#pragma once

#include <cstdint>
#include <span>

namespace xol::lz {

// Writes the container of `in` to `out` (room for in.size() bytes) and answers its size (8 + P), or -1
// when the input is shorter than 128 bytes or the container would not fit in in.size() bytes.
std::int64_t compress(std::span<std::uint8_t const> in, std::uint8_t* out);

}
