// string!: text in and out of UTF-8, and the hexadecimal digit routines.

#include "datatypes/string.h"

#include <cstring>

#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace xol::string {

namespace {

// The bytes from the first undecoded one to the end: the invalid-utf8 error's argument.
[[noreturn]] void fire_invalid_utf8(std::byte const* bytes, std::uint32_t length, std::uint32_t rest)
{
    // `rest` bytes were left undecoded at the end. With a length of 10 and a rest of 3, the
    // argument starts at byte 7.
    unicode::fire_invalid_utf8(reinterpret_cast<std::uint8_t const*>(bytes) + length - rest, rest);
}

}

void append_utf8(Cell const& string, std::string_view utf8)
{
    std::uint32_t const length = series::checked_length(utf8.size());
    auto const* bytes = reinterpret_cast<std::byte const*>(utf8.data());
    std::uint32_t const rest = load_utf8_into(bytes, length, string);
    // A nonzero rest means the input held bytes that are not valid UTF-8.
    if (rest != 0) fire_invalid_utf8(bytes, length, rest);
}

Cell from_utf8(std::string_view utf8)
{
    Rooted result(make(series::checked_length(utf8.size())));
    append_utf8(*result, utf8);
    return *result;
}

std::string to_utf8(Cell const& string)
{
    std::uint32_t const unit = unit_of(string);
    std::byte const* end = rs_tail(string);
    // The start is counted back from the tail, so only the units from the index to the tail are
    // encoded.
    std::byte const* start = end - std::uint64_t { rs_length_q(string) } * unit;
    // utf8_size gives the exact byte count, so the string is sized once. Because Terminate::No is
    // passed, no terminator is written past it.
    std::string text(static_cast<std::size_t>(unicode::utf8_size(start, end, unit)), '\0');
    encode_utf8_into(string, text.data(), -1, Terminate::No);
    return text;
}

Cell from_os_bytes(std::string_view bytes, TypeId type)
{
    std::uint32_t rest = 0;
    // Undecodable bytes are kept as escaped code points, and to_os_bytes turns each one back into
    // the same byte.
    NodeId const node = decode_utf8(reinterpret_cast<std::byte const*>(bytes.data()),
        series::checked_length(bytes.size()), no_node, rest, LineEnds::Keep, BadBytes::Escaped);
    return cell::make(type, 0, node, 0);
}

std::string to_os_bytes(Cell const& string)
{
    // Escaped bytes need units of 2 or 4: a 1-byte string is its UTF-8.
    if (unit_of(string) == 1) return to_utf8(string);
    std::string bytes;
    std::uint32_t const length = rs_length_q(string);
    // This reserve is a lower bound: each code point takes at least one byte.
    bytes.reserve(length);
    char encoded[4];
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint32_t const code_point = char_at(string, i);
        // An escaped code point stands for one raw byte, which is restored by subtracting the
        // base.
        if (unicode::escaped_byte_q(code_point))
            bytes.push_back(static_cast<char>(code_point - unicode::escaped_byte_base));
        else
            bytes.append(encoded, static_cast<std::size_t>(unicode::utf8_encode(code_point, encoded)));
    }
    return bytes;
}

Cell load_utf8_strict(std::byte const* bytes, std::uint32_t length)
{
    // The result is sized to the byte count.
    Rooted result(make(length));
    std::uint32_t const rest = load_utf8_into(bytes, length, *result);
    if (rest != 0) fire_invalid_utf8(bytes, length, rest);
    return *result;
}

// ---- Hexadecimal --------------------------------------------------------------------------------------

namespace {

inline constexpr char hex_digits[] = "0123456789ABCDEF";

// The strings returned by both hex routines point into this one shared state, so each call
// overwrites the text the previous call returned.
struct HexState {
    // byte[2] stays 0 and ends the two digits.
    char byte[3] = { 0, 0, 0 };
    char word[9] = "00000000";
};
HexState hex;

}

char const* byte_to_hex(std::uint8_t byte)
{
    // The high nibble comes first: 0xA5 gives "A5".
    hex.byte[0] = hex_digits[byte >> 4];
    hex.byte[1] = hex_digits[byte & 15];
    return hex.byte;
}

char const* to_hex(std::int32_t value, bool trim)
{
    // A negative value ends at -1 rather than 0. For -1, one 'F' is written, after which trim
    // gives "F" and the untrimmed form gives "FFFFFFFF".
    std::int32_t const exhausted = value < 0 ? -1 : 0;
    char const filler = value < 0 ? 'F' : '0';
    int position = 8;
    do {
        hex.word[--position] = hex_digits[value & 15];
        value >>= 4; // arithmetic: a negative value runs out at -1
    } while (value != exhausted && position > 0);
    if (trim) {
        // Only a zero value leaves a lone '0' at position 7. A value of 5 stays "5", and 255 gives
        // "FF".
        if (position == 7 && hex.word[7] == '0') hex.word[--position] = '0'; // 0 gives "00"
        return hex.word + position;
    }
    while (position > 0) hex.word[--position] = filler;
    return hex.word;
}

}
