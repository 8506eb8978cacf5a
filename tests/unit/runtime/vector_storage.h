// A vector as the storage compress::decode grows, for the inflater's unit tests, its fuzz target and its
// benchmark: they decode into memory of their own as the decompress native decodes into a binary!.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/host/deflate.h"

namespace xol::compress {

enum class Growth {
    Doubling, // at least twice the room it had, as the native's binary grows
    Exact, // just the room asked for, so that the output grows at every point the decoder allows
};

class VectorStorage final : public Growable {
public:
    VectorStorage(std::vector<std::uint8_t>& bytes, Growth growth)
        : m_bytes(bytes)
        , m_growth(growth)
    {
    }

    std::uint8_t* grow(std::size_t bytes, std::size_t& size) override
    {
        m_bytes.resize(m_growth == Growth::Doubling ? std::max(bytes, m_bytes.size() * 2) : bytes);
        size = m_bytes.size();
        return m_bytes.data();
    }

private:
    std::vector<std::uint8_t>& m_bytes;
    Growth m_growth;
};

// Decodes the whole input into `out`, whose content it replaces, and answers decode's code.
inline int decode_into(Framing framing, std::span<std::uint8_t const> in, std::vector<std::uint8_t>& out,
    std::size_t expected = 0, Growth growth = Growth::Doubling)
{
    VectorStorage storage(out, growth);
    std::size_t produced = 0;
    int const result = decode(framing, in, storage, produced, expected);
    out.resize(produced);
    return result;
}

}
