// The word family's actions: form and mold, comparison, index?, make and to; issue! makers; the spelling
// handed out as a string.

#include <string>

#include "names_fixture.h"

using namespace xol;

namespace {

// Adds nothing to NamesTest. The helpers used below (global_word, typed, formed, molded) come in
// through names_fixture.h, and each Printed they return carries the text and the budget left over.
struct WordTest : NamesTest { };

// Each case retypes the same global word. Form always gives the bare spelling, and only mold adds
// the variant's marker.
TEST_F(WordTest, FormAndMoldOfEveryVariant)
{
    struct Case {
        TypeId type;
        char const* molded;
    };
    Case const cases[] = {
        { type_ids::word, "name" },
        { type_ids::set_word, "name:" },
        { type_ids::lit_word, "'name" },
        { type_ids::get_word, ":name" },
        { type_ids::refinement, "/name" },
        { type_ids::issue, "#name" },
    };
    for (Case const& c : cases) {
        Cell const value = typed(global_word("name"), c.type);
        Printed const form = formed(value);
        Printed const mold = molded(value);
        EXPECT_EQ(form.text, "name") << int(c.type);
        // The helpers start with a budget of 100 and report what remains after output. The four
        // bytes of "name" leave 96.
        EXPECT_EQ(form.limit, 96);
        EXPECT_EQ(mold.text, c.molded);
        // Mold spends the marker as well: "name:" is five bytes, so 95 remains.
        EXPECT_EQ(mold.limit, 100 - static_cast<std::int32_t>(std::string(c.molded).size()));
    }
    // Non-ASCII spellings come out whole.
    EXPECT_EQ(molded(typed(global_word("\xC3\xA9t\xC3\xA9"), type_ids::refinement)).text, "/\xC3\xA9t\xC3\xA9");
}

// A form slot that is given a part stops writing at the budget but still charges the whole
// spelling.
TEST_F(WordTest, FormWithPartStopsAtTheBudget)
{
    Rooted buffer(string::make(16));
    Cell const part = integer::make(3);
    Cell const value = global_word("abcdef");
    // The budget is 3 and "abcdef" is 6 bytes. Only "abc" is written, and the returned limit is 3
    // - 6 = -3.
    std::int32_t const left = datatype::actions(type_ids::word).form(value, *buffer, &part, 3);
    EXPECT_EQ(string::to_utf8(*buffer), "abc");
    EXPECT_EQ(left, -3);
}

// Equality-style ops answer 0 for a match and 1 for a mismatch. Lesser and Sort answer a -1/0/1
// order. A pairing the slot cannot compare answers compare_incomparable.
TEST_F(WordTest, CompareCodes)
{
    Cell const foo = global_word("foo");
    Cell const upper = global_word("FOO");
    Cell const set_foo = typed(foo, type_ids::set_word);
    Cell const lit_foo = typed(foo, type_ids::lit_word);
    Cell const lit_upper = typed(upper, type_ids::lit_word);
    Cell const issue_foo = typed(foo, type_ids::issue);
    Cell const issue_upper = typed(upper, type_ids::issue);
    // Same spelling and symbol, but word1 is set to no_node. Only CompareOp::Same tells it apart
    // from foo.
    Cell local_foo = foo;
    local_foo.word1 = no_node;
    Cell const bar = global_word("bar");
    struct Case {
        Cell const& first;
        Cell const& second;
        CompareOp op;
        std::int32_t answer;
    };
    Case const cases[] = {
        { foo, upper, CompareOp::Equal, 0 },
        { foo, upper, CompareOp::StrictEqual, 1 },
        { foo, foo, CompareOp::StrictEqual, 0 },
        { foo, set_foo, CompareOp::Equal, 0 },
        { foo, set_foo, CompareOp::StrictEqual, 1 },
        { foo, upper, CompareOp::FindEqual, 0 },
        { foo, bar, CompareOp::NotEqual, 1 },
        { foo, foo, CompareOp::Same, 0 },
        { foo, local_foo, CompareOp::Same, 1 },
        { foo, lit_foo, CompareOp::FindPathEqual, 0 },
        { lit_foo, foo, CompareOp::FindPathEqual, 0 },
        { foo, lit_upper, CompareOp::FindPathEqual, 1 },
        { foo, lit_upper, CompareOp::FindStrictPathEqual, 0 },
        { set_foo, lit_foo, CompareOp::FindStrictPathEqual, 1 },
        { foo, issue_foo, CompareOp::Equal, compare_incomparable },
        { issue_foo, foo, CompareOp::Equal, compare_incomparable },
        { issue_foo, issue_upper, CompareOp::Equal, 0 },
        { issue_foo, issue_upper, CompareOp::StrictEqual, 1 },
        { foo, integer::make(1), CompareOp::Equal, compare_incomparable },
        { bar, foo, CompareOp::Lesser, -1 },
        { foo, bar, CompareOp::Sort, 1 },
        { foo, upper, CompareOp::Sort, 0 },
    };
    for (Case const& c : cases) {
        // Dispatch goes through the first value's datatype. So the issue-vs-word row runs issue!'s
        // slot and the word-vs-issue row runs word!'s, and both give compare_incomparable.
        std::int32_t const answer = datatype::actions(cell::type_of(c.first)).compare(c.first, c.second, c.op);
        EXPECT_EQ(answer, c.answer) << molded(c.first).text << " vs " << molded(c.second).text << " op "
                                    << static_cast<int>(c.op);
    }
}

TEST_F(WordTest, IndexOfUnboundIsNone)
{
    Cell const bound = global_word("indexed");
    // A word with no context (no_node) and no resolved index (word::unresolved).
    Cell const unbound = cell::make(type_ids::word, no_node, symbol::make("loose"), word::unresolved);
    auto index_q = datatype::actions(type_ids::word).index_q;
    // index? is one-based: the bound word's word3 plus one.
    EXPECT_EQ(run_frame(index_q, bound), integer::make(static_cast<std::int32_t>(bound.word3) + 1));
    EXPECT_EQ(run_frame(index_q, unbound), none_value);
    // refinement! has no index? slot at all, while set-word! shares word!'s.
    EXPECT_EQ(datatype::actions(type_ids::refinement).index_q, nullptr);
    EXPECT_EQ(datatype::actions(type_ids::set_word).index_q, index_q);
}

TEST_F(WordTest, MakeAndTo)
{
    // Rooting the spec keeps it alive if the conversion allocates. The target is a datatype value
    // naming the type converted to.
    auto to = [](TypeId type, Cell const& spec) {
        Rooted kept(spec);
        return datatype::actions(type).to(datatype::make(type), *kept, type);
    };
    // From words of any kind: the same word, retyped.
    Cell const foo = global_word("foo");
    EXPECT_EQ(to(type_ids::set_word, typed(foo, type_ids::get_word)), typed(foo, type_ids::set_word));
    // From a refinement or issue: checked, then bound to the global context.
    Cell const loose = refinement::make("loose-ref");
    Cell const bound = to(type_ids::word, loose);
    EXPECT_EQ(bound.header, type_ids::word);
    // "loose-ref" is not found in the global context, so the converted word keeps no_node as its
    // word1.
    EXPECT_EQ(bound.word1, no_node); // not in the global context: left as it was
    Cell const known = refinement::make("foo");
    EXPECT_EQ(to(type_ids::word, known).word1, context::global());
    // An issue whose spelling ("12ab") is not a valid word is refused with bad_to_arg rather than
    // converted.
    EXPECT_EQ(raised_by([&] { to(type_ids::word, issue::make("12ab")); }), err::script::bad_to_arg);
    // From text: loaded as one word.
    Cell const from_text = to(type_ids::word, string::from_utf8("hello"));
    EXPECT_EQ(symbol::spelling(from_text.word2), "hello");
    EXPECT_EQ(from_text.word1, context::global());
    EXPECT_EQ(to(type_ids::lit_word, string::from_utf8("there:")).header, type_ids::lit_word);
    // The text must load as exactly one word. Two words raise invalid_chars.
    EXPECT_EQ(raised_by([&] { to(type_ids::word, string::from_utf8("two words")); }), err::script::invalid_chars);
    Cell const from_char = to(type_ids::word, char_::make('q'));
    EXPECT_EQ(symbol::spelling(from_char.word2), "q");
    // From a datatype or a logic: the name's word.
    Cell const type_word = to(type_ids::word, datatype::make(type_ids::integer));
    EXPECT_EQ(symbol::spelling(type_word.word2), "integer!");
    EXPECT_EQ(type_word.word1, context::global());
    Cell const truth = to(type_ids::word, true_value);
    EXPECT_EQ(symbol::spelling(truth.word2), "true");
    EXPECT_EQ(truth.word1, context::global());
    EXPECT_EQ(symbol::spelling(to(type_ids::get_word, false_value).word2), "false");
    EXPECT_EQ(raised_by([&] { to(type_ids::word, integer::make(1)); }), err::script::bad_to_arg);
    // Flags of the spec's header are cleared.
    Cell flagged = foo;
    // Both flags are ORed into the header. The check below expects a header equal to the bare type
    // id, so to drops them.
    flagged.header |= cell::new_line_flag | context::changed_flag;
    EXPECT_EQ(to(type_ids::word, flagged).header, type_ids::word);
}

TEST_F(WordTest, IssueMakeAndTo)
{
    auto to = [](Cell const& spec) {
        Rooted kept(spec);
        return datatype::actions(type_ids::issue).to(datatype::make(type_ids::issue), *kept, type_ids::issue);
    };
    Cell text = string::from_utf8("xtwo words");
    // word1 is the string's index. Conversion starts at its second character, which skips the
    // leading "x".
    text.word1 = 1;
    Cell const from_text = to(text);
    EXPECT_EQ(cell::type_of(from_text), type_ids::issue);
    EXPECT_EQ(symbol::spelling(from_text.word2), "two words"); // no character check
    EXPECT_EQ(from_text.word1, context::global());
    // An issue made from text is bound to the global context but gets no resolved index.
    EXPECT_EQ(from_text.word3, word::unresolved);
    EXPECT_EQ(molded(from_text).text, "#two words");
    EXPECT_EQ(symbol::spelling(to(char_::make(0xE9)).word2), "\xC3\xA9");
    Cell const foo = global_word("foo");
    Cell const retyped = to(typed(foo, type_ids::set_word));
    // Retyping a word into an issue keeps the word's index in word3.
    EXPECT_EQ(retyped.word3, foo.word3);
    EXPECT_EQ(cell::type_of(retyped), type_ids::issue);
    EXPECT_EQ(symbol::spelling(to(datatype::make(type_ids::block)).word2), "block!");
    EXPECT_EQ(raised_by([&] { to(integer::make(3)); }), err::script::bad_to_arg);
    EXPECT_EQ(molded(issue::make("abc")).text, "#abc");
}

TEST_F(WordTest, SpellingStringIsACopy)
{
    Cell const word = global_word("original");
    // Converting a word to string! gives a new string. Appending to it must leave the word's own
    // spelling untouched.
    Rooted text(datatype::actions(type_ids::string).to(datatype::make(type_ids::string), word, type_ids::string));
    string::append_char(*text, '!');
    EXPECT_EQ(string::to_utf8(*text), "original!");
    EXPECT_EQ(formed(word).text, "original");
    EXPECT_EQ(symbol::spelling(word.word2), "original");
}

}
