// The actions of the word family (make, to, form, mold, compare, index?) and its datatype records.

#include <string>

#include "datatypes/datatype.h"
#include "datatypes/integer.h"
#include "datatypes/none.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/services.h"
#include "runtime/stack.h"
#include "runtime/type_families.h"

namespace xol::word {

namespace {

// Raises script bad-to-arg with the target type, wrapped as a datatype! cell, and the offending
// spec; being noreturn, a switch case that calls it needs nothing after.
[[noreturn]] void bad_to(Cell const& spec, TypeId type)
{
    Cell const target = datatype::make(type);
    fire_error(err::script::bad_to_arg, &target, &spec);
}

// A new one-character string! on the value stack. May allocate.
Cell* push_char_string(std::uint32_t code_point)
{
    // The string is pushed before append_char runs, so it sits on the value stack (marked at every
    // collection) while the append may allocate.
    Cell* text = stack::push(string::make(1));
    string::append_char(*text, code_point);
    return text;
}

// The one value a text loads as; anything but a word of the family raises script invalid-chars.
Cell load_word(Cell const& text)
{
    // The text is loaded by the runtime's services; only the type of the one loaded value is
    // checked, so a text that loads as any non-word raises.
    Cell const loaded = services.load_single(text);
    if (!is_any_word(cell::type_of(loaded))) fire_error(err::script::invalid_chars);
    return loaded;
}

// The spelling, written as a string! from its start. May allocate.
std::int32_t append_spelling(Cell const& word, Cell& buffer, Refinement part, std::int32_t limit)
{
    // A string! cell over the symbol's cached spelling at index 0, so string::form writes the
    // whole name; the word's binding and slot play no part.
    Cell const text = cell::make(type_ids::string, 0, symbol::cache_string(word.word2), 0);
    return string::form(text, buffer, part, limit);
}

// mold of word! keeps only the part refinement of its options and writes what form writes.
std::int32_t mold_word(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return form(value, buffer, options.part, limit);
}

// The variants: one mark before or after the spelling.
std::int32_t mold_marked(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit, std::string_view before,
    std::string_view after)
{
    // The word is held in a Rooted copy across the appends, each of which may allocate.
    Rooted word(value);
    // Each append answers the limit still left, which is threaded into the next, so mark and
    // spelling together stay within /part.
    if (!before.empty()) limit = string::append_ascii(buffer, before, limit);
    limit = append_spelling(*word, buffer, part, limit);
    if (!after.empty()) limit = string::append_ascii(buffer, after, limit);
    return limit;
}

// set-word! alone puts its mark after the spelling: foo: against 'foo, :foo, /foo and #foo for the
// others.
std::int32_t mold_set_word(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return mold_marked(value, buffer, options.part, limit, "", ":");
}

std::int32_t mold_lit_word(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return mold_marked(value, buffer, options.part, limit, "'", "");
}

std::int32_t mold_get_word(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return mold_marked(value, buffer, options.part, limit, ":", "");
}

std::int32_t mold_refinement(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return mold_marked(value, buffer, options.part, limit, "/", "");
}

std::int32_t mold_issue(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return mold_marked(value, buffer, options.part, limit, "#", "");
}

// True only for a word!/lit-word! pair, in either order; the path-find comparisons accept such a
// pair as matching types.
bool is_word_against_lit_word(TypeId type1, TypeId type2)
{
    return (type1 == type_ids::word && type2 == type_ids::lit_word)
        || (type1 == type_ids::lit_word && type2 == type_ids::word);
}

// The argument in base cell 0 is overwritten: a cached slot of 0 answers 1, an unresolved word
// (slot -1) answers none!.
void index_q()
{
    Cell& value = stack::state.base[0];
    value = value.word3 == unresolved ? none_value : integer::make(static_cast<std::int32_t>(value.word3) + 1);
}

}

// Also the form slot of the word! record.
std::int32_t form(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit)
{
    return append_spelling(value, buffer, part, limit);
}

namespace {

// 0 equal, 1 unequal, -2 not comparable (a non-word, or issue! against another kind); orderings compare
// the spellings.
std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    TypeId const type1 = cell::type_of(value1);
    TypeId const type2 = cell::type_of(value2);
    // Only value2 is checked for the family; issue! meets only issue!, so issue! against word!
    // answers not comparable.
    if (!is_any_word(type2) || (type1 == type_ids::issue) != (type2 == type_ids::issue)) return compare_incomparable;
    SymbolId const symbol1 = value1.word2;
    SymbolId const symbol2 = value2.word2;
    auto answer = [](bool equal) { return equal ? 0 : 1; };
    // Equal, NotEqual and FindEqual ignore the type and compare the symbols after symbol::resolve;
    // StrictEqual needs the same type and exact symbol, and Same also the same bound context.
    bool const same_canonical = symbol::resolve(symbol1) == symbol::resolve(symbol2);
    switch (op) {
    case CompareOp::Equal:
    case CompareOp::NotEqual:
    case CompareOp::FindEqual:
        return answer(same_canonical);
    case CompareOp::StrictEqual:
        return answer(type1 == type2 && symbol1 == symbol2);
    case CompareOp::Same:
        return answer(type1 == type2 && symbol1 == symbol2 && value1.word1 == value2.word1);
    case CompareOp::FindPathEqual:
        return answer(symbol1 == symbol2 && (type1 == type2 || is_word_against_lit_word(type1, type2)));
    case CompareOp::FindStrictPathEqual:
        return answer(same_canonical && (type1 == type2 || is_word_against_lit_word(type1, type2)));
    default:
        // Any other op compares the two spellings.
        return symbol::compare_spellings(symbol1, symbol2, op);
    }
}

// make and to: the answer has the target type. May allocate, may raise.
Cell make_action(Cell const&, Cell const& spec, TypeId type)
{
    // Every case either fills result or raises; the header is set to the target type at the end,
    // so a word copied from the spec keeps its context and cached slot, e.g. to set-word! of a
    // bound foo gives foo: bound the same way.
    Cell result;
    switch (cell::type_of(spec)) {
    case type_ids::word:
    case type_ids::set_word:
    case type_ids::lit_word:
    case type_ids::get_word:
        result = spec;
        break;
    case type_ids::refinement:
    case type_ids::issue: {
        // A refinement or issue converts only when its spelling would scan as a plain word; the
        // copy is then bound to the global context with context::bind_word.
        if (!type_ids::is_plain_word(scan_type(spec))) bad_to(spec, type);
        result = spec;
        context::bind_word(context::global(), result);
        break;
    }
    case type_ids::string:
        result = load_word(spec);
        break;
    case type_ids::char_: {
        // The one-character string lives on the stack only while it is loaded; cutting back to
        // saved_top afterwards leaves the stack as it came, the loaded word being held in result.
        Cell* const saved_top = stack::state.top;
        result = load_word(*push_char_string(spec.word2));
        stack::cut_to(saved_top);
        break;
    }
    case type_ids::datatype: {
        // A datatype! keeps its type id in word1; the word its registry entry holds is used, and
        // the type's name is interned only when that is 0 or the type is unregistered.
        auto const denoted = static_cast<TypeId>(spec.word1);
        SymbolId symbol = datatype::is_registered(denoted) ? datatype::registry.types[denoted].word : 0;
        if (symbol == 0) symbol = symbol::make(datatype::name(denoted));
        result = make(symbol);
        break;
    }
    case type_ids::logic:
        // A logic! becomes the global word true or false, by its word1 being nonzero.
        result = make(symbol::make(spec.word1 != 0 ? "true" : "false"));
        break;
    default:
        bad_to(spec, type);
    }
    result.header = type;
    return result;
}

}

