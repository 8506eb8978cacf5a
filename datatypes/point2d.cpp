// point2D!: the makers and the record; the actions are point_shared.cpp's.

#include "datatypes/point2d.h"

#include "datatypes/point_shared.h"
#include "runtime/series.h"
#include "runtime/stack.h"

namespace xol::point2d {

void do_math(MathOp op)
{
    point::do_math(op);
}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = no_parent,
    .name = "point2D!",
    .actions = point::actions,
};

}
