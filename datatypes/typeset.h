// typeset!: a set of datatypes held as a 96-bit map inside the cell, so testing an argument's type is
// one bit test with no series. Words 1-3 are read as 12 bytes in memory order: datatype id t is bit
// 0x80 >> (t & 7) of byte t >> 3 (the most significant bit of each byte first). Ids 0 to 95 fit; bit 0
// (no datatype) is set only by complement and make_default.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "datatypes/action_table.h"

namespace xol::typeset {

inline constexpr TypeId type_id = type_ids::typeset;
inline constexpr std::uint32_t bit_count = 96;

// The bits are bytes in memory order, most significant bit first: bit 0 is 0x80 of the first byte.
// Every call tests its arguments' types here. On a little-endian machine bit 0x80 >> (t & 7) of byte t >> 3
// is bit t ^ 7 of the three words read as one 96-bit little-endian number: one shift and mask of one word.
inline bool has(Cell const& typeset, std::uint32_t type)
{
    if (type >= bit_count) return false;
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t const bit = type ^ 7;
        std::uint32_t word;
        std::memcpy(&word, reinterpret_cast<unsigned char const*>(&typeset.word1) + (bit >> 5) * 4, sizeof word);
        return ((word >> (bit & 31)) & 1) != 0;
    } else {
        auto const* bytes = reinterpret_cast<unsigned char const*>(&typeset.word1); // bytes may alias anything
        return (bytes[type >> 3] & (0x80u >> (type & 7))) != 0;
    }
}
inline void set_bit(Cell& typeset, std::uint32_t type)
{
    std::uint8_t bytes[12];
    std::memcpy(bytes, &typeset.word1, sizeof bytes);
    bytes[type >> 3] = static_cast<std::uint8_t>(bytes[type >> 3] | (0x80u >> (type & 7)));
    std::memcpy(&typeset.word1, bytes, sizeof bytes);
}

inline Cell make()
{
    return cell::make(type_id);
} // the empty set

// Each appended at the block's tail, answering the new cell. May allocate.
// Every bit but unset!'s: what an argument without a type block accepts.
Cell* make_default(Cell const& block);
// From a type block of a spec: datatypes, typesets, words whose values are either (a word whose value is
// a word adds object!); nested blocks are skipped; anything else raises script invalid-type-spec.
Cell* make_from_block(Cell const& block, Cell const& spec);

// A block! in `target` of the type-name words of the set's datatypes, in id order. `target` must not lie
// in a series buffer. May allocate.
void to_block(Cell const& typeset, Cell& target);

// The bitwise and set operations on the call frame: Or, And, Xor, Unique, Union, Intersect, Exclude,
// Difference of the arguments base and the cell after it; the result replaces the base. The right operand
// must be a typeset! or a datatype!, else script invalid-arg (Unique ignores it).
void do_bitwise(MathOp op);

extern DatatypeRecord const record; // no parent

}
