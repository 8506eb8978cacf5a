// One frame of the terminal back end where every cell differs from its neighbour in colour and attributes
// (the most SGR text a frame can need): the screen cleared and filled, the frame composed as VT text and
// written to /dev/null. Prints the best time of each size as a share of the 33 ms a frame may take; the
// target is under 2 ms at 200x60. Run it from a Release build.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "view/terminal/frame_output.h"
#include "view/terminal/screen.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace xol::tui;

constexpr int rounds = 200;
constexpr double budget_ms = 33;

void fill(ScreenBuffer& screen, int frame)
{
    constexpr std::uint32_t attributes[] = { 0, attribute::bold, attribute::dim | attribute::underline,
        attribute::reverse, attribute::italic | attribute::bold, attribute::strike };
    for (std::int32_t row = 0; row < screen.height(); ++row)
        for (std::int32_t column = 0; column < screen.width(); ++column) {
            auto const n = static_cast<std::uint32_t>(row * screen.width() + column + frame);
            screen.at(column, row) = ScreenCell {
                n % 7 == 0 ? 0x4E00 + n % 64 : 'A' + n % 26,
                make_color(color_kind::palette, 16 + n % 216),
                n % 3 == 0 ? make_color(color_kind::true_color, n * 2654435761u)
                           : make_color(color_kind::basic, n % 18),
                attributes[n % std::size(attributes)],
            };
        }
}

double frame_ms(std::int32_t width, std::int32_t height, std::FILE* sink, std::size_t& bytes)
{
    ScreenBuffer screen;
    std::string out;
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        auto const start = Clock::now();
        screen.resize(width, height);
        fill(screen, i);
        out.clear();
        compose_frame(out, screen, { .cursor_row = height - 1 });
        std::fwrite(out.data(), 1, out.size(), sink);
        std::fflush(sink);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        bytes = out.size();
    }
    return best;
}

}

int main()
{
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) return 1;
    struct Size {
        std::int32_t width, height;
    };
    for (Size const size : { Size { 80, 24 }, Size { 200, 60 } }) {
        std::size_t bytes = 0;
        double const ms = frame_ms(size.width, size.height, sink, bytes);
        std::printf("frame %3dx%-3d %8.3f ms  %5.1f%% of the 33 ms budget  %7zu bytes\n", size.width, size.height, ms,
            100 * ms / budget_ms, bytes);
    }
    std::fclose(sink);
    return 0;
}
