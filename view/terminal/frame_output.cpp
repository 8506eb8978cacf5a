// Frames as VT text.

#include "view/terminal/frame_output.h"

#include <charconv>

#include "runtime/unicode.h"

namespace xol::tui {

namespace {

// One attribute bit, with the SGR sequence that turns it on and the one that turns it off.
struct AttributeSequences {
    std::uint32_t bit;
    char const* on;
    char const* off;
};

// Written after bold, in this order.
constexpr AttributeSequences after_bold[] = {
    { attribute::italic, "\x1B[3m", "\x1B[23m" },
    { attribute::strike, "\x1B[9m", "\x1B[29m" },
    { attribute::underline, "\x1B[4m", "\x1B[24m" },
};

// Writes CSI, then the parameters append_color_parameters gives for the foreground or background,
// then 'm'.
void append_color(std::string& out, ColorWord color, bool foreground)
{
    out += "\x1B[";
    append_color_parameters(out, color, foreground);
    out += 'm';
}

void append_code_point(std::string& out, std::uint32_t code_point)
{
    // ASCII goes out as one byte. Anything higher is UTF-8 encoded, and utf8_encode's answer is
    // taken as the byte count to append.
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
        return;
    }
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(unicode::utf8_encode(code_point, bytes)));
}

// The SGR sequences that turn the attributes and colours of `from` into those of `to`.
void append_transitions(std::string& out, ScreenCell const& from, ScreenCell const& to)
{
    std::uint32_t const was = from.attributes;
    std::uint32_t const now = to.attributes;
    auto const turned_on = [&](std::uint32_t bit) { return (now & bit) && !(was & bit); };
    auto const turned_off = [&](std::uint32_t bit) { return (was & bit) && !(now & bit); };
    // Dim, reverse, bold, italic, strike, underline, each on or off. "\e[22m" ends both bold and dim:
    // whichever of them stays on is turned on again right after it.
    bool const intensity_off = turned_off(attribute::bold) || turned_off(attribute::dim);
    // Example: going from bold plus dim to dim alone, bold turns off. That writes "\e[22m", which
    // ends both, and then "\e[2m" turns dim on again.
    if (intensity_off) {
        out += "\x1B[22m";
        if (now & attribute::dim) out += "\x1B[2m";
        if (now & attribute::bold) out += "\x1B[1m";
    } else if (turned_on(attribute::dim)) {
        out += "\x1B[2m";
    }
    if (turned_on(attribute::reverse)) out += "\x1B[7m";
    if (turned_off(attribute::reverse)) out += "\x1B[27m";
    // When intensity was reset, the branch above has already restored bold, so it is not written
    // twice.
    if (!intensity_off && turned_on(attribute::bold)) out += "\x1B[1m";
    for (AttributeSequences const& each : after_bold) {
        if (turned_on(each.bit)) out += each.on;
        if (turned_off(each.bit)) out += each.off;
    }
    // Colours are written only when they differ, so runs of equally coloured cells cost nothing
    // after their first cell.
    if (from.foreground != to.foreground) append_color(out, to.foreground, true);
    if (from.background != to.background) append_color(out, to.background, false);
}

}

void append_cursor_move(std::string& out, std::int32_t count, char letter)
{
    // A count below one writes nothing, because a VT cursor move with a zero or omitted count
    // still moves one place.
    if (count < 1) return;
    char digits[12];
    // Twelve characters hold any 32-bit count, sign included.
    char* const end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    out += "\x1B[";
    out.append(digits, end);
    out += letter;
}

std::int32_t compose_frame(std::string& out, ScreenBuffer const& screen, FramePlacement const& placement)
{
    // On the alternate screen the frame starts at home. Inline, the cursor returns to column 0,
    // climbs the cursor_row rows left by the last frame, and erases to the end of the screen.
    if (placement.alternate_screen) {
        out += "\x1B[H";
    } else {
        out += '\r';
        append_cursor_move(out, placement.cursor_row, 'A');
        out += "\x1B[0J";
    }
    std::int32_t const width = screen.width();
    std::int32_t const height = screen.height();
    // Starting from a default cell makes the first cell's transitions relative to the terminal's
    // default attributes.
    ScreenCell previous {};
    for (std::int32_t row = 0; row < height; ++row) {
        std::span<ScreenCell const> const cells = screen.row(row);
        bool covered = false; // the last character written was wide and covers this column too
        for (std::int32_t column = 0; column < width; ++column) {
            ScreenCell const& cell = cells[static_cast<std::size_t>(column)];
            bool const continuation = (cell.attributes & attribute::continuation) != 0;
            // A continuation column is skipped only when the wide character before it was actually
            // written. Otherwise it is written as a space.
            if (continuation && covered) {
                covered = false;
                continue;
            }
            covered = false;
            append_transitions(out, previous, cell);
            // Every written cell takes one column, or two when its continuation follows: the rows stay
            // aligned with the buffer whatever a later drawing left.
            if (cell.attributes & attribute::password) {
                out += '*';
            } else if (continuation || cell.code_point == 0) {
                out += ' ';
            } else if (charwidth::columns(cell.code_point) == 2) {
                // A wide character in the last column, or one not followed by its continuation, is
                // written as a space, so it cannot spill into the next column.
                bool const room = column + 1 < width
                    && (cells[static_cast<std::size_t>(column) + 1].attributes & attribute::continuation);
                if (room) {
                    append_code_point(out, cell.code_point);
                    covered = true;
                } else {
                    out += ' ';
                }
            } else {
                append_code_point(out, cell.code_point);
            }
            previous = cell;
        }
        // The background is reset before each line break so the break is not painted in the row's
        // last colour. Zeroing previous.background makes the next row's first cell send its own
        // background again.
        if (row + 1 < height) {
            previous.background = 0;
            out += "\x1B[49m\r\n";
        }
    }
    // Attributes and colours end at their defaults, so output after the frame is not styled.
    append_transitions(out, previous, ScreenCell {});
    // The caret is placed unless both coordinates are negative. From the last row it climbs height
    // minus (caret_row + 1) rows. With height 10 and caret_row 3 it climbs 6, then moves
    // caret_column columns right from column 0.
    if (placement.caret && !(placement.caret_column < 0 && placement.caret_row < 0)) {
        out += '\r';
        append_cursor_move(out, height - (placement.caret_row + 1), 'A');
        append_cursor_move(out, placement.caret_column, 'C');
        // The row the cursor is left on is answered, so the next compose_frame or append_erase_ui
        // can climb back by that many rows.
        return placement.caret_row;
    }
    // Without a caret the cursor stays on the last row, or on row 0 for an empty buffer.
    return height > 0 ? height - 1 : 0;
}

void append_erase_ui(std::string& out, std::int32_t cursor_row)
{
    // Climbs from the cursor's row to the frame's first row and erases everything below, as an
    // inline frame does before it draws.
    out += '\r';
    append_cursor_move(out, cursor_row, 'A');
    out += "\x1B[0J";
}

}
