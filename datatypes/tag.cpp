// tag!: the printed form; every other action is string!'s.

#include "datatypes/tag.h"

#include "datatypes/string.h"
#include "runtime/roots.h"

namespace xol::tag {

namespace {

// form and mold write the same text: "<", the characters from the index as string! forms them, ">". Each
// bracket lowers the budget by one. May allocate.
std::int32_t form(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit)
{
    // Appending may move the series the value lies in: keep it rooted across the brackets.
    Rooted text(value);
    string::append_char(buffer, '<');
    std::int32_t const left = string::form(*text, buffer, part, limit - 1);
    string::append_char(buffer, '>');
    return left - 1;
}

std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    return form(value, buffer, options.part, limit);
}

}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::string,
    .name = "tag!",
    .actions =
        [] {
            ActionTable actions = string::text_child_actions();
            actions.form = form;
            actions.mold = mold;
            return actions;
        }(),
};

}
