// The word family: word!, set-word!, lit-word!, get-word!, refinement! and issue!, the language's names
// as values. One cell layout: word 1 the node of the context the word is bound to (0 for none), word 2
// the symbol id exactly as spelled, word 3 the cached slot in that context (-1, `unresolved`, while
// unknown). Header flag 0x2000 marks a word-list entry read or set through an object's context.
//
// Reading and setting values go through the cached slot: no hashing on the evaluator's hottest path.
// Makers that may allocate write their result only once they are done, and answer cells by value where
// the caller keeps them; addresses answered point into the value stack or a series (the latter valid
// until the next call that may allocate).
#pragma once

#include <cstdint>
#include <string_view>

#include "datatypes/action_table.h"
#include "datatypes/context.h"
#include "runtime/type_families.h"

namespace xol::word {

inline constexpr TypeId type_id = type_ids::word;
inline constexpr std::uint32_t unresolved = 0xFFFFFFFF;

// word!, set-word!, lit-word!, get-word!, refinement!, issue!.
inline bool is_any_word(TypeId type)
{
    return type_ids::is_all_word(type);
}
// The types a context binds: the family without issue!.
inline bool is_bindable(TypeId type)
{
    return type_ids::is_bindable(type);
}

inline SymbolId symbol_of(Cell const& word)
{
    return word.word2;
}
inline NodeId context_of(Cell const& word)
{
    return word.word1;
}
inline std::int32_t index_of(Cell const& word)
{
    return static_cast<std::int32_t>(word.word3);
}

// ---- Makers ---------------------------------------------------------------------------------------

// The global word! of the symbol, found case-blind or added with an unset value. May allocate.
Cell make(SymbolId symbol);
// The global word of a name: interned, then found case-blind in the global context or added; a case
// variant found under another spelling comes back with this spelling and the shared slot. May allocate.
Cell make_global(std::string_view utf8);
// A word of `type` (the family) bound to the global context, appended at the block's tail. May allocate.
Cell* make_in(Cell const& block, SymbolId symbol, TypeId type = type_id);

// The datatype id the word's spelling would load as (through the lexer).
TypeId scan_type(Cell const& word);

// ---- Values ---------------------------------------------------------------------------------------

// The address of the word's value cell in its own context: the evaluator's hottest path, inline for a
// resolved word. An unresolved word spelled self (exactly) reads as its own context's owner; any other
// raises script no-value. A context without values raises script not-in-context.
Cell* get_value_slow(Cell const& word);
inline Cell* get_value(Cell const& word)
{
    if (word.word3 != unresolved && word.word1 != no_node) {
        Cell const& head = context::cell_of(word.word1);
        if (head.word2 != 0) {
            if (head.header & context::values_on_stack) return stack::cell_at(head.word2) + word.word3;
            return node::buffer(head.word2)->head_cell() + word.word3;
        }
    }
    return get_value_slow(word);
}

// The word's value cell when the word is bound and resolved in a context that has values, else nullptr:
// looking never raises, so a caller with a slower way that raises the right error takes that one.
// `in_buffer` tells a cell in its context's series (its address stands while no buffer moves) from one on
// the stack.
inline Cell* find_value(Cell const& word, bool& in_buffer)
{
    in_buffer = false;
    if (word.word3 == unresolved || word.word1 == no_node) return nullptr;
    Cell const& head = context::cell_of(word.word1);
    if (head.word2 == 0) return nullptr;
    if (head.header & context::values_on_stack) return stack::cell_at(head.word2) + word.word3;
    in_buffer = true;
    return node::buffer(head.word2)->head_cell() + word.word3;
}
inline Cell* find_value(Cell const& word)
{
    bool in_buffer;
    return find_value(word, in_buffer);
}

// Sets the word's value in `context` and answers the value cell. An unresolved word is looked up exactly
// and its slot cached in `word`; a word still absent is added. A context without values raises script
// not-defined. In an object's context the entry is flagged and, with `notify`, the owner's on-change*
// hears of the change. May allocate (adding, notifying).
Cell* set_notify(Cell& word, Cell const& value, NodeId context, bool notify);
Cell* set(Cell& word, Cell const& value); // in the word's own context, notifying

// Push a copy of the word's value; an unset value raises script no-value.
Cell* get(Cell const& word);

// ---- Actions shared by the family ------------------------------------------------------------------

// The spelling; mold of word! writes the same. May allocate.
std::int32_t form(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit);

extern DatatypeRecord const record; // parent symbol!

}

namespace xol::set_word {
inline constexpr TypeId type_id = type_ids::set_word;
extern DatatypeRecord const record; // parent word!
}

namespace xol::lit_word {
inline constexpr TypeId type_id = type_ids::lit_word;
extern DatatypeRecord const record; // parent word!
}

namespace xol::get_word {
inline constexpr TypeId type_id = type_ids::get_word;
extern DatatypeRecord const record; // parent word!
}

namespace xol::refinement {
inline constexpr TypeId type_id = type_ids::refinement;
// An unbound refinement! of the name (context 0, slot -1), such as /local. May allocate.
Cell make(std::string_view utf8);
extern DatatypeRecord const record; // parent word!
}

namespace xol::issue {
inline constexpr TypeId type_id = type_ids::issue;
// An issue! of the name: {global context, symbol, -1}. May allocate.
Cell make(std::string_view utf8);
extern DatatypeRecord const record; // parent word!
}
