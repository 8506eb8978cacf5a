// percent!: float!'s arithmetic, comparison, rounding and conversions through inherited slots; only the text
// is its own.

#include "datatypes/percent.h"

#include "datatypes/float.h"
#include "datatypes/string.h"

namespace xol::percent {

namespace {

// The fraction in hundredths, to 13 significant digits, then "%": mold writes the same text, which loads
// back as a percent!.
std::int32_t form(Cell const& value, Cell& buffer, Refinement, std::int32_t limit)
{
    return string::append_ascii(buffer, float_::form_number(get(value) * 100.0, 3), limit);
}

std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return form(value, buffer, options.part, limit);
}

}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = float_::type_id,
    .name = "percent!",
    .actions = {
        .form = form,
        .mold = mold,
    },
};

}
