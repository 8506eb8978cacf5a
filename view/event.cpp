// event!: making events from specs, reading their fields, setting their type.

#include "view/event.h"

#include <algorithm>
#include <array>

#include "datatypes/block.h"
#include "datatypes/char.h"
#include "datatypes/context.h"
#include "datatypes/float.h"
#include "datatypes/function.h"
#include "datatypes/integer.h"
#include "datatypes/logic.h"
#include "datatypes/none.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "runtime/collector.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "view/terminal/input_decoder.h"

namespace xol::event {

namespace {

using tui::event_flag::own_fields;

// The type words by code; code 0 has none.
constexpr std::array<std::string_view, 36> type_names = { "", "down", "up", "mid-down", "mid-up", "alt-down", "alt-up",
    "aux-down", "aux-up", "click", "dbl-click", "wheel", "over", "key", "key-down", "key-up", "ime", "focus", "unfocus",
    "enter", "zoom", "pan", "rotate", "two-tap", "press-tap", "select", "change", "menu", "close", "move", "resize",
    "moving", "resizing", "time", "drawing", "scroll" };

// The type word's spelling of a code; "" for a code without a word.
std::string_view type_name(std::int32_t code)
{
    // Codes outside 1..35 give the empty view, so code 0 and a code of 36 or more both read back
    // as no word; for example, code 13 gives "key".
    return code > 0 && static_cast<std::size_t>(code) < type_names.size() ? type_names[static_cast<std::size_t>(code)]
                                                                          : std::string_view {};
}

// The fields by index (1-based).
enum Field : std::int32_t {
    // Numbering starts at 1 so that 0 can mean "no field" in field_of and pick. The order matches
    // field_names, and away? to shift? are consecutive, so read_field finds their bit as
    // test_bits[field - away_q].
    type = 1,
    face,
    window,
    offset,
    key,
    picked,
    flags,
    away_q,
    down_q,
    mid_down_q,
    alt_down_q,
    aux_down_q,
    ctrl_q,
    shift_q,
    orientation,
};
// Must equal the last enumerator (orientation = 15), since pick takes it as the highest integer
// index it accepts.
constexpr std::int32_t field_count = 15;
// Slot 0 is empty so that a name's position equals its Field value; init skips that slot.
constexpr std::array<std::string_view, field_count + 1> field_names = { "", "type", "face", "window", "offset", "key",
    "picked", "flags", "away?", "down?", "mid-down?", "alt-down?", "aux-down?", "ctrl?", "shift?", "orientation" };
// The logic fields' flags, from away? to shift?.
constexpr std::uint32_t test_bits[] = { tui::event_flag::away, tui::event_flag::down, tui::event_flag::mid_down,
    tui::event_flag::alt_down, tui::event_flag::aux_down, tui::event_flag::control, tui::event_flag::shift };

// Pairs a flag's word with its event_flag bit. Make looks words up in it, and flags_of_event lists
// from it.
struct FlagWord {
    std::string_view name;
    std::uint32_t bit;
};
// In the order the flags field lists them; command is never listed.
constexpr FlagWord flag_words[] = {
    { "away", tui::event_flag::away },
    { "down", tui::event_flag::down },
    { "mid-down", tui::event_flag::mid_down },
    { "alt-down", tui::event_flag::alt_down },
    { "aux-down", tui::event_flag::aux_down },
    { "control", tui::event_flag::control },
    { "shift", tui::event_flag::shift },
    { "alt", tui::event_flag::alt },
    { "command", tui::event_flag::command },
};
// Flags_of_event lists only the first eight entries. Command, the ninth, can be set by make but
// never appears in a read flags block.
constexpr std::size_t listed_flags = 8;

// The special keys' words, from up (-20) to page-down (-29), then F1 (-31) to F12 (-42).
constexpr std::string_view key_names[]
    = { "up", "down", "right", "left", "end", "home", "insert", "delete", "page-up", "page-down" };
// Indexed by tui::key::f1 - code. With f1 at -31, a code of -33 gives index 2, "F3".
constexpr std::string_view function_key_names[]
    = { "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12" };

// The cells of a script-made event's block, and of a back-end event's record.
constexpr std::uint32_t face_cell = 0;
// Cells 1 to 3 of the four-cell block of a script-made event. Cell 0, the face, is shared with the
// record layout.
constexpr std::uint32_t window_cell = 1;
constexpr std::uint32_t offset_cell = 2;
constexpr std::uint32_t picked_cell = 3;
// Cells of the three-cell record that make_record fills. Here cell 1 holds a point2D offset, not a
// window.
constexpr std::uint32_t record_offset_cell = 1;
constexpr std::uint32_t record_value_cell = 2;

// The symbol arrays run index-parallel to type_names, field_names and flag_words and are filled by
// init. Slot 0 of types and fields stays value-initialized, and position_in starts those searches
// at 1 so that slot is never matched.
struct EventState {
    // Canonical symbols.
    std::array<SymbolId, type_names.size()> types {};
    std::array<SymbolId, field_names.size()> fields {};
    std::array<SymbolId, std::size(flag_words)> flags {};
    // The one flags block every read refills. Rooted.
    Cell flags_block = none_value;
} state;

// Resolves to the canonical symbol, the same form init stores, so that lookups compare canonical
// symbols.
SymbolId canonical(Cell const& word)
{
    return symbol::resolve(word::symbol_of(word));
}

// The position of the symbol in the table from `first` on; -1 when absent.
template <std::size_t size>
std::int32_t position_in(std::array<SymbolId, size> const& table, SymbolId symbol, std::size_t first)
{
    // A linear scan; the tables hold at most 36 entries.
    for (std::size_t i = first; i < size; ++i)
        if (table[i] == symbol) return static_cast<std::int32_t>(i);
    return -1;
}

// Non-words and unknown words both give 0; std::max turns position_in's -1 into 0. For example,
// shift? gives 14.
std::int32_t field_of(Cell const& word)
{
    if (!word::is_any_word(cell::type_of(word))) return 0;
    return std::max(position_in(state.fields, canonical(word), 1), 0);
}

std::int32_t type_of_symbol(SymbolId symbol)
{
    // The symbol is resolved again here, so a caller may pass a non-canonical symbol.
    return std::max(position_in(state.types, symbol::resolve(symbol), 1), 0);
}

// The type code a word names; a word naming no event type raises not-event-type.
std::int32_t type_of_word(Cell const& word)
{
    // Code 0 means no type word matched; the error names the word as it was given.
    std::int32_t const code = type_of_symbol(canonical(word));
    if (code == 0) fire_error(err::script::not_event_type, &word);
    return code;
}

Cell global_word(std::string_view name)
{
    return word::make_global(name);
}

bool has_own_fields(Cell const& value)
{
    // Own_fields in word 3 tells a script-made event from a back-end one; make_backend clears it
    // and make sets it.
    return (value.word3 & own_fields) != 0;
}

Cell const* block_cells(Cell const& value)
{
    // A cell with no node gives null. Every reader in read_field checks for null and falls back to
    // that field's default.
    return value.word2 == no_node ? nullptr : node::buffer(value.word2)->head_cell();
}

std::int32_t truncated(float coordinate)
{
    // The test is written so that NaN fails it, and the ±2^31 bounds keep the cast defined. The
    // cast truncates toward zero: 3.7 gives 3 and -3.7 gives -3.
    if (!(coordinate > -2147483648.0f && coordinate < 2147483648.0f)) return 0; // NaN and beyond the range
    return static_cast<std::int32_t>(coordinate);
}

Cell key_of(Cell const& value)
{
    if (has_own_fields(value)) {
        // A script-made event keeps its key code in the low 16 bits of word 3; a code of 0 reads
        // as none.
        std::uint32_t const code = value.word3 & 0xFFFF;
        return code == 0 ? none_value : char_::make(code);
    }
    // A back-end event's integer is a key code only for the key events.
    std::int32_t const type = type_code(value);
    // For wheel and index events the record integer means something else, so those types read no
    // key.
    if (type != tui::event_type::key && type != tui::event_type::key_down && type != tui::event_type::key_up)
        return none_value;
    Cell const* record = block_cells(value);
    std::int32_t const code = record ? integer::get(record[record_value_cell]) : 0;
    // Special keys have negative, descending codes, and each range is mapped by its distance from
    // its first key. With up at -20, code -22 gives index 2, "right". A code between the ranges,
    // such as -30, gives none.
    if (value.word3 & tui::event_flag::special_key) {
        if (code <= tui::key::up && code >= tui::key::page_down)
            return global_word(key_names[static_cast<std::size_t>(tui::key::up - code)]);
        if (code <= tui::key::f1 && code >= tui::key::f12)
            return global_word(function_key_names[static_cast<std::size_t>(tui::key::f1 - code)]);
        return none_value;
    }
    // Codes outside 0 to the largest code point read as none rather than making an invalid char.
    if (code < 0 || code > static_cast<std::int32_t>(char_::max_code_point)) return none_value;
    return char_::make(static_cast<std::uint32_t>(code));
}

// One rooted block is reused: it is made when absent (capacity 8, one slot per listed flag),
// emptied by setting its tail to 0, then given one word per set bit in flag_words order. A block
// kept from one read therefore changes on the next read of any event.
Cell flags_of_event(Cell const& value)
{
    std::uint32_t const bits = value.word3;
    if (cell::type_of(state.flags_block) != type_ids::block) block::make_at(state.flags_block, 8);
    block::rs_set_tail_at(state.flags_block, 0);
    for (std::size_t i = 0; i < listed_flags; ++i)
        if (bits & flag_words[i].bit) word::make_in(state.flags_block, state.flags[i]);
    return state.flags_block;
}

// A field of the event. May allocate (words, the flags block).
Cell read_field(Cell const& value, std::int32_t field)
{
    // The two layouts differ: script-made events use the four cells face, window, offset, picked,
    // while back-end events use the record face, point2D, integer.
    bool const own = has_own_fields(value);
    Cell const* cells = block_cells(value);
    switch (field) {
    case type: {
        // A type code of 0, or one with no word, reads as none.
        std::string_view const name = type_name(type_code(value));
        return name.empty() ? none_value : global_word(name);
    }
    case face:
        return cells ? cells[face_cell] : none_value;
    case window:
        // A back-end record holds no window; its cell 1 is the offset.
        return own && cells ? cells[window_cell] : none_value;
    case offset:
        // A script-made event with no block gives the same 0x0 default that make puts in its
        // fields. A back-end point2D becomes a pair by truncation: 12.9x4.2 gives 12x4.
        if (own) return cells ? cells[offset_cell] : pair::make(0, 0);
        if (!cells) return pair::make(0, 0);
        return pair::make(
            truncated(point2d::x(cells[record_offset_cell])), truncated(point2d::y(cells[record_offset_cell])));
    case key:
        return key_of(value);
    case picked:
        if (own) return cells ? cells[picked_cell] : integer::make(0);
        if (!cells) return integer::make(0);
        // A wheel delta is given as a float. Other back-end types return the record integer
        // unchanged.
        if (type_code(value) == tui::event_type::wheel) return float_::make(integer::get(cells[record_value_cell]));
        return cells[record_value_cell];
    case flags:
        return flags_of_event(value);
    case orientation:
        return none_value;
    default:
        // Only fields 8 to 14 reach this branch, because eval_path and pick admit 1..15 and every
        // other field has a case. For example, ctrl? (13) tests test_bits[5], the control flag.
        return logic::make((value.word3 & test_bits[field - away_q]) != 0);
    }
}

// What the spec gives a field: a bound word or get-word stands for its value, anything else for itself.
Cell spec_value(Cell const& given)
{
    TypeId const kind = cell::type_of(given);
    // Only words bound to a context are looked up. Unbound words, and every other word kind, stay
    // as themselves.
    if ((kind == type_ids::word || kind == type_ids::get_word) && word::context_of(given) != no_node)
        return *word::get_value(given);
    return given;
}

// Later entries win for the fields; key and flags accumulate their bits.
Cell make(Cell const&, Cell const& given, TypeId)
{
    // The spec is rooted because spec_value and the block allocation below may collect.
    Rooted spec(given);
    // Starts with type 0, no node, and own_fields set; the key and flag bits are ORed into word 3
    // later.
    Cell made = cell::make(type_id, 0, no_node, own_fields);
    // Defaults in cell order: face none, window none, offset 0x0, picked 0.
    Rooted fields[4] = { Rooted(none_value), Rooted(none_value), Rooted(pair::make(0, 0)), Rooted(integer::make(0)) };
    bool any_field = false;
    if (cell::type_of(*spec) == type_ids::block) {
        std::uint32_t const length = block::rs_length_q(*spec);
        // A set-word in the last position has no value and is ignored. Other items are skipped one
        // at a time, so in [x type: 'key] the type: still pairs with 'key.
        for (std::uint32_t i = 0; i + 1 < length; ++i) {
            Cell const item = block::rs_head(*spec)[i];
            if (cell::type_of(item) != type_ids::set_word) continue;
            Rooted value(spec_value(block::rs_head(*spec)[i + 1]));
            // Skips the value just consumed so it is never taken for a set-word.
            ++i;
            TypeId const kind = cell::type_of(*value);
            switch (field_of(item)) {
            case type:
                // A later type entry overwrites word 1: [type: 'down type: 'up] makes an up event.
                if (kind == type_ids::word || kind == type_ids::lit_word)
                    made.word1 = static_cast<std::uint32_t>(type_of_word(*value));
                break;
            case key:
                // Key entries OR together rather than replace: #"a" (0x61) then #"b" (0x62) leave
                // 0x63, which reads as #"c".
                if (kind == type_ids::char_) made.word3 |= char_::get(*value) & 0xFFFF;
                break;
            case flags:
                // Only plain words inside the block count, and unknown words are ignored. The
                // search starts at 0 because the flag table has no empty slot, so command can be
                // set here.
                if (kind != type_ids::block) break;
                for (std::uint32_t j = 0; j < block::rs_length_q(*value); ++j) {
                    Cell const flag = block::rs_head(*value)[j];
                    if (cell::type_of(flag) != type_ids::word) continue;
                    std::int32_t const found = position_in(state.flags, canonical(flag), 0);
                    if (found >= 0) made.word3 |= flag_words[static_cast<std::size_t>(found)].bit;
                }
                break;
            case face:
            case window:
                // A face or window that is not an object is ignored and does not force the block
                // into existence.
                if (kind == type_ids::object) {
                    *fields[field_of(item) == face ? face_cell : window_cell] = *value;
                    any_field = true;
                }
                break;
            case offset:
                // Stored as given, so an offset given as a point2D reads back as a point2D, not a
                // pair.
                if (kind == type_ids::pair || kind == type_ids::point2d) {
                    *fields[offset_cell] = *value;
                    any_field = true;
                }
                break;
            case picked:
                if (kind == type_ids::integer) {
                    *fields[picked_cell] = *value;
                    any_field = true;
                }
                break;
            default:
                break;
            }
        }
    }
    // The block is made only when some field was given. Otherwise word 2 stays without a node, and
    // reads fall back to the same defaults as the fields array.
    if (any_field) {
        // The event cell is rooted over the allocation and taken back from the root afterwards.
        Rooted kept(made);
        NodeId const block = series::alloc_cells(4);
        SeriesBuffer* buffer = node::buffer(block);
        for (std::uint32_t i = 0; i < 4; ++i) buffer->head_cell()[i] = *fields[i];
        // Setting the tail to four cells gives the block its length.
        buffer->tail = buffer->head + 4 * static_cast<std::uint32_t>(sizeof(Cell));
        kept->word2 = block;
        made = *kept;
    }
    return made;
}

std::int32_t form(Cell const&, Cell& buffer, Refinement, std::int32_t limit)
{
    // Every event forms and molds as the bare word "event", whatever its fields.
    return string::append_ascii(buffer, "event", limit);
}

std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return form(value, buffer, options.part, limit);
}

Cell eval_path(PathStep const& step)
{
    // The whole path, when there is one, is what the errors report.
    Cell const& path = step.path ? *step.path : step.value;
    std::int32_t const field = field_of(step.element);
    // Reading accepts any field word and raises invalid-path for anything else.
    if (!step.new_value) {
        if (field == 0) fire_error(err::script::invalid_path, &path, &step.element);
        return read_field(step.value, field);
    }
    // Only type can be set, and only to a plain word (make also takes a lit-word). The result is a
    // copy with the same flags and node, so the fields are shared with the original.
    if (field != type) fire_error(err::script::bad_path_set, &path, &step.element);
    if (cell::type_of(*step.new_value) != type_ids::word) fire_error(err::script::bad_path_set, &path, step.new_value);
    Cell changed = step.value;
    changed.word1 = static_cast<std::uint32_t>(type_of_word(*step.new_value));
    return changed;
}

// Any two events are equal, under every equality and sort code: as values of one identity. They have no
// order.
std::int32_t compare(Cell const&, Cell const& value2, CompareOp op)
{
    // Any non-event is incomparable, whatever the operation.
    if (cell::type_of(value2) != type_id) return compare_incomparable;
    return function::compare_identities(0, 0, op);
}

Cell pick(Cell const& value, std::int32_t index, Cell const& index_value)
{
    // An integer index picks the field by number and a word picks it by name. For example, pick
    // with 14 or with shift? reads the same field.
    std::int32_t field = index;
    if (word::is_any_word(cell::type_of(index_value))) {
        field = field_of(index_value);
        if (field == 0) fire_error(err::script::cannot_use, &index_value, &value);
    } else if (field < 1 || field > field_count) {
        fire_error(err::script::out_of_range, &index_value);
    }
    return read_field(value, field);
}

}

