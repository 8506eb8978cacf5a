// The block compressor's decoder. It trusts nothing in its input: every read is bounded by the payload,
// every copy by its block.

#include "runtime/host/lz.h"

namespace xol::lz {

namespace {

std::uint32_t le32(std::uint8_t const* at)
{
    return std::uint32_t { at[0] } | std::uint32_t { at[1] } << 8 | std::uint32_t { at[2] } << 16
        | std::uint32_t { at[3] } << 24;
}

constexpr std::uint32_t longest_match = 566; // a length code of 563, plus 3

// Prefix zeros before the 1 (five zeros and no 1 for the last row), extra bits, base.
struct LengthRow {
    unsigned extra;
    std::uint32_t base;
};
constexpr LengthRow length_rows[6] { { 2, 0 }, { 2, 4 }, { 2, 8 }, { 3, 12 }, { 5, 20 }, { 9, 52 } };

// Bits of one block's stream, low bit first, bounded by the payload's end.
class BitReader {
public:
    BitReader(std::uint8_t const* bytes, std::size_t end)
        : m_bytes(bytes)
        , m_end(end)
    {
    }

    std::uint32_t take(unsigned count)
    {
        while (m_held < count) {
            if (m_position == m_end) {
                m_overrun = true;
                return 0;
            }
            m_bits |= std::uint64_t { m_bytes[m_position++] } << m_held;
            m_held += 8;
        }
        auto const value = static_cast<std::uint32_t>(m_bits & ((std::uint64_t { 1 } << count) - 1));
        m_bits >>= count;
        m_held -= count;
        return value;
    }

    bool overrun() const { return m_overrun; }

    // The bytes from which bits were taken: the next block starts after them.
    std::size_t consumed() const { return m_position - m_held / 8; }

private:
    std::uint8_t const* m_bytes;
    std::size_t m_end;
    std::size_t m_position = 0;
    std::uint64_t m_bits = 0;
    unsigned m_held = 0;
    bool m_overrun = false;
};

// Decodes one block's items into out[at, at + n). False on any fault.
bool decode_block(BitReader& reader, std::uint8_t* out, std::size_t at, std::size_t n)
{
    std::size_t const start = at;
    std::size_t const end = at + n;
    while (at < end) {
        if (reader.take(1) == 0) {
            auto const byte = static_cast<std::uint8_t>(reader.take(8));
            if (reader.overrun()) return false;
            out[at++] = byte;
            continue;
        }
        unsigned zeros = 0;
        while (zeros < 5 && reader.take(1) == 0) ++zeros;
        LengthRow const row = length_rows[zeros];
        std::size_t const length = row.base + reader.take(row.extra) + 3;
        std::uint32_t const k = reader.take(4);
        std::size_t const distance
            = (k == 0 ? reader.take(3) : reader.take(k + 2) + (std::uint32_t { 1 } << (k + 2))) + 1;
        if (reader.overrun() || distance > at - start || length > end - at) return false;
        for (std::size_t i = 0; i < length; ++i, ++at) out[at] = out[at - distance];
    }
    return true;
}

}

std::optional<std::vector<std::uint8_t>> decompress(std::span<std::uint8_t const> container)
{
    if (container.size() < 8) return std::nullopt;
    std::uint32_t const payload = le32(container.data());
    std::uint32_t const content = le32(container.data() + 4);
    if (payload > container.size() - 8) return std::nullopt;
    // The densest item, a match of 566 bytes, takes 22 bits: a larger content cannot come from the payload.
    if (content > (std::uint64_t { payload } * 8 + 21) / 22 * longest_match) return std::nullopt;
    std::vector<std::uint8_t> out(std::size_t { content } + 8);
    std::uint8_t const* const blocks = container.data() + 8;
    std::size_t produced = 0;
    std::size_t offset = 0;
    while (offset < payload) {
        if (payload - offset < 4) return std::nullopt;
        std::uint32_t const n = le32(blocks + offset);
        if (n == 0 || n > largest_block || n > out.size() - produced) return std::nullopt;
        BitReader reader(blocks + offset + 4, payload - offset - 4);
        if (!decode_block(reader, out.data(), produced, n)) return std::nullopt;
        produced += n;
        offset += 4 + reader.consumed();
    }
    out.resize(produced);
    return out;
}

}
