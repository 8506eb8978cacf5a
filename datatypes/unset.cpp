// unset!: forms as nothing, molds as "unset"; make and to of anything give unset!.

#include "datatypes/unset.h"

#include "datatypes/constant_value.h"
#include "datatypes/string.h"
#include "runtime/stack.h"

namespace xol::unset {

// Copies the shared unset_value onto the value stack and answers the new top cell.
Cell* push()
{
    return stack::push(unset_value);
}

namespace {

// Serves as both make and to: the prototype and spec are ignored, so any argument gives unset!.
Cell make(Cell const&, Cell const&, TypeId)
{
    return unset_value;
}

// Writes nothing, so the whole /part budget comes back unused.
std::int32_t form(Cell const&, Cell&, Refinement, std::int32_t limit)
{
    return limit;
}

std::int32_t mold(Cell const&, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return string::append_ascii(buffer, options.all ? "#(unset)" : "unset", limit);
}

}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = no_parent,
    .name = "unset!",
    .actions = {
        .make = make,
        .to = make,
        .form = form,
        .mold = mold,
        .compare = constant_value::compare,
    },
};

}