void init()
{
    // Slot 0 is skipped for types and fields, matching the empty name at index 0.
    for (std::size_t i = 1; i < type_names.size(); ++i) state.types[i] = symbol::resolve(symbol::make(type_names[i]));
    for (std::size_t i = 1; i < field_names.size(); ++i)
        state.fields[i] = symbol::resolve(symbol::make(field_names[i]));
    for (std::size_t i = 0; i < std::size(flag_words); ++i)
        state.flags[i] = symbol::resolve(symbol::make(flag_words[i].name));
    // The block starts as none and is registered as a root so the reused flags block survives
    // between reads; flags_of_event makes it on first use.
    state.flags_block = none_value;
    gc::add_root(&state.flags_block);
}

Cell make_backend(std::int32_t type_code_value, Cell const& record_value, std::uint32_t flags)
{
    // Only the record's node is taken from the given block cell. Own_fields is cleared so the
    // caller's flags cannot make the event read as script-made.
    return cell::make(type_id, static_cast<std::uint32_t>(type_code_value), record_value.word2, flags & ~own_fields);
}

Cell make_record(Cell const& face_value, float x, float y, std::int32_t value)
{
    // The face is rooted across the cell allocation.
    Rooted face_kept(face_value);
    NodeId const made = series::alloc_cells(3);
    SeriesBuffer* buffer = node::buffer(made);
    Cell* cells = buffer->head_cell();
    cells[face_cell] = *face_kept;
    cells[record_offset_cell] = point2d::make(x, y);
    cells[record_value_cell] = integer::make(value);
    buffer->tail = buffer->head + 3 * static_cast<std::uint32_t>(sizeof(Cell));
    // The record is handed back as a block cell; make_backend takes its node from word 2.
    return cell::make(type_ids::block, 0, made, 0);
}

DatatypeRecord const record {
    .id = type_id,
    .parent = no_parent,
    .name = "event!",
    .actions = {
        .make = make,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .pick = pick,
    },
};

}
