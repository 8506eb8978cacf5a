// The word family's makers and the reading and setting of word values.

#include "datatypes/word.h"

#include <string>

#include "datatypes/runtime_words.h"
#include "datatypes/symbol.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/services.h"
#include "runtime/stack.h"

namespace xol::word {

// ---- Makers ---------------------------------------------------------------------------------------

Cell make(SymbolId symbol)
{
    Cell const probe = cell::make(type_id, no_node, symbol, unresolved);
    std::uint32_t const slot = context::add_word(context::global(), probe);
    return cell::make(type_id, context::global(), symbol, slot);
}

Cell make_global(std::string_view utf8)
{
    return context::add_global(symbol::make(utf8), { .case_blind = true, .copy = true });
}

Cell* make_in(Cell const& block, SymbolId symbol, TypeId type)
{
    Rooted target(block);
    Cell made = make(symbol);
    cell::set_type(made, type);
    Cell* cell = series::append_cell(*target);
    *cell = made;
    return cell;
}

TypeId scan_type(Cell const& word)
{
    std::string const text(symbol::spelling(word.word2));
    return services.scan_type(text);
}

// ---- Values ---------------------------------------------------------------------------------------

namespace {

// The address of the word's value cell in `context`.
Cell* get_value_in(Cell const& word, NodeId context)
{
    if (word.word3 == unresolved) {
        // Only `self` as spelled reads without a slot: the owner of the word's own context.
        SymbolId const self = words::symbol_of(words::Symbol::self);
        if (self != 0 && word.word2 == self && word.word1 != no_node) return &context::owner_of(word.word1);
        fire_error(err::script::no_value, &word);
    }
    if (context == no_node || !context::has_values(context)) fire_error(err::script::not_in_context, &word);
    return context::value_cell(context, word.word3);
}

}

Cell* get_value_slow(Cell const& word)
{
    return get_value_in(word, word.word1);
}

namespace {

// Writes the value at a known slot: flags an object's entry and lets its owner hear of the change.
Cell* store(Cell const& word, Cell const& value, NodeId context, std::uint32_t slot, bool notify)
{
    if (!context::has_values(context)) fire_error(err::script::not_defined, &word);
    if (!notify || !context::owner_hears_changes(context)) return context::write_slot(context, slot, value);
    // The handler may allocate and run any code: what it is given lives on the value stack, which never
    // moves, and the stack top is put back afterwards.
    Cell* const saved_top = stack::state.top;
    RootedNode kept_context(context);
    Cell* old_value = stack::push(*context::value_cell(context, slot));
    Cell* new_value = stack::push(value);
    Cell* owner_copy = stack::push(context::owner_of(context));
    Cell* word_copy = stack::push(word);
    context::write_slot(context, slot, *new_value);
    services.fire_on_change(*owner_copy, *word_copy, *old_value, *new_value);
    stack::cut_to(saved_top);
    return context::value_cell(*kept_context, slot);
}

// The word is not in the context yet. Adding allocates, so the slot is not cached in `word`, which may
// lie in a buffer that moves; the next set finds the word without allocating and caches it then.
Cell* add_and_store(Cell const& word, Cell const& value, NodeId context, bool notify)
{
    // A running function's values are a fixed run of stack cells: a slot past them would overwrite
    // whatever the stack holds next.
    if (context::is_on_stack(context)) fire_error(err::script::not_defined, &word);
    Rooted kept_word(word);
    Rooted kept_value(value);
    RootedNode kept_context(context);
    std::uint32_t const slot = context::add_word(*kept_context, *kept_word);
    return store(*kept_word, *kept_value, *kept_context, slot, notify);
}

}

Cell* set_notify(Cell& word, Cell const& value, NodeId context, bool notify)
{
    if (context == no_node) fire_error(err::script::not_defined, &word);
    std::uint32_t slot = word.word3;
    if (slot == unresolved) {
        std::int32_t const found = context::find_word(context, word.word2, false);
        if (found < 0) return add_and_store(word, value, context, notify);
        slot = static_cast<std::uint32_t>(found);
        if (word.word1 == context) word.word3 = slot;
    }
    return store(word, value, context, slot, notify);
}

Cell* set(Cell& word, Cell const& value)
{
    // The loops and methods set their words on every step: a resolved word takes its slot at once, in an
    // object's context marked changed, unless the object's handlers are to hear of it.
    NodeId const context = word.word1;
    if (word.word3 != unresolved && context != no_node && context::has_values(context)) {
        if (context::owner_hears_changes(context)) return set_notify(word, value, context, true);
        return context::write_slot(context, word.word3, value);
    }
    return set_notify(word, value, context, true);
}

Cell* get(Cell const& word)
{
    Cell const* value = get_value(word);
    if (cell::type_of(*value) == type_ids::unset) fire_error(err::script::no_value, &word);
    return stack::push(*value);
}

}

namespace xol::refinement {
Cell make(std::string_view utf8)
{
    return cell::make(type_id, no_node, symbol::make(utf8), word::unresolved);
}
}

namespace xol::issue {
Cell make(std::string_view utf8)
{
    SymbolId const symbol = symbol::make(utf8);
    return cell::make(type_id, context::global(), symbol, word::unresolved);
}
}
