// transcode: all values, the first one with the rest of the source, the type of the next value, /part
// lengths and positions (clamped to the source), /into, and binary! sources with a byte-order mark.

#include "datatypes/binary.h"
#include "interpreter/lexer/transcode.h"
#include "lexer_fixture.h"
#include "runtime/services.h"

namespace {

using namespace xol;
using lexer::TranscodeOptions;

// The chars are read as unsigned bytes, so a string literal with \x escapes can spell any byte
// sequence, including ones that are not valid UTF-8.
Cell binary_of(std::string_view bytes)
{
    return binary::load({ reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size() });
}

// Datatypes by their names, registered or not.
std::string molded_flat(Cell const& value)
{
    if (cell::type_of(value) == type_ids::datatype) return type_name(datatype::get(value));
    // A flat mold keeps nested blocks on one line, so every expectation below is a single-line
    // string.
    return mold_text(value, { .flat = true });
}

std::string transcoded(Cell const& source, TranscodeOptions const& options = {})
{
    // The source and the result stay in Rooted cells across the calls that allocate, as every cell
    // in these tests does.
    Rooted kept(source);
    Rooted result(lexer::transcode(*kept, options));
    return molded_flat(*result);
}

std::string transcoded(std::string_view text, TranscodeOptions const& options = {})
{
    // Text sources go in as string! values made from UTF-8, so they take the same path as a string
    // from a script.
    return transcoded(string::from_utf8(text), options);
}

}

// With .one only the first value comes back, and an empty source gives an empty block rather than
// none; with .next the block pairs the first value with the rest of the source, which keeps its
// leading space ("  a b" leaves " b"); with both set, .one decides the shape.
TEST_F(LexerTest, TranscodeModes)
{
    EXPECT_EQ(transcoded("a [b] c"), "[a [b] c]");
    EXPECT_EQ(transcoded(""), "[]");
    EXPECT_EQ(transcoded("a b", { .one = true }), "a");
    EXPECT_EQ(transcoded("", { .one = true }), "[]");
    EXPECT_EQ(transcoded("  a b", { .next = true }), "[a \" b\"]");
    EXPECT_EQ(transcoded("[a] b", { .next = true }), "[[a] \" b\"]");
    EXPECT_EQ(transcoded("été x", { .next = true }), "[été \" x\"]"); // the rest counts characters
    EXPECT_EQ(transcoded("a b", { .next = true, .one = true }), "a");
}

// .scan and .prescan answer the datatype of the first value: none for an empty or blank source,
// and error! for a malformed token such as "1a" or an unclosed "[a". Combined with .next, the type
// is paired with the rest.
TEST_F(LexerTest, TranscodeTypes)
{
    struct Case {
        char const* source;
        TranscodeOptions options;
        char const* molded;
    };
    Case const cases[] = {
        { "123 abc", { .scan = true }, "integer!" },
        { "abc 123", { .scan = true }, "word!" },
        { "", { .scan = true }, "none" },
        { "   ", { .scan = true }, "none" },
        { "1a", { .scan = true }, "error!" },
        { "a/b c", { .scan = true }, "path!" },
        { "a: 1", { .scan = true }, "set-word!" },
        { "[a (b)] c", { .prescan = true }, "block!" },
        { "[a", { .prescan = true }, "error!" },
        { "\"s\" x", { .prescan = true }, "string!" },
        { "; comment\n 1.5", { .prescan = true }, "float!" },
        { "", { .prescan = true }, "none" },
        { "123 abc", { .next = true, .scan = true }, "[integer! \" abc\"]" },
    };
    for (Case const& each : cases) EXPECT_EQ(transcoded(each.source, each.options), each.molded) << each.source;
}

