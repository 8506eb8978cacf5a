// The services record, empty until start-up fills it.

#include "runtime/services.h"

#include <type_traits>

namespace xol {

Services services;

// Pointers only, no padding: the record reads as an array of words, each of which must be set.
static_assert(std::has_unique_object_representations_v<Services>, "the services record holds pointers only");
static_assert(sizeof(Services) % sizeof(std::uintptr_t) == 0);

}
