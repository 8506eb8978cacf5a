// The shared comparison entry.

#include "datatypes/compare.h"

#include "datatypes/function.h"
#include "datatypes/logic.h"
#include "datatypes/registry.h"
#include "datatypes/vector.h"
#include "runtime/assert.h"
#include "runtime/memory.h"
#include "runtime/stack.h"

namespace xol::actions {

// Built-in functions compare by their entry point, user functions by their record; both only with a
// value of their own type, so that no other value's payload can pass for one. Those identities say which
// function a value is, never that one comes before another: the orderings refuse them.
std::int32_t compare_typed(Cell const& value1, Cell const& value2, CompareOp op)
{
    // Built-in function types (op, action, native) are identified by word 1 and user functions
    // (function, routine) by word 3; the identity shortcut is taken only when both values have the
    // same type.
    TypeId const type = cell::type_of(value1);
    if (type == cell::type_of(value2)) {
        switch (type) {
        case type_ids::op:
        case type_ids::action:
        case type_ids::native:
            return function::compare_identities(value1.word1, value2.word1, op);
        case type_ids::function:
        case type_ids::routine:
            return function::compare_identities(value1.word3, value2.word3, op);
        default:
            break;
        }
    }
    // An unregistered type, or one with no compare action, yields compare_incomparable rather than
    // an answer.
    action_types::Compare const slot = datatype::is_registered(type) ? datatype::actions(type).compare : nullptr;
    if (!slot) return compare_incomparable;
    // A compare action must not allocate; the epoch is read before and after the call so that one
    // that does is caught by the assertion.
    [[maybe_unused]] std::uint64_t const epoch = memory::epoch();
    std::int32_t const answer = slot(value1, value2, op);
    XOL_ASSERT(memory::epoch() == epoch, "a compare action allocated");
    return answer;
}

std::int32_t compare_keys(Cell const& stored, Cell const& probe, CompareOp op)
{
    // Two vectors with different element types are never equal: 1 is answered without calling the
    // vector action.
    if (cell::type_of(stored) == type_ids::vector && cell::type_of(probe) == type_ids::vector
        && vector::element_type(stored) != vector::element_type(probe))
        return 1;
    return compare_typed(stored, probe, op);
}

std::int32_t compare_swapped(Cell const& value1, Cell const& value2, CompareOp op)
{
    // For example, with 3 and 5 under Lesser, the call becomes 5 Greater 3, which answers
    // positive; the negation turns that into negative, in value1's terms, so Lesser holds.
    CompareOp mirrored = op;
    switch (op) {
    case CompareOp::Lesser:
        mirrored = CompareOp::Greater;
        break;
    case CompareOp::LesserOrEqual:
        mirrored = CompareOp::GreaterOrEqual;
        break;
    case CompareOp::Greater:
        mirrored = CompareOp::Lesser;
        break;
    case CompareOp::GreaterOrEqual:
        mirrored = CompareOp::LesserOrEqual;
        break;
    default:
        break;
    }
    std::int32_t const answer = compare_typed(value2, value1, mirrored);
    // Equality answers only need to be zero or nonzero, so they pass through without negation, as
    // does compare_incomparable.
    if (answer == compare_incomparable || is_equality(op)) return answer;
    return -answer;
}

bool compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    std::int32_t const answer = compare_typed(value1, value2, op);
    // Incomparable values are unequal for the equality operators, so only NotEqual is true; an
    // ordering raises invalid_compare.
    if (answer == compare_incomparable) {
        if (is_equality(op)) return op == CompareOp::NotEqual;
        fire_error(err::script::invalid_compare, &value1, &value2);
    }
    switch (op) {
    case CompareOp::NotEqual:
        return answer != 0;
    case CompareOp::Lesser:
        return answer < 0;
    case CompareOp::LesserOrEqual:
        return answer <= 0;
    case CompareOp::Greater:
        return answer > 0;
    case CompareOp::GreaterOrEqual:
        return answer >= 0;
    default:
        return answer == 0;
    }
}

void compare_op(CompareOp op)
{
    // The two arguments are taken from the first two cells of the current call's frame.
    bool const result = compare(stack::state.base[0], stack::state.base[1], op);
    stack::set_last(logic::make(result));
}

}
