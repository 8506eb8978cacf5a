// ref!: the molded form; form and the reading series actions are string!'s.

#include "datatypes/ref.h"

#include "datatypes/string.h"
#include "runtime/roots.h"

namespace xol::ref {

namespace {

// "@" and the characters from the index as string! forms them; the "@" lowers the budget by one. May
// allocate.
std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    // Appending may move the series the value lies in: keep it rooted across the "@".
    Rooted text(value);
    string::append_char(buffer, '@');
    return string::form(*text, buffer, options.part, limit - 1);
}

}

// A ref has no paths, and is not appended to.
constexpr ActionTable actions()
{
    ActionTable table = string::text_child_actions();
    table.mold = mold;
    table.eval_path = refuse;
    table.append = refuse;
    return table;
}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::string,
    .name = "ref!",
    .actions = actions(),
};

}
