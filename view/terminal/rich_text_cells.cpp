// A rich-text value's cells: its text, one cell a character, styled by its style runs.

#include <vector>

#include "view/terminal/draw_dialect.h"

namespace xol::draw {

bool rich_text_cells(
    tui::StyledCells& cells, std::u32string_view text, tui::ColorWord foreground, Cell const& styles, Delivery delivery)
{
    std::vector<std::int64_t> const starts = column_starts(text);
    // The row of the text's columns, styled, then read back a character at a time from its first column.
    std::vector<tui::ScreenCell> row(static_cast<std::size_t>(starts.back()), tui::ScreenCell { 0, 0, foreground, 0 });
    bool const done = text_styles(row, styles, text, delivery);
    cells.clear();
    cells.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        tui::ScreenCell cell { text[i], 0, foreground, 0 };
        // A character of no width takes the styles of the one it follows.
        std::int64_t const column = starts[i + 1] > starts[i] ? starts[i] : starts[i] - 1;
        if (column >= 0 && column < static_cast<std::int64_t>(row.size())) {
            tui::ScreenCell const& styled = row[static_cast<std::size_t>(column)];
            cell.foreground = styled.foreground;
            cell.background = styled.background;
            cell.attributes = styled.attributes;
        }
        cells.push_back(cell);
    }
    return done;
}

}
