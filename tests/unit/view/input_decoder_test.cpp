// Terminal input decoding: bytes arriving in chunks, at given times, and the inputs they give.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/terminal/input_decoder.h"

namespace xol::tui {
namespace {

// One read from the terminal: the clock time in milliseconds at which the decoder sees it, and its
// bytes. The times matter because held bytes are dropped or resolved by how much time has passed.
struct Chunk {
    std::int64_t at_ms;
    std::string bytes;
};

// Renders an input as text so that expected results compare as plain strings. Flags are printed in
// a fixed order (down, control, shift, alt), and a wheel delta only when it is nonzero. A cursor
// report prints its row from y and its column from x. The final return covers a kind that the
// switch does not name.
std::string describe(DecodedInput const& input)
{
    switch (input.kind) {
    case DecodedInput::Kind::Key: {
        std::string text = "key " + std::to_string(input.code);
        if (input.flags & event_flag::special_key) text += " special";
        if (input.flags & event_flag::shift) text += " shift";
        return text;
    }
    case DecodedInput::Kind::Pointer: {
        std::string text = "pointer " + std::to_string(input.code) + " at " + std::to_string(input.x) + ","
            + std::to_string(input.y);
        if (input.wheel_delta) text += " delta " + std::to_string(input.wheel_delta);
        if (input.flags & event_flag::down) text += " down";
        if (input.flags & event_flag::control) text += " control";
        if (input.flags & event_flag::shift) text += " shift";
        if (input.flags & event_flag::alt) text += " alt";
        return text;
    }
    case DecodedInput::Kind::CursorReport:
        return "report row " + std::to_string(input.y) + " column " + std::to_string(input.x);
    }
    return "";
}

// Uses a fresh decoder for each call, so held bytes and the pressed-button state never carry from
// one case into the next. Each chunk is appended and then decoded at its own time, so a chunk with
// no bytes only moves the clock forward and lets held bytes resolve.
std::vector<std::string> decoded(std::vector<Chunk> const& chunks)
{
    InputDecoder decoder;
    std::vector<std::string> inputs;
    for (Chunk const& chunk : chunks) {
        decoder.append({ reinterpret_cast<std::uint8_t const*>(chunk.bytes.data()), chunk.bytes.size() });
        decoder.decode(chunk.at_ms, [&](DecodedInput const& input) { inputs.push_back(describe(input)); });
    }
    return inputs;
}

using Inputs = std::vector<std::string>;

// A case whose bytes arrive over several reads, compared against every input they give, in order.
struct ChunksCase {
    char const* name;
    std::vector<Chunk> chunks;
    Inputs expected;
};

TEST(TerminalInput, Keys)
{
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // Special keys come out as negative codes with the special flag set; the arrows, for example,
    // are -20 to -23 in the order up, down, right, left. Several encodings give the same key: Home
    // is ESC[H, ESC[1~, ESC[7~ and ESC O H. Back-tab is not special; it is Tab (9) with shift.
    Case const cases[] = {
        { "a", "key 97" },
        { "\xC3\xA9", "key 233" },
        { "\xF0\x9F\x98\x80", "key 128512" },
        { "\x7F", "key 127" },
        { "\x08", "key 127" }, // backspace reads as DEL
        { "\r", "key 13" },
        { "\n", "key 13" }, // a line feed reads as Enter
        { "\x03", "key 3" }, // Control-C is a key
        { "\x1B", "key 27" }, // Escape: an ESC alone in its read
        { "\x1B[A", "key -20 special" },
        { "\x1B[B", "key -21 special" },
        { "\x1B[C", "key -22 special" },
        { "\x1B[D", "key -23 special" },
        { "\x1B[F", "key -24 special" },
        { "\x1B[H", "key -25 special" },
        { "\x1B[Z", "key 9 shift" }, // back-tab
        { "\x1B[1~", "key -25 special" },
        { "\x1B[7~", "key -25 special" },
        { "\x1BOH", "key -25 special" },
        { "\x1B[4~", "key -24 special" },
        { "\x1B[8~", "key -24 special" },
        { "\x1BOF", "key -24 special" },
        { "\x1B[2~", "key -26 special" },
        { "\x1B[3~", "key -27 special" },
        { "\x1B[3;5~", "key -27 special" }, // a modified delete is delete
        { "\x1B[5~", "key -28 special" },
        { "\x1B[6~", "key -29 special" },
        { "\x1BOP", "key -31 special" },
        { "\x1BOQ", "key -32 special" },
        { "\x1BOR", "key -33 special" },
        { "\x1BOS", "key -34 special" },
        { "\x1B[15~", "key -35 special" },
        { "\x1B[17~", "key -36 special" },
        { "\x1B[18~", "key -37 special" },
        { "\x1B[19~", "key -38 special" },
        { "\x1B[20~", "key -39 special" },
        { "\x1B[21~", "key -40 special" },
        { "\x1B[23~", "key -41 special" },
        { "\x1B[24~", "key -42 special" },
    };
    // Each case is a single read at time 0 and must give exactly one input. The expected text
    // doubles as the failure label.
    for (Case const& c : cases) EXPECT_EQ(decoded({ { 0, c.bytes } }), Inputs { c.expected }) << c.expected;
}

TEST(TerminalInput, SequencesThatGiveNothing)
{
    // Each of these is consumed whole and gives no input. Device control strings and operating
    // system commands are skipped up to their terminator, whether that is BEL or ESC followed by a
    // backslash.
    std::string const cases[] = {
        "\x1B[1;5A", // a modified arrow
        "\x1B[16~", // a number without a key
        "\x1B[?1;2c", // a device attributes reply
        "\x1B[<0;1M", // a mouse report of two parameters
        "\x1B"
        "a", // Alt with a key
        "\x1BOA", // SS3 without a key of ours
        "\x1B[123456789012345678901234567890~", // a number past any key, read without overflow
        "\x1BP1$r0m\x1B\\", // a device control string
        "\x1B]0;title\x07", // an operating system command ended by BEL
        "\x1B]0;title\x1B\\", // and by ST
    };
    // The label drops the leading ESC so that the failure message prints readably.
    for (std::string const& bytes : cases) EXPECT_EQ(decoded({ { 0, bytes } }), Inputs {}) << bytes.substr(1);
}

TEST(TerminalInput, MouseAndCursorReports)
{
    // In SGR mouse reports the coordinates are 1-based and come out 0-based: 10;5 becomes 9,4.
    // Release reads as code 2, and the final 'm' marks a release. Button bits add modifiers: 20 =
    // 16 + 4 gives control and shift, and 9 = 8 + 1 gives alt with the middle button (code 3).
    // Wheel 64 gives +1 and 65 gives -1. A cursor report ESC[12;40R becomes row 11, column 39.
    ChunksCase const cases[] = {
        { "a press then a release", { { 0, "\x1B[<0;10;5M\x1B[<0;10;5m" } },
            { "pointer 1 at 9,4", "pointer 2 at 9,4" } },
        { "motion after a press is a drag", { { 0, "\x1B[<0;10;5M\x1B[<32;12;5M" } },
            { "pointer 1 at 9,4", "pointer 12 at 11,4 down" } },
        { "the first press is a press", { { 0, "\x1B[<32;12;5M" } }, { "pointer 1 at 11,4" } },
        { "motion without a button", { { 0, "\x1B[<35;3;3M" } }, { "pointer 12 at 2,2" } },
        { "the wheel", { { 0, "\x1B[<64;1;1M\x1B[<65;1;1M" } },
            { "pointer 11 at 0,0 delta 1", "pointer 11 at 0,0 delta -1" } },
        { "modifiers", { { 0, "\x1B[<20;5;5M" } }, { "pointer 1 at 4,4 control shift" } },
        { "alt and the middle button", { { 0, "\x1B[<9;2;2M\x1B[<1;2;2m" } },
            { "pointer 3 at 1,1 alt", "pointer 4 at 1,1" } },
        { "the right button", { { 0, "\x1B[<2;2;2M\x1B[<2;2;2m" } }, { "pointer 5 at 1,1", "pointer 6 at 1,1" } },
        { "extra buttons are ignored", { { 0, "\x1B[<66;2;2M" } }, {} },
        { "a cursor report", { { 0, "\x1B[12;40R" } }, { "report row 11 column 39" } },
        { "a press split over three reads", { { 0, "\x1B[<0;1" }, { 10, "0;5" }, { 20, "M" } },
            { "pointer 1 at 9,4" } },
    };
    for (ChunksCase const& c : cases) EXPECT_EQ(decoded(c.chunks), c.expected) << c.name;
}

// What arrives in pieces: kept until the rest comes, or dropped when it does not.
TEST(TerminalInput, PiecesAndLeftovers)
{
    // An ESC at the end of a read after other bytes is held until the next decode. It then either
    // starts a sequence or becomes Escape. ESC+a (Alt) gives nothing, while the b after it stays a
    // key. A bad byte or a broken lead byte gives U+FFFD (65533) and decoding goes on with the
    // next byte. An unterminated string or a cut character is still held at 60 ms and gone by 100
    // ms, so a later byte reads as a plain key. The 5000-byte string is dropped within its own
    // decode.
    ChunksCase const cases[] = {
        { "a key sequence split between frames", { { 0, "\x1B[1" }, { 33, "5~" } }, { "key -35 special" } },
        { "an ESC at the end of a read waits for the next", { { 0, "ab\x1B" }, { 33, "" } },
            { "key 97", "key 98", "key 27" } },
        { "an ESC at the end of a read starts a sequence", { { 0, "ab\x1B" }, { 33, "[B" } },
            { "key 97", "key 98", "key -21 special" } },
        { "the bytes, then a lone ESC later", { { 0, "ab" }, { 33, "\x1B" } }, { "key 97", "key 98", "key 27" } },
        { "Alt+a then b",
            { { 0,
                "\x1B"
                "ab" } },
            { "key 98" } },
        { "an ESC abandons a sequence", { { 0, "\x1B[1\x1B[A" } }, { "key -20 special" } },
        { "a character split between reads", { { 0, "\xC3" }, { 10, "\xA9" } }, { "key 233" } },
        { "a bad byte", { { 0, "\xFFz" } }, { "key 65533", "key 122" } },
        { "a lead byte without its continuation", { { 0, "\xC3(" } }, { "key 65533", "key 40" } },
        { "an unterminated operating system command is dropped after 100 ms",
            { { 0, "\x1B]0;abc" }, { 60, "" }, { 100, "" }, { 110, "d" } }, { "key 100" } },
        { "an unterminated device control string", { { 0, "\x1BPq" }, { 150, "" }, { 160, "x" } }, { "key 120" } },
        { "a cut character is dropped after 100 ms", { { 0, "\xE4\xB8" }, { 120, "" }, { 130, "a" } }, { "key 97" } },
        { "a lone ESC kept too long is Escape", { { 0, "a\x1B" }, { 100, "" } }, { "key 97", "key 27" } },
        { "a sequence longer than 4 KiB is dropped at once", { { 0, "\x1B]" + std::string(5000, 'x') }, { 1, "y" } },
            { "key 121" } },
    };
    for (ChunksCase const& c : cases) EXPECT_EQ(decoded(c.chunks), c.expected) << c.name;
}

// kept() reports how many bytes the decoder is holding. The 4002 bytes of an open command are kept
// whole. Adding 200 more takes the total past 4 KiB, and everything held is dropped.
TEST(TerminalInput, BoundedAndResettable)
{
    InputDecoder decoder;
    std::string const open = "\x1B]" + std::string(4000, 'x');
    decoder.append({ reinterpret_cast<std::uint8_t const*>(open.data()), open.size() });
    decoder.decode(0, [](DecodedInput const&) {});
    EXPECT_EQ(decoder.kept(), open.size());
    decoder.append({ reinterpret_cast<std::uint8_t const*>(open.data()), 200 });
    decoder.decode(1, [](DecodedInput const&) {});
    EXPECT_EQ(decoder.kept(), 0u) << "past 4 KiB the sequence is dropped";

    // A reset forgets a pressed button: the next report of it is a press again.
    std::string const press = "\x1B[<0;1;1M";
    decoder.append({ reinterpret_cast<std::uint8_t const*>(press.data()), press.size() });
    decoder.decode(2, [](DecodedInput const&) {});
    // reset() also clears the button that was recorded as pressed. The same report that follows is
    // therefore read again as a press, and its code equals event_type::down.
    decoder.reset();
    decoder.append({ reinterpret_cast<std::uint8_t const*>(press.data()), press.size() });
    std::vector<std::int32_t> types;
    decoder.decode(3, [&](DecodedInput const& input) { types.push_back(input.code); });
    EXPECT_EQ(types, std::vector<std::int32_t> { event_type::down });
}

}
}
