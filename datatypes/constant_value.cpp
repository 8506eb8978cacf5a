// The value makers shared by none! and unset!.

#include "datatypes/constant_value.h"

#include "datatypes/compare.h"
#include "runtime/stack.h"

namespace xol::constant_value {

Cell* set_result(Cell const& value)
{
    stack::set_last(value);
    return stack::state.base;
}

std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    // Two values of the same type always compare equal (0). An ordering, or a value of another
    // type, answers compare_incomparable.
    return cell::type_of(value2) != cell::type_of(value1) || actions::is_ordering(op) ? compare_incomparable : 0;
}

}
