// handle!: the makers, the text and the order of handles.

#include "datatypes/handle.h"

#include <cstdio>
#include <string_view>

#include "datatypes/context.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "runtime/series.h"

namespace xol::handle {

Cell* make_in(Cell const& block, std::uint32_t value, Kind kind)
{
    Cell* cell = series::append_cell(block);
    *cell = make(value, kind);
    return cell;
}

void define_null_handle()
{
    Cell const word = word::make_global("null-handle");
    *context::value_of_global(word.word2, context::global()) = make(0, Kind::None);
}

namespace {

std::string_view kind_name(Kind kind)
{
    constexpr std::string_view names[] = { "", "null", "fd", "monitor", "window", "font", "rich-text" };
    auto const index = static_cast<std::uint32_t>(kind);
    return index < std::size(names) ? names[index] : std::string_view {};
}

// Eight upper-case hexadecimal digits and "h": 000000FFh.
std::int32_t form(Cell const& value, Cell& buffer, Refinement, std::int32_t limit)
{
    char text[16];
    int const length = std::snprintf(text, sizeof text, "%08Xh", value_of(value));
    return string::append_ascii(buffer, { text, static_cast<std::size_t>(length) }, limit);
}

// The plain mold names only the type: a handle means nothing outside this process. With /all it shows
// the value and the kind's name: #[handle! 000000FFh window].
std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    if (!options.all) return string::append_ascii(buffer, "handle!", limit);
    limit = string::append_ascii(buffer, "#[handle! ", limit);
    limit = form(value, buffer, options.part, limit);
    std::string_view const name = kind_name(kind_of(value));
    if (!name.empty()) {
        limit = string::append_ascii(buffer, " ", limit);
        limit = string::append_ascii(buffer, name, limit);
    }
    return string::append_ascii(buffer, "]", limit);
}

// By the signed handle values, whatever the operation; the kinds do not take part. Any other type is
// greater.
std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp)
{
    if (cell::type_of(value2) != type_id) return 1;
    auto const a = static_cast<std::int32_t>(value_of(value1));
    auto const b = static_cast<std::int32_t>(value_of(value2));
    return (a > b) - (a < b);
}

}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::integer,
    .name = "handle!",
    .actions = {
        .make = refuse,
        .random = refuse,
        .to = refuse,
        .form = form,
        .mold = mold,
        .compare = compare,
        .absolute = refuse,
        .add = refuse,
        .divide = refuse,
        .multiply = refuse,
        .negate = refuse,
        .power = refuse,
        .remainder = refuse,
        .round = refuse,
        .subtract = refuse,
        .even_q = refuse,
        .odd_q = refuse,
        .and_ = refuse,
        .complement = refuse,
        .or_ = refuse,
        .xor_ = refuse,
    },
};

}
