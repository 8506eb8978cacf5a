// The console output layer: the bytes that reach standard output, from the low-level prints and the value printer.

#include <cstring>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/output.h"
#include "runtime/series.h"
#include "runtime/services.h"
#include "runtime_fixture.h"

using namespace xol;

namespace {

struct OutputTest : RuntimeTest {
    void SetUp() override
    {
        RuntimeTest::SetUp();
        conout::harness::capture(true);
    }
    void TearDown() override
    {
        conout::harness::capture(false);
        RuntimeTest::TearDown();
    }
    static std::string output() { return std::string(conout::harness::captured()); }
};

// A string! value over a new buffer of the given unit holding `units`, with its index at `index`.
template <typename Unit> Cell make_string(std::vector<Unit> const& units, std::uint32_t index = 0)
{
    NodeId const id = series::alloc_with_node(units.size(), sizeof(Unit));
    std::memcpy(series::append_bytes(id, static_cast<std::uint32_t>(units.size() * sizeof(Unit))), units.data(),
        units.size() * sizeof(Unit));
    return cell::make(type_ids::string, index, id);
}

}

// Every unit width arrives as UTF-8; lines end with LF alone; escape sequences pass through untouched.
TEST_F(OutputTest, RedirectedBytes)
{
    struct Case {
        char const* name;
        std::vector<std::uint8_t> text;
        int unit;
        bool newline;
        std::string expected;
    };
    Case const cases[] = {
        { "ascii line", { 'o', 'k' }, 1, true, "ok\n" },
        { "latin-1 above 0x7F", { 0xE9, 0x41 }, 1, false,
            "\xC3\xA9"
            "A" },
        { "ucs-2", { 0xAC, 0x20, 0x41, 0x00 }, 2, false,
            "\xE2\x82\xAC"
            "A" },
        { "ucs-2 lone surrogate, as U+FFFD", { 0x00, 0xD8 }, 2, false, "\xEF\xBF\xBD" },
        { "ucs-4 astral line", { 0x00, 0xF6, 0x01, 0x00 }, 4, true, "\xF0\x9F\x98\x80\n" },
        { "escape sequence", { 0x1B, '[', '3', '1', 'm', 'x', 0x1B, '[', '0', 'm' }, 1, false, "\x1B[31mx\x1B[0m" },
        { "empty line", {}, 1, true, "\n" },
        { "nothing", {}, 2, false, "" },
    };
    for (auto const& c : cases) {
        conout::harness::capture(true);
        conout::write(c.text.data(), c.text.size(), c.unit, c.newline);
        EXPECT_EQ(output(), c.expected) << c.name;
    }
}

TEST_F(OutputTest, LongTextCrossesTheBufferIntact)
{
    std::string text;
    for (int i = 0; i < 50'000; ++i) text += static_cast<char>(i % 2 ? 'a' + i % 26 : 0xE9);
    conout::write_latin1_line(text.data(), text.size());
    std::string expected;
    for (unsigned char c : text) expected += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xC3\xA9";
    EXPECT_EQ(output(), expected + "\n");
}

TEST_F(OutputTest, CodePointsBeyondUnicodeRaiseInvalidChar)
{
    std::uint32_t const text[] = { 'a', 0x110000 };
    EXPECT_EQ(raised_by([&] { conout::write(text, sizeof text, 4, false); }), err::script::invalid_char);
    EXPECT_EQ(errors::harness::last_raised().arguments[0].word2, 0x110000u);
}

// The runtime's low-level prints write their bytes as they are, in order with the value prints.
TEST_F(OutputTest, LowLevelPrintsWriteTheirBytesAsTheyAre)
{
    print::cstr("caf\xC3\xA9 ");
    // The default printer's report of a unit it cannot read is made of low-level prints, a number among them.
    Cell const odd = make_string<std::uint8_t>({ 'a' });
    node::buffer(odd.word2)->flags = (node::buffer(odd.word2)->flags & ~series_flags::unit_mask) | 16;
    output_hooks::run_value_printers(odd, false);
    print::cstr("x");
    output_hooks::run_value_printers(make_string<std::uint8_t>({ 'h', 'i' }), true);
    EXPECT_EQ(output(), "caf\xC3\xA9 Error: unknown string encoding: 16\nxhi\n");
}

TEST_F(OutputTest, DefaultPrinterWritesFromTheIndex)
{
    // The default printer is the only one registered.
    static int pauses, resumes;
    pauses = resumes = 0;
    Services const saved = services;
    services.pause_for_print = [] { ++pauses; };
    services.resume_after_print = [] { ++resumes; };

    output_hooks::run_value_printers(make_string<std::uint8_t>({ 'a', 'b', 'c' }, 1), false);
    output_hooks::run_value_printers(make_string<std::uint16_t>({ 0x3B1, 0x3B2 }), true);
    output_hooks::run_value_printers(make_string<std::uint32_t>({ 0x1F600 }), true);
    output_hooks::run_value_printers(make_string<std::uint8_t>({ 'a' }, 5), true); // an index past the tail
    EXPECT_EQ(output(), "bc\xCE\xB1\xCE\xB2\n\xF0\x9F\x98\x80\n\n");
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(resumes, 4);
    // Every write of the layer, not only a string's print: the runtime's prints and the editor's drawing.
    print::cstr("x");
    print::cstr("5");
    conout::write_latin1_line("y", 1);
    conout::write_now("z", 1);
    EXPECT_EQ(pauses, 8);
    EXPECT_EQ(resumes, 8);
    services = saved;

    Cell const odd = make_string<std::uint8_t>({ 'a' });
    node::buffer(odd.word2)->flags = (node::buffer(odd.word2)->flags & ~series_flags::unit_mask) | 16;
    conout::harness::capture(true);
    output_hooks::run_value_printers(odd, true);
    EXPECT_EQ(output(), "Error: unknown string encoding: 16\n");
}
