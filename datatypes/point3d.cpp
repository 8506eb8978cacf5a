// point3D!: the makers and the record; the actions are point_shared.cpp's.

#include "datatypes/point3d.h"

#include "datatypes/point_shared.h"
#include "runtime/series.h"
#include "runtime/stack.h"

namespace xol::point3d {

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = no_parent,
    .name = "point3D!",
    .actions = point::actions,
};

}