// An integer /part counts units from the position. Here 3 keeps "abc", a negative count clamps to
// an empty range, and 1000 clamps to the tail. A position in the same series ends the range at its
// index, so index 7 of "abc def ghi" stops before " ghi". A position earlier than the source's own
// (2 against 4) gives an empty range rather than an error.
TEST_F(LexerTest, TranscodePart)
{
    Cell const three = integer::make(3);
    Cell const negative = integer::make(-5);
    Cell const large = integer::make(1'000);
    EXPECT_EQ(transcoded("abc def", { .part = &three }), "[abc]");
    EXPECT_EQ(transcoded("abc def", { .part = &negative }), "[]");
    EXPECT_EQ(transcoded("abc def", { .part = &large }), "[abc def]");
    Rooted source(string::from_utf8("abc def ghi"));
    Rooted position(*source);
    position->word1 = 7;
    EXPECT_EQ(transcoded(*source, { .part = &*position }), "[abc def]");
    position->word1 = 100;
    EXPECT_EQ(transcoded(*source, { .part = &*position }), "[abc def ghi]");
    Rooted later(*source);
    later->word1 = 4;
    position->word1 = 2;
    EXPECT_EQ(transcoded(*later, { .part = &*position }), "[]");
    Rooted bytes(binary_of("abc"));
    EXPECT_EQ(raised_by([&] { lexer::transcode(*source, { .part = &*bytes }); }), err::script::not_same_type);
    // An index past the tail reads as the tail.
    Rooted past(*source);
    past->word1 = 50;
    EXPECT_EQ(transcoded(*past), "[]");
}

TEST_F(LexerTest, TranscodeInto)
{
    Rooted target(load_text("x"));
    Rooted result(lexer::transcode(string::from_utf8("a [b]"), { .into = &*target }));
    EXPECT_EQ(molded_flat(*result), "[x a [b]]");
    // The result carries the target's word2, so it designates the block that was appended to.
    EXPECT_EQ(result->word2, target->word2);
    Rooted one(lexer::transcode(string::from_utf8("c d"), { .one = true, .into = &*target }));
    EXPECT_EQ(molded_flat(*target), "[x a [b] c]");
}

// A leading EF BB BF is skipped and the rest is read as UTF-8, so C3 A9 molds as é.
TEST_F(LexerTest, TranscodeBinary)
{
    EXPECT_EQ(transcoded(binary_of("a b")), "[a b]");
    EXPECT_EQ(transcoded(binary_of("\xEF\xBB\xBF"
                                   "a \"\xC3\xA9\"")),
        "[a \"é\"]");
    Rooted source(binary_of("12 abc"));
    Rooted next(lexer::transcode(*source, { .next = true }));
    Cell const rest = block::rs_head(*next)[1];
    EXPECT_EQ(cell::type_of(rest), type_ids::binary);
    // After "12" in "12 abc", the rest is binary! and its index counts bytes.
    EXPECT_EQ(rest.word1, 2u); // bytes
    Cell const four = integer::make(4);
    // On a binary! source /part counts bytes: 4 keeps "12 a".
    EXPECT_EQ(transcoded(binary_of("12 abc"), { .part = &four }), "[12 a]");
    EXPECT_EQ(raised_by([&] { lexer::transcode(binary_of("\xFF"), {}); }), err::syntax::bad_char);
}

// load_single gives a lone value for a single value and a block for more. scan_type gives error!
// for an unclosed string and 0 for an empty source.
TEST_F(LexerTest, LoadServices)
{
    Rooted one(lexer::load_single(string::from_utf8(" word ")));
    EXPECT_EQ(cell::type_of(*one), type_ids::word);
    Rooted several(lexer::load_single(string::from_utf8("a b")));
    EXPECT_EQ(molded_flat(*several), "[a b]");
    Rooted first(none_value);
    lexer::load_string(*first, string::from_utf8("1 2"), -1, { .one_value = true }, nullptr, none_value, nullptr);
    EXPECT_EQ(molded_flat(*first), "1");
    EXPECT_EQ(lexer::scan_type("a:"), type_ids::set_word);
    EXPECT_EQ(lexer::scan_type("\"a"), type_ids::error);
    EXPECT_EQ(lexer::scan_type(""), 0);
    Rooted target(services.load_all(string::from_utf8("x [y]")));
    EXPECT_EQ(molded_flat(*target), "[x [y]]");
    std::uint32_t consumed = 0;
    Rooted whole(string::from_utf8("x [y]"));
    lexer::load_string(*target, *whole, -1, {}, &consumed, none_value, nullptr);
    // All 5 characters of "x [y]" are reported as consumed.
    EXPECT_EQ(consumed, 5u);
}