// make and to share one function; the target type passed in decides the answer's header.
constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::symbol,
    .name = "word!",
    .actions = {
        .make = make_action,
        .to = make_action,
        .form = form,
        .mold = mold_word,
        .compare = compare,
        .index_q = index_q,
    },
};

}

namespace xol::issue {

namespace {

// A string or char spec gives an issue bound to the global context with an unresolved slot; a word
// of the family is only retyped, keeping its binding and slot; anything else goes through word!'s
// make.
Cell make_action(Cell const& prototype, Cell const& spec, TypeId type)
{
    switch (cell::type_of(spec)) {
    case type_ids::string: {
        SymbolId const symbol = symbol::make_from_string(spec); // from the index: no copy needed
        return cell::make(type, context::global(), symbol, word::unresolved);
    }
    case type_ids::char_: {
        Cell* const saved_top = stack::state.top;
        // As in word!'s make, the temporary string is cut off the stack once its symbol is made.
        SymbolId const symbol = symbol::make_from_string(*word::push_char_string(spec.word2));
        stack::cut_to(saved_top);
        return cell::make(type, context::global(), symbol, word::unresolved);
    }
    default:
        if (word::is_any_word(cell::type_of(spec))) {
            Cell result = spec;
            result.header = type;
            return result;
        }
        return word::make_action(prototype, spec, type);
    }
}

std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    // issue! compares only with issue!; word's compare then finds both types equal to issue!.
    if (cell::type_of(value2) != type_id) return compare_incomparable;
    return word::compare(value1, value2, op);
}

}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::word,
    .name = "issue!",
    .actions = {
        .make = make_action,
        .to = make_action,
        .mold = word::mold_issue,
        .compare = compare,
        .index_q = refuse,
    },
};

}

namespace xol::word {
namespace {

// set-word!, lit-word! and get-word! take everything from word! but their mold.
constexpr DatatypeRecord child_record(TypeId id, char const* name, action_types::Mold mold)
{
    // Only id, parent, name and mold are filled; every other slot is left empty in this record.
    return {
        .id = id,
        .parent = type_ids::word,
        .name = name,
        .actions = { .mold = mold },
    };
}

}
}

namespace xol::set_word {
constexpr DatatypeRecord record = word::child_record(type_id, "set-word!", word::mold_set_word);
}

namespace xol::lit_word {
constexpr DatatypeRecord record = word::child_record(type_id, "lit-word!", word::mold_lit_word);
}

namespace xol::get_word {
constexpr DatatypeRecord record = word::child_record(type_id, "get-word!", word::mold_get_word);
}

namespace xol::refinement {
// Besides mold, only index? is given a slot, set to refuse.
constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::word,
    .name = "refinement!",
    .actions = { .mold = word::mold_refinement, .index_q = refuse },
};
}
