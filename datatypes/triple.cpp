// triple!: the makers and the text, "make triple! [a b c]", the same for form and mold.

#include "datatypes/triple.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "datatypes/string.h"

namespace xol::triple {

namespace {

// Written whole, whatever the budget: /part cuts the finished text, and every character counts against it.
// /only, /all and /flat change nothing.
std::int32_t form(Cell const& value, Cell& buffer, Refinement, std::int32_t limit)
{
    constexpr std::string_view opening = "make triple! [";
    constexpr std::ptrdiff_t widest = 11; // "-2147483648"
    char text[opening.size() + 3 * widest + 3];
    char* position = std::copy(opening.begin(), opening.end(), text);
    position = std::to_chars(position, position + widest, a(value)).ptr;
    *position++ = ' ';
    position = std::to_chars(position, position + widest, b(value)).ptr;
    *position++ = ' ';
    position = std::to_chars(position, position + widest, c(value)).ptr;
    *position++ = ']';
    return string::append_ascii(buffer, { text, position }, limit);
}

std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return form(value, buffer, options.part, limit);
}

}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = no_parent,
    .name = "triple!",
    .actions = {
        .form = form,
        .mold = mold,
    },
};

}
