// string!: text in a series buffer of fixed-width units (1, 2 or 4 bytes a code point), widened in place
// when a wider code point arrives and never narrowed again. The same cell layout serves file!, url!, tag!,
// email! and ref!.
//
// Cell: word 1 the index in units (it may lie past the tail after the series shrank: readers clamp it),
// word 2 the node of the text buffer, word 3 the node of the conversion buffer for OS calls (0 when none).
// A compare operand of type `bounded_slice_type` carries in word 3 the count of units that take part.
//
// Offsets named "from the head" count units from the buffer's first unit; everything else reads from the
// value's index. Functions that may allocate say so; every other one leaves every buffer where it is. A
// collection can move nodes as well as buffers: after a call that may allocate, take a node id afresh
// from a rooted value rather than reusing one read before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "datatypes/action_table.h"
#include "runtime/memory.h"
#include "runtime/quit.h"
#include "runtime/text_encoding.h" // the codecs and widening of text buffers, in this namespace too
#include "runtime/type_families.h"

namespace xol::string {

inline constexpr TypeId type_id = type_ids::string;

// A compare operand of this type is a slice of a text: word 3 holds how many of its units take part.
inline constexpr TypeId bounded_slice_type = 56;

// The unit a code point needs when appended, inserted or changed in: 1 up to 127, 2 up to 0xFFFF, else 4.
inline std::uint32_t unit_for(std::uint32_t code_point)
{
    return code_point <= 0x7F ? 1 : code_point <= 0xFFFF ? 2 : 4;
}

// True for the types that share the text layout: string!, file!, url!, tag!, email!, ref!.
inline bool is_text_type(TypeId type)
{
    return type_ids::is_text(type);
}

// ---- Makers -------------------------------------------------------------------------------------------

// A new empty string! (unit 1) with room for `capacity_units` units (0 counts as 1). May allocate.
Cell make(std::uint32_t capacity_units);
// The same in a cell, which holds unset! while the buffer is allocated; the cell must stay put meanwhile
// (a value-stack cell, a root or a local, never one inside a series). May allocate.
void make_at(Cell& cell, std::uint32_t units);
// An empty string! of a given unit (0 units: 16 bytes' worth). May allocate.
void make_at_unit(Cell& cell, std::uint32_t units, std::uint32_t unit);

// ---- Accessors ----------------------------------------------------------------------------------------

inline NodeId node_of(Cell const& value)
{
    return value.word2;
}
inline std::uint32_t unit_of(Cell const& value)
{
    return node::buffer(value.word2)->unit();
}

std::uint32_t rs_length_q(Cell const& value); // units from the index to the tail (0 past the tail)
inline std::uint32_t length(Cell const& value)
{
    return rs_length_q(value);
}
std::uint32_t rs_length_all(Cell const& value); // units from the head to the tail
// The address of the unit at the index; an index past the tail is first set back to the tail, in the value.
std::byte* rs_head(Cell& value);
std::byte* rs_tail(Cell const& value);
bool rs_tail_q(Cell const& value);
// The index clamped to the tail, in units.
std::uint32_t clamped_index(Cell const& value);
std::uint32_t char_at(Cell const& value, std::uint32_t offset); // the code point at index + offset
// A unit's code point, and a code point written as a unit (no widening): inline, as every scan of a text
// reads its units through them.
inline std::uint32_t get_char(std::byte const* position, std::uint32_t unit)
{
    switch (unit) {
    case 1:
        return std::to_integer<std::uint32_t>(position[0]);
    case 2:
        return std::to_integer<std::uint32_t>(position[0]) | (std::to_integer<std::uint32_t>(position[1]) << 8);
    case 4: {
        std::uint32_t code_point;
        std::memcpy(&code_point, position, 4);
        return code_point;
    }
    default:
        runtime::no_switch_matched();
    }
}

inline void set_unit(std::byte* position, std::uint32_t unit, std::uint32_t code_point)
{
    switch (unit) {
    case 1:
        position[0] = static_cast<std::byte>(code_point);
        return;
    case 2:
        position[0] = static_cast<std::byte>(code_point);
        position[1] = static_cast<std::byte>(code_point >> 8);
        return;
    case 4:
        std::memcpy(position, &code_point, 4);
        return;
    default:
        runtime::no_switch_matched();
    }
}

// The n-th char from the position (1 the first), as pick reads it: its code point, or -1 for an n below 1
// or past the tail (pick's own cases: none, or a count back from the position).
inline std::int64_t item_at(Cell const& value, std::int32_t n)
{
    SeriesBuffer* const buffer = node::buffer(value.word2);
    std::uint64_t const place = std::uint64_t { value.word1 } + static_cast<std::uint32_t>(n) - 1;
    if (n < 1 || place >= buffer->length()) return -1;
    return get_char(buffer->head_address() + (place << buffer->unit_shift()), buffer->unit());
}

// The n-th char from the position written over, as poke writes it where the unit holds the code point (0-255
// in single bytes, as positional writes keep them); false, with nothing written, for an n that item_at
// refuses or a code point that needs a wider unit (poke's own cases).
inline bool put_item_in_unit(Cell const& value, std::int32_t n, std::uint32_t code_point)
{
    SeriesBuffer* const buffer = node::buffer(value.word2);
    std::uint64_t const place = std::uint64_t { value.word1 } + static_cast<std::uint32_t>(n) - 1;
    std::uint32_t const unit = buffer->unit();
    if (n < 1 || place >= buffer->length() || (unit < 4 && code_point >> (8 * unit) != 0)) return false;
    set_unit(buffer->head_address() + (place << buffer->unit_shift()), unit, code_point);
    return true;
}

// The offset from the index of the first unit equal to the code point, or -1.
std::int32_t find_char(Cell const& value, std::uint32_t code_point);

// ---- Editing one unit or a run ------------------------------------------------------------------------
// Appending keeps 1-byte units for 0-127 only; positional writes keep them for 0-255.

void append_char(NodeId buffer, std::uint32_t code_point); // May allocate.
inline void append_char(Cell const& string, std::uint32_t code_point)
{
    append_char(string.word2, code_point);
}
// Inserts at `offset` from the head (at most the tail), moving the rest up one unit. May allocate.
void insert_char_at(NodeId buffer, std::uint32_t offset, std::uint32_t code_point);
// Overwrites the unit at `offset` from the head (inside the capacity); the tail does not move. May allocate.
void put_char(NodeId buffer, std::uint32_t offset, std::uint32_t code_point);
// Removes n units at `offset` from the head; nothing at or past the tail; n is clipped to the tail.
void remove_at(Cell const& value, std::uint32_t offset, std::uint32_t n);
// Sets the tail at `offset` from the head when that lies before the tail.
void truncate_at(NodeId buffer, std::uint32_t offset);
// Widens a 1- or 2-byte buffer to 2 or 4 bytes a unit, in place. May allocate.
void widen_to(NodeId buffer, std::uint32_t unit);
// Moves `byte_count` bytes' worth of units at the source's index to the target's index (each code point
// inserted on its own), then removes them from the source. May allocate.
void move_units(Cell const& source, Cell const& target, std::uint32_t byte_count);
// Exchanges two adjacent runs of bytes at `offset` from the head: [length1 bytes][gap][length2 bytes]
// becomes [length2 bytes][gap][length1 bytes]. No allocation on the series heap.
void rotate_runs(NodeId buffer, std::uint32_t offset, std::uint32_t length1, std::uint32_t length2, std::uint32_t gap);

// ---- Splicing and literals ----------------------------------------------------------------------------

enum class SpliceMode : std::uint32_t { Append = 0, Insert = 1, Overwrite = 2 };

// Copies the source's units from its index (at most `part` of them; -1 all) into the target: appended at
// the tail, inserted or written over at the target's index + `offset`. The narrower buffer is widened to
// the wider unit, except a source when `keep_source`, which is then converted unit by unit. A source on
// the target's own buffer reads as it stood before the splice. May allocate.
void splice(
    Cell const& target, Cell const& source, std::int32_t part, std::uint32_t offset, bool keep_source, SpliceMode mode);
void concatenate(
    Cell const& target, Cell const& source, std::int32_t part, std::uint32_t offset, bool keep_source, SpliceMode mode);
// Appends every byte as one code point (a byte of 128 or more widens). May allocate.
void concatenate_literal(Cell const& string, std::string_view bytes);
void concatenate_literal_part(Cell const& string, char const* bytes, std::uint32_t n);
// Appends ASCII text and answers `limit` less what it appended: the form/mold budget convention. May allocate.
std::int32_t append_ascii(Cell const& string, std::string_view text, std::int32_t limit);
// Appends UTF-8 text, decoded; invalid bytes raise access invalid-utf8. The text must not lie in a series
// buffer. May allocate.
void append_utf8(Cell const& string, std::string_view utf8);
// When the value's node is on the cycle stack (a value already being molded or formed), appends its cycle
// marker (cycles::marker_text) to `output`, subtracts the marker's length from `remaining` and answers
// true; else answers false and does nothing. May allocate.
bool append_cycle_marker(Cell const& value, Cell const& output, std::int32_t& remaining, bool mold);

// ---- Comparing and matching ---------------------------------------------------------------------------

// -1, 0 or 1 (0 for equal; the equality codes answer 1 for unequal). In match mode, 0 when value 2 is a
// prefix of value 1 at its index.
std::int32_t equal_q(Cell const& value1, Cell const& value2, CompareOp op, bool match);
bool char_in_bitset_q(Cell const& value, Cell const& bitset);
// A unit equal to the code point occurs from the index, testing every step-th unit.
bool char_in_run_q(Cell const& value, std::uint32_t code_point, std::uint32_t step, bool case_sensitive);

// ---- Loading text -------------------------------------------------------------------------------------

// A new string! of the UTF-8 bytes; invalid bytes, or a sequence cut by the end, raise access invalid-utf8
// with the bytes from there to the end as a binary!. May allocate.
Cell load_utf8_strict(std::byte const* bytes, std::uint32_t length);
Cell from_utf8(std::string_view utf8); // May allocate.

// The text from the index as UTF-8: for tests and the OS boundary.
std::string to_utf8(Cell const& string);

// Text that names things to the OS (arguments, environment values, file names). Bytes that are not UTF-8
// load as their escaped forms (unicode.h), which go back as those bytes: a name the OS gave names the same
// thing when it goes back. from_os_bytes answers a new value of `type` (a text type). May allocate.
Cell from_os_bytes(std::string_view bytes, TypeId type);
std::string to_os_bytes(Cell const& string);

// ---- Numbers and hexadecimal --------------------------------------------------------------------------

// Two upper-case digits, high nibble first; valid until the next call.
char const* byte_to_hex(std::uint8_t byte);
// The digits of a 32-bit integer: eight of them padded with 0 (F when negative), or with `trim` only the
// digits (0 gives "00"). Valid until the next call.
char const* to_hex(std::int32_t value, bool trim);

// ---- Actions shared with the other text types ----------------------------------------------------------

// Writes one code point in the escaped literal form (controls as caret escapes, 128-159, surrogates and with
// `all` everything above 127 as ^(hex), DEL as ^~). May allocate.
void mold_char(Cell const& buffer, std::uint32_t code_point, bool all);

// The actions. Each may allocate.
// form: the text from the index; with /part at most `limit` units.
std::int32_t form(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit);
// make: a number is a capacity; anything else goes to `to`. The answer has the target type.
Cell make(Cell const& prototype, Cell const& spec, TypeId type);
Cell to(Cell const& prototype, Cell const& spec, TypeId type);
// An integer! picks or pokes; another key selects the code point after it, or pokes there.
Cell eval_path(PathStep const& step);

// find answers the position of the match (after it with /tail), select the code point after the match;
// none! when there is none.
Cell find(Cell const& series, Cell const& value, FindOptions const&);
Cell select(Cell const& series, Cell const& value, FindOptions const&);
// The commonest append, done at once: a text of the target's unit from another buffer (at most `part`
// units when `part` is not negative), or without a `part` an integer!'s digits or a char! of no wider
// unit, at the tail of a target with no owner to hear of it, first growing a target that is only short of
// room, as the long way would. Answers false, having done nothing, for any other; insert then does the
// work. May allocate.
bool append_growing(Cell const& target, Cell const& text, std::int32_t part);
// append and insert (one body): texts and chars go in as they are, other values formed, /part limiting the
// units added and /dup repeating them. append answers the head, insert the position after what it added.
Cell insert(Cell const& series, Cell const& value, std::int32_t part, bool only, std::int32_t dup, bool append);
// Replaces /part units, or as many as the value brings, and answers the position after the new content.
Cell change(Cell const& series, Cell const& value, std::int32_t part, bool only, std::int32_t dup);
Cell sort(Cell const& series, SortOptions const&);
Cell swap(Cell const& series1, Cell const& series2);
// The series take; one unit taken without /part comes back as a char!.
Cell take(Cell const& series, Refinement part, bool deep, bool last);
Cell trim(Cell const& series, TrimOptions const&);
// unique, union, intersect, exclude and difference: records of /skip units that qualify by their first
// code point; `second` is null for unique. The answer is a new text of the first argument's type.
Cell do_set_op(Cell const& first, Cell const* second, bool case_sensitive, Refinement skip, MathOp op);

// Allocates the scratch buffer of rotate_runs; called once before the datatypes register.
void init();

extern DatatypeRecord const record; // parent series!

// The actions a text child of string! (tag!, email!, url!, ref!) refuses: random, sort and trim. It takes
// every other action from string!, and names those it does its own way.
constexpr ActionTable text_child_actions()
{
    ActionTable actions;
    actions.random = refuse;
    actions.sort = refuse;
    actions.trim = refuse;
    return actions;
}

}
