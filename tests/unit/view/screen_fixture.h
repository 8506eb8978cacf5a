// Screen buffers written out as text, for comparing what a drawing left in the cells.
#pragma once

#include <string>

#include "runtime/unicode.h"
#include "view/terminal/screen.h"

namespace xol::tui {

// A row's code points as UTF-8: an empty cell as ".", a continuation cell as "_".
inline std::string row_text(ScreenBuffer const& screen, std::int32_t row)
{
    std::string text;
    for (ScreenCell const& cell : screen.row(row)) {
        if (cell.attributes & attribute::continuation) {
            text += '_';
        } else if (cell.code_point == 0) {
            text += '.';
        } else {
            char bytes[4];
            text.append(bytes, static_cast<std::size_t>(unicode::utf8_encode(cell.code_point, bytes)));
        }
    }
    return text;
}

inline std::string screen_text(ScreenBuffer const& screen)
{
    std::string text;
    for (std::int32_t row = 0; row < screen.height(); ++row) text += row_text(screen, row) + "|";
    return text;
}

}
