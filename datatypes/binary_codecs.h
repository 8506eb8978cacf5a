// binary!: the base codecs, between bytes and their text in base 2, 16, 58 or 64. enbase, debase and
// `to binary!` of an issue! stand on them.
//
// The encoders and decoders work on plain memory and never allocate: an encoder writes into room its
// caller reserved, a decoder reads text units and writes into room for decoded_capacity bytes. enbase and
// debase below wrap them for values; binary!'s mold and its `to` from an issue! use base 16's directly.
//
// Text the decoders read: 1-, 2- or 4-byte units. Each base has its digits and its skipped characters;
// a ";" starts a comment up to the next line feed (a comment running to the end ends the text); any other
// character makes the text invalid, every code point above 127 outside a comment included, whatever the
// width of the units. Invalid text is an answer (nothing decoded), never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/cell.h"

namespace xol::binary {

enum class Base : std::uint8_t { Two = 2, Sixteen = 16, FiftyEight = 58, SixtyFour = 64 };

// The base of a number, when it is 2, 16, 58 or 64.
std::optional<Base> base_of(std::int32_t number);

// ---- Encoders -----------------------------------------------------------------------------------------

// Writes two upper-case digits a byte, high nibble first, at `output` and answers the end of what it wrote.
char* enbase_16(char* output, std::uint8_t const* input, std::uint32_t count);

// ---- Decoders -----------------------------------------------------------------------------------------

// Text to decode: `length` units of `unit` bytes (1, 2 or 4) from `data`.
struct TextUnits {
    std::byte const* data;
    std::uint32_t length;
    std::uint32_t unit;
};

// Writes the bytes the text stands for at `output` (room for decoded_capacity bytes) and answers their
// count, or nothing when the text is invalid. Base 16: digits in either case, codes up to 32 skipped; a
// last odd digit is dropped.
std::optional<std::uint32_t> debase_16(TextUnits, std::uint8_t* output);

// The room a decoder needs for `length` units of text.
std::uint64_t decoded_capacity(Base, std::uint32_t length);

// ---- Values -------------------------------------------------------------------------------------------

// A new string! (1-byte units) of the text of a binary!'s bytes from its index, or of a string!'s UTF-8.
// A text too long for a series raises script too-long; when its buffer cannot be had, none!. May allocate.
Cell enbase(Cell const& source, Base);
// A new binary! of the bytes that a string! from its index stands for; none! when the text is invalid.
// May allocate.
Cell debase(Cell const& text, Base);

}
