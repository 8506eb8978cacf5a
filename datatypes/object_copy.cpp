// object!: the copier, the re-making of functions for a new object, construct and the `set` of fields.

#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/function.h"
#include "datatypes/logic.h"
#include "datatypes/none.h"
#include "datatypes/object.h"
#include "datatypes/object_events.h"
#include "datatypes/runtime_words.h"
#include "datatypes/symbol.h"
#include "datatypes/typed_actions.h"
#include "datatypes/unset.h"
#include "runtime/cycles.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/stack.h"
#include "runtime/type_families.h"

namespace xol::object {

namespace {

// The series a deep copy gives a copy of their own.
bool is_copied_deep(TypeId type)
{
    return (type_ids::is_any_block(type) && type != type_ids::hash) || type_ids::is_text(type);
}

SymbolId canonical(SymbolId symbol)
{
    return symbol::resolve(symbol);
}

// The logic words construct reads as values, unless told to keep words as they are.
Cell construct_value(Cell const& value)
{
    if (cell::type_of(value) != type_ids::word) return value;
    SymbolId const name = canonical(value.word2);
    auto const is = [&](words::Symbol entry) { return name == canonical(words::symbol_of(entry)); };
    if (is(words::Symbol::true_) || is(words::Symbol::yes) || is(words::Symbol::on)) return true_value;
    if (is(words::Symbol::false_) || is(words::Symbol::no) || is(words::Symbol::off)) return false_value;
    if (is(words::Symbol::none)) return none_value;
    return value;
}

// Slot of a handler named in the object's event record; -1 without record or handler.
std::int32_t handler_slot(Cell const& object, std::uint32_t which)
{
    if (events_of(object) == no_node) return no_handler;
    return static_cast<std::int32_t>(node::buffer(events_of(object))->head_cell()[which].word2) >> 16;
}

}

// The source and the types are rooted so they survive the allocations below. For example, a source
// with 5 words but only 3 values set yields a copy whose first 3 values are copied; the rest stay
// as the new context leaves them.
void copy_into(Cell const& given_source, Cell& target, bool deep, Refinement given_types, bool rebuild_events)
{
    Rooted source(given_source);
    Rooted types(given_types ? *given_types : none_value);
    std::uint32_t const count = context::word_count(context_of(*source));
    // The target holds unset! until the new context is complete.
    target = unset_value;
    NodeId const context = context::make(count, { .self = true }, context_of(*source), context::Kind::Object);
    // Nothing allocates until the target holds the new context.
    SeriesBuffer* words = node::buffer(context::words_of(context));
    // Each word entry is pointed at the new context, so words looked up through the copy bind to
    // the copy and not to the source.
    for (Cell* word = words->head_cell(); word < words->tail_cell(); ++word) word->word1 = context;
    SeriesBuffer* from = node::buffer(context::cell_of(context_of(*source)).word2);
    SeriesBuffer* into = node::buffer(context::cell_of(context).word2);
    // At most `count` values are copied, even if the source's value series is longer.
    std::uint32_t const copied = from->length() < count ? from->length() : count;
    for (std::uint32_t i = 0; i < copied; ++i) into->head_cell()[i] = from->head_cell()[i];
    // The tail is set by hand to the copied cells, so the value count matches the loop below.
    into->tail = into->head + copied * static_cast<std::uint32_t>(sizeof(Cell));
    // With `rebuild_events` the event record is left out here and made again from the new context
    // at the end.
    target = Cell { static_cast<std::uint32_t>(cell::type_of(*source)), context, class_of(*source),
        rebuild_events ? no_node : events_of(*source) };
    // The owner cell of the context gets a copy of the object, so code that holds only the context
    // can find it.
    context::owner_of(context) = target;
    Rooted result(target);

    // Functions are always re-made. Series are copied here only for a plain deep copy; with
    // `types`, the type-driven pass below does the copying instead.
    for (std::uint32_t i = 0; i < copied; ++i) {
        // Each value is rooted because cloning allocates. The slot is reached again through
        // `values_at` after the call, since earlier addresses may no longer be valid.
        Rooted value(*context::values_at(context_of(*result), i));
        TypeId const type = cell::type_of(*value);
        if (type == type_ids::function) {
            Cell const cloned = clone_function(*value, context_of(*result));
            *context::values_at(context_of(*result), i) = cloned;
        } else if (deep && !given_types && is_copied_deep(type)) {
            Cell const made = actions::copy_typed(*value, true, nullptr);
            *context::values_at(context_of(*result), i) = made;
        }
    }
    if (given_types) {
        // An object met again inside its own copy would be copied forever.
        if (cycles::find(context_of(*source))) {
            cycles::reset();
            fire_error(err::internal::no_cycle);
        }
        cycles::push(context_of(*source));
        // This guard pops the source's cycle entry when the scope ends.
        struct Pop {
            ~Pop() { cycles::pop(); }
        } const pop;
        // A block cell is laid over the copy's value series at index 0, so the block copier can
        // walk the fields as a block.
        Cell const values = cell::make(type_ids::block, 0, context::cell_of(context_of(*result)).word2, 0);
        block::find_type(values, 0, copied, 1, deep, *types);
    }
    // The new slots of on-change* and on-deep-change* are taken from the copy's own fields.
    if (rebuild_events) attach_events(*result);
    // The final cell, which may now carry an event record, is written back into the target.
    target = *result;
}

Cell clone_function(Cell const& given, NodeId given_object_context)
{
    Rooted original(given);
    RootedNode object_context(given_object_context);
    Cell const body = function::record_cell(*original, function::body_cell);
    // A function must have a body to be rebound; without one, script bad-func-def is raised,
    // naming the function.
    if (cell::type_of(body) == type_ids::none) fire_error(err::script::bad_func_def, &*original);
    // The body is cloned deep, into any-block values as well, so rebinding never touches the
    // original function's body.
    Rooted body_copy(*block::clone(body, { .deep = true, .any_block = true }));
    cell::set_type(*body_copy, type_ids::block);
    stack::pop(1);
    Rooted rebound(*original);
    // The new function gets its own copy of the original's context.
    RootedNode function_context(context::clone(*rebound, context::Kind::Function));
    // The body is bound first to the new object's context, then to the function's context, so it
    // reaches the copy's fields rather than the source's.
    context::bind_block(*body_copy, *object_context, true);
    context::bind_block(*body_copy, *function_context, false);
    // The compiled function is left on the stack; it is read from the top and then popped. Its
    // attribute bits are kept through the mask.
    function::make_compiled(function::spec_block(*original), *body_copy, *function_context, 0, 0,
        original->header & function::attribute_flags_mask);
    Cell const made = *stack::top();
    stack::pop(1);
    return made;
}

Cell make_from_proto(Cell const& given_spec, Cell const& prototype, bool only)
{
    Rooted spec(given_spec);
    Rooted result(unset_value);
    // An object! prototype is deep-copied with its event record rebuilt. Any other prototype gives
    // an empty object of capacity 4 with a fresh class id.
    if (cell::type_of(prototype) == type_id) {
        copy_into(prototype, *result, true, nullptr, true);
    } else {
        make_empty(*result, 4);
        result->word2 = class_id();
        context::owner_of(context_of(*result)) = *result;
    }
    std::uint32_t const total = node::buffer(spec->word2)->length();
    // The spec is read from its own index onward, and the spec buffer is fetched again at each
    // step because `add_word` may allocate.
    for (std::uint32_t i = spec->word1; i < total; ++i) {
        Rooted word(node::buffer(spec->word2)->head_cell()[i]);
        if (cell::type_of(*word) != type_ids::set_word) continue;
        std::uint32_t const slot = context::add_word(context_of(*result), *word);
        std::uint32_t value_at_index = i + 1;
        // A run of set-words shares the value after it. In [a: b: 1 c:], both a and b take 1, and
        // c takes none! because no value follows it.
        while (value_at_index < total
            && cell::type_of(node::buffer(spec->word2)->head_cell()[value_at_index]) == type_ids::set_word)
            ++value_at_index;
        Cell value = value_at_index < total ? node::buffer(spec->word2)->head_cell()[value_at_index] : none_value;
        if (!only) value = construct_value(value);
        *context::values_at(context_of(*result), slot) = value;
    }
    return *result;
}

void set_fields(Cell const& given_object, Cell const& given_value, SetOptions options)
{
    auto const [any, only, some] = options;
    Rooted object(given_object);
    Rooted value(given_value);
    // The handlers' slots are read once, before any assignment.
    std::int32_t const on_change = handler_slot(*object, 0);
    std::int32_t const on_deep_change = handler_slot(*object, 1);
    std::uint32_t const count = context::word_count(context_of(*object));

    // Each assignment marks the field changed and tells on-change* of it, except for the handlers' own.
    auto const assign = [&](std::uint32_t slot, Cell const& new_value) {
        // With `some`, a none! value leaves the field as it was and fires nothing.
        if (some && cell::type_of(new_value) == type_ids::none) return;
        Rooted kept_value(new_value);
        Rooted old_value(*context::values_at(context_of(*object), slot));
        context::write_slot(context_of(*object), slot, *kept_value);
        auto const index = static_cast<std::int32_t>(slot);
        if (events_of(*object) == no_node || index == on_change || index == on_deep_change) return;
        Rooted word(*context::word_at(context_of(*object), slot));
        cell::set_type(*word, type_ids::word);
        // The changed mark is cleared only on the copy of the word handed to the handler.
        word->header &= ~context::changed_flag;
        fire_on_change(*object, *word, *old_value, *kept_value);
    };

    TypeId const type = cell::type_of(*value);
    if (!only && type == type_ids::block) {
        std::uint32_t const first = value->word1;
        std::uint32_t const length = block::rs_length_q(*value);
        // Every value is checked before anything is assigned, so a refused unset! leaves all
        // fields untouched. Only the first min(length, count) values are checked.
        if (!some && !any) {
            for (std::uint32_t i = 0; i < length && i < count; ++i) {
                if (cell::type_of(block::rs_head(*value)[i]) != type_ids::unset) continue;
                Cell const word = *context::word_at(context_of(*object), i);
                fire_error(err::script::need_value, &word);
            }
        }
        // An on-change handler may shorten the block: its length is read again for each value.
        for (std::uint32_t i = 0; i < count; ++i) {
            Cell const item
                = i < block::rs_length_q(*value) ? node::buffer(value->word2)->head_cell()[first + i] : none_value;
            assign(i, item);
        }
        return;
    }
    if (!only && type == type_id) {
        if (!some && !any) {
            // This check runs over all of the source object's fields, including those the target
            // object does not have.
            for (std::uint32_t i = 0; i < context::word_count(context_of(*value)); ++i) {
                if (cell::type_of(*context::values_at(context_of(*value), i)) != type_ids::unset) continue;
                Cell const word = *context::word_at(context_of(*value), i);
                fire_error(err::script::need_value, &word);
            }
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            // Fields are matched by name, and a field the source lacks is left as it was.
            std::int32_t const source_slot
                = context::find_word(context_of(*value), context::word_at(context_of(*object), i)->word2, true);
            if (source_slot < 0) continue;
            Cell const item = *context::values_at(context_of(*value), static_cast<std::uint32_t>(source_slot));
            assign(i, item);
        }
        return;
    }
    // With `only`, or for a value that is neither a block nor an object, every field takes the
    // value itself.
    for (std::uint32_t i = 0; i < count; ++i) assign(i, *value);
}

}
