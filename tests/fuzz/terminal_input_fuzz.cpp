// Fuzz target for the terminal's input decoder and for text drawn with embedded escape sequences. The input
// is fed to the decoder in chunks whose sizes and arrival times come from the bytes themselves; after each
// decoding the kept bytes must stay within the decoder's bound, and once input stops (a decoding long after
// the last chunk) nothing may be left. The same bytes, as text, are drawn into a small screen with escape
// sequences interpreted, wrapping on or off, then written out as a frame, which must hold no control
// character but the ones a frame is made of (ESC, CR, LF). A crash, a sanitizer report or a failed check is
// a fault.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "runtime/unicode.h"
#include "view/terminal/frame_output.h"
#include "view/terminal/input_decoder.h"
#include "view/terminal/text_drawing.h"

namespace {

using namespace xol;

void check(bool condition, int line = __builtin_LINE())
{
    if (condition) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

void decode_in_chunks(std::span<std::uint8_t const> bytes, std::uint8_t seed)
{
    tui::InputDecoder decoder;
    std::uint32_t random = seed * 2654435761u + 1;
    std::int64_t now = 0;
    std::size_t offset = 0;
    auto const ignore = [](tui::DecodedInput const& input) {
        check(input.kind != tui::DecodedInput::Kind::Key || input.code >= -42);
    };
    while (offset < bytes.size()) {
        random = random * 1103515245u + 12345u;
        std::size_t const chunk = std::min<std::size_t>(1 + (random >> 16) % 64, bytes.size() - offset);
        decoder.append(bytes.subspan(offset, chunk));
        offset += chunk;
        now += (random >> 8) % 60;
        decoder.decode(now, ignore);
        check(decoder.kept() <= tui::InputDecoder::longest_sequence);
    }
    decoder.decode(now + 1000, ignore);
    check(decoder.kept() == 0);
}

void draw_as_text(std::span<std::uint8_t const> bytes, std::uint8_t options)
{
    std::u32string text;
    std::uint8_t const* at = bytes.data();
    std::uint8_t const* const end = at + bytes.size();
    while (at < end) {
        auto length = static_cast<std::uint32_t>(end - at);
        std::int32_t const code = unicode::utf8_decode_checked(at, length, unicode::InvalidUtf8::Answer);
        if (code < 0) {
            text += static_cast<char32_t>(*at);
            ++at;
        } else {
            text += static_cast<char32_t>(code);
            at += length;
        }
    }
    tui::ScreenBuffer screen;
    screen.resize(20, 6);
    tui::TextStyle const style {
        .attributes = tui::attribute::escapes | ((options & 1) ? tui::attribute::password : 0u),
        .paragraph = (options & 2) ? tui::paragraph::wrap : 0u,
    };
    std::int32_t const x = (options >> 2) % 8 - 3;
    std::int32_t const y = (options >> 5) % 4 - 1;
    tui::draw_text(screen, text, x, y, { 1, 0, 18, 5 }, style);
    std::string frame;
    tui::compose_frame(frame, screen, { .alternate_screen = (options & 4) != 0, .cursor_row = 2 });
    for (char byte : frame) {
        auto const value = static_cast<unsigned char>(byte);
        check(value >= 0x20 || value == 27 || value == '\r' || value == '\n');
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0 || size > 65536) return 0;
    std::span<std::uint8_t const> const rest(data + 1, size - 1);
    decode_in_chunks(rest, data[0]);
    draw_as_text(rest, data[0]);
    return 0;
}
