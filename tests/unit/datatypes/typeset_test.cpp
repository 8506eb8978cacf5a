// typeset!: making sets from type blocks, the bitwise and set operations, membership and the printed forms.

#include <cstring>
#include <string>

#include "names_fixture.h"

using namespace xol;

namespace {

// Binds each registered datatype's name word to its datatype value, so type words in the spec
// blocks below evaluate to datatypes; ids with no registered type are skipped.
struct TypesetTest : NamesTest {
    void SetUp() override
    {
        NamesTest::SetUp();
        // The type-name words hold their datatypes, as the library sets them at start-up.
        for (TypeId type = 1; type <= datatype::registry.highest; ++type) {
            if (!datatype::is_registered(type)) continue;
            Cell word = word::make(datatype::registry.types[type].word);
            word::set(word, datatype::make(type));
        }
    }
};

// Set bits for the datatype ids 1 to the highest registered one.
std::uint32_t count_of(Cell const& set)
{
    // Id 0 is not counted, so a set whose bit 0 is on still counts only the ids from 1 up.
    std::uint32_t total = 0;
    for (TypeId type = 1; type <= datatype::registry.highest; ++type)
        if (typeset::has(set, type)) ++total;
    return total;
}

// The set operation on a call frame, as the natives run it.
Cell bitwise(Cell const& left, Cell const& right, MathOp op)
{
    // left and right become the frame's arguments, and do_bitwise runs on them with the given op.
    return run_in_frame([op] { typeset::do_bitwise(op); }, left, right);
}

Cell type_word(char const* name)
{
    return global_word(name);
}

// Starts from the empty set and turns on one bit per id, so a duplicate in the list changes
// nothing.
Cell of(std::initializer_list<TypeId> types)
{
    Cell set = typeset::make();
    for (TypeId type : types) typeset::set_bit(set, type);
    return set;
}

Cell make_typeset(Cell const& spec)
{
    // Rooting keeps the spec reachable for the whole make call, whatever the action allocates.
    Rooted kept(spec);
    return datatype::actions(type_ids::typeset).make(datatype::make(type_ids::typeset), *kept, type_ids::typeset);
}

TEST_F(TypesetTest, BitLayoutPutsLowIdsInTheHighBitsOfEachByte)
{
    // Each id n sits in byte n >> 3 at bit 0x80 >> (n & 7), read from the twelve bytes that start
    // at word1.
    Cell const set = of({ type_ids::datatype, type_ids::integer, type_ids::typeset });
    std::uint8_t bytes[12];
    std::memcpy(bytes, &set.word1, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x40); // id 1: bit 0x80 >> 1 of byte 0
    EXPECT_EQ(bytes[1], 0x10); // id 11: bit 0x80 >> 3 of byte 1
    EXPECT_EQ(bytes[4], 0x40); // id 33
    EXPECT_TRUE(typeset::has(set, type_ids::integer));
    EXPECT_FALSE(typeset::has(set, type_ids::float_));
    EXPECT_FALSE(typeset::has(set, 200));
    EXPECT_EQ(count_of(set), 3u);
}

// Membership reads the byte layout, whatever word and bit an id lands on: a set with one id's bit written
// byte-wise holds that id alone, and every id answers within a full set.
TEST_F(TypesetTest, MembershipReadsEachIdFromItsByteAndBit)
{
    // Every id below bit_count is written alone and then asked about, along with eight ids past
    // the end, which must all read as absent. The full set, with all twelve bytes 0xFF, must
    // answer yes for every id in range.
    for (std::uint32_t type = 0; type < typeset::bit_count; ++type) {
        std::uint8_t bytes[12] = {};
        bytes[type >> 3] = static_cast<std::uint8_t>(0x80u >> (type & 7));
        Cell single = typeset::make();
        std::memcpy(&single.word1, bytes, sizeof bytes);
        for (std::uint32_t other = 0; other < typeset::bit_count + 8; ++other)
            EXPECT_EQ(typeset::has(single, other), other == type) << type << " asked for " << other;
        Cell full = typeset::make();
        std::memset(&full.word1, 0xFF, 12);
        EXPECT_TRUE(typeset::has(full, type)) << type;
    }
}

TEST_F(TypesetTest, MakeFromBlockOfTypeWordsMoldsInIdOrder)
{
    // The spec lists float! before integer!, but the set keeps no order: mold writes names by id,
    // and form writes the same text. Its 31 characters leave 69 of the budget of 100.
    Rooted spec(series_of({ type_word("float!"), type_word("integer!") }));
    Cell const set = make_typeset(*spec);
    EXPECT_EQ(set, of({ type_ids::integer, type_ids::float_ }));
    EXPECT_EQ(molded(set).text, "make typeset! [integer! float!]");
    EXPECT_EQ(formed(set).text, "make typeset! [integer! float!]");
    EXPECT_EQ(molded(set).limit, 100 - 31);
}

TEST_F(TypesetTest, EmptySetAndOnly)
{
    // The empty set still molds with its brackets, and its 16 characters leave 84.
    Cell const empty = typeset::make();
    EXPECT_EQ(molded(empty).text, "make typeset! []");
    EXPECT_EQ(molded(empty).limit, 100 - 16);
    // /only on the empty set writes nothing and leaves what the buffer held.
    Rooted buffer(string::from_utf8("before"));
    std::int32_t const left = datatype::actions(type_ids::typeset).mold(empty, *buffer, { .only = true }, 50);
    EXPECT_EQ(string::to_utf8(*buffer), "before");
    EXPECT_EQ(left, 50);
    // /only appends after what the buffer already holds: names only, in id order, separated by
    // spaces. none! and block! take 12 characters, leaving 38 of 50.
    Rooted names(string::from_utf8(">"));
    std::int32_t const after = datatype::actions(type_ids::typeset)
                                   .mold(of({ type_ids::block, type_ids::none }), *names, { .only = true }, 50);
    EXPECT_EQ(string::to_utf8(*names), ">none! block!");
    EXPECT_EQ(after, 50 - 12);
}

TEST_F(TypesetTest, PartLimitStopsBetweenNames)
{
    Rooted buffer(string::make(16));
    // With a part and a budget both of 20, the 15-character prefix and none! spend exactly 20. The
    // space after it brings the count to -1, and writing stops there, so no further name and no
    // closing bracket are written.
    Cell const part = integer::make(20);
    std::int32_t const left
        = datatype::actions(type_ids::typeset)
              .mold(of({ type_ids::none, type_ids::block, type_ids::string }), *buffer, { .part = &part }, 20);
    EXPECT_EQ(string::to_utf8(*buffer), "make typeset! [none! ");
    EXPECT_EQ(left, -1);
}

TEST_F(TypesetTest, ComplementHoldsEveryDatatype)
{
    // Complementing the empty set turns on every bit below bit_count, id 0 included. The mold
    // still begins at datatype!, id 1, and ends at the name of the highest registered type.
    // count_of, which counts from 1, then equals that highest id.
    Cell const all = datatype::actions(type_ids::typeset).complement(typeset::make());
    for (TypeId type = 0; type < typeset::bit_count; ++type) EXPECT_TRUE(typeset::has(all, type));
    std::string const text = molded(all).text;
    EXPECT_EQ(text.rfind("make typeset! [datatype! unset! none!", 0), 0u) << text;
    EXPECT_NE(text.find(" word! set-word! lit-word! get-word! refinement! issue! "), std::string::npos) << text;
    std::string const last = std::string(" ") + std::string(datatype::name(datatype::registry.highest)) + "]";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(count_of(all), static_cast<std::uint32_t>(datatype::registry.highest));
}

TEST_F(TypesetTest, BitwiseAndSetOperations)
{
    Cell const numbers = of({ type_ids::integer, type_ids::float_ });
    Cell const mixed = of({ type_ids::float_, type_ids::string });
    struct Case {
        MathOp op;
        Cell expected;
    };
    // numbers holds integer! and float!, and mixed holds float! and string!. Or and Union join
    // them; And and Intersect keep float!; Xor and Difference keep what lies in one set only.
    // Exclude takes mixed out of numbers, and Unique gives numbers back unchanged.
    Case const cases[] = {
        { MathOp::Or, of({ type_ids::integer, type_ids::float_, type_ids::string }) },
        { MathOp::Union, of({ type_ids::integer, type_ids::float_, type_ids::string }) },
        { MathOp::And, of({ type_ids::float_ }) },
        { MathOp::Intersect, of({ type_ids::float_ }) },
        { MathOp::Xor, of({ type_ids::integer, type_ids::string }) },
        { MathOp::Difference, of({ type_ids::integer, type_ids::string }) },
        { MathOp::Exclude, of({ type_ids::integer }) },
        { MathOp::Unique, numbers },
    };
    for (Case const& c : cases) EXPECT_EQ(bitwise(numbers, mixed, c.op), c.expected) << int(c.op);
    EXPECT_EQ(bitwise(numbers, numbers, MathOp::Exclude), typeset::make());
    // A datatype stands for its one-type set.
    EXPECT_EQ(bitwise(numbers, datatype::make(type_ids::block), MathOp::Or),
        of({ type_ids::block, type_ids::integer, type_ids::float_ }));
    // An integer! is not a set, so the operation raises invalid_arg.
    EXPECT_EQ(raised_by([&] { bitwise(numbers, integer::make(1), MathOp::Or); }), err::script::invalid_arg);
    // The actions go through the call frame.
    auto const& actions = datatype::actions(type_ids::typeset);
    // The or_ action gives the same result as Union on the same pair.
    EXPECT_EQ(run_frame(actions.or_, numbers, mixed), bitwise(numbers, mixed, MathOp::Union));
    EXPECT_EQ(run_frame(actions.and_, numbers, mixed), of({ type_ids::float_ }));
    EXPECT_EQ(run_frame(actions.xor_, numbers, mixed), of({ type_ids::integer, type_ids::string }));
}

TEST_F(TypesetTest, FindAndCompare)
{
    Cell const numbers = of({ type_ids::integer, type_ids::float_ });
    auto const& actions = datatype::actions(type_ids::typeset);
    // Find answers with a logic! when given a datatype. An integer! raises, even 11, which is
    // integer!'s id in the layout test, so a number is never taken as an id.
    EXPECT_EQ(actions.find(numbers, datatype::make(type_ids::integer), {}), true_value);
    EXPECT_EQ(actions.find(numbers, datatype::make(type_ids::block), {}), false_value);
    EXPECT_EQ(raised_by([&] { actions.find(numbers, integer::make(11), {}); }), err::script::invalid_arg);

    Cell const bigger = of({ type_ids::integer, type_ids::float_, type_ids::block });
    // Equal and NotEqual answer 0 and 1 for the same and for different sets, and Same answers 1
    // for different sets. Sort and CaseSort put numbers before bigger. Lesser has no answer
    // between typesets, and no op has one against an integer!.
    EXPECT_EQ(actions.compare(numbers, numbers, CompareOp::Equal), 0);
    EXPECT_EQ(actions.compare(numbers, bigger, CompareOp::NotEqual), 1);
    EXPECT_EQ(actions.compare(numbers, bigger, CompareOp::Same), 1);
    EXPECT_EQ(actions.compare(numbers, bigger, CompareOp::Sort), -1);
    EXPECT_EQ(actions.compare(bigger, numbers, CompareOp::CaseSort), 1);
    EXPECT_EQ(actions.compare(numbers, bigger, CompareOp::Lesser), compare_incomparable);
    EXPECT_EQ(actions.compare(numbers, integer::make(1), CompareOp::Equal), compare_incomparable);
}

TEST_F(TypesetTest, MakeAndAddErrors)
{
    // A typeset given as the spec comes back as the same set; a lone integer! is not a spec and
    // raises bad_to_arg.
    EXPECT_EQ(make_typeset(of({ type_ids::pair })), of({ type_ids::pair }));
    EXPECT_EQ(raised_by([] { make_typeset(integer::make(1)); }), err::script::bad_to_arg);
    // Inside a block, a typeset, a datatype and a type word each add their types to one set. An
    // integer! in the block raises invalid_arg, and a word with no value raises no_value.
    Rooted nested(series_of({ of({ type_ids::none }), datatype::make(type_ids::block), type_word("logic!") }));
    EXPECT_EQ(make_typeset(*nested), of({ type_ids::none, type_ids::block, type_ids::logic }));
    Rooted bad(series_of({ type_word("integer!"), integer::make(3) }));
    EXPECT_EQ(raised_by([&] { make_typeset(*bad); }), err::script::invalid_arg);
    Rooted unset_word(series_of({ global_word("no-such-type!") }));
    EXPECT_EQ(raised_by([&] { make_typeset(*unset_word); }), err::script::no_value);
}

TEST_F(TypesetTest, TypeBlocksOfFunctionSpecs)
{
    Cell word_of_word = global_word("points-at-a-word");
    word::set(word_of_word, global_word("anything"));
    Rooted spec(
        series_of({ type_word("string!"), series_of({ type_word("block!") }), word_of_word, of({ type_ids::char_ }) }));
    Rooted target(series_of({}));
    // From this spec the made set holds string!, object! and char! but not block!, and one cell is
    // appended to the target block.
    Cell const made = *typeset::make_from_block(*target, *spec);
    EXPECT_EQ(made, of({ type_ids::string, type_ids::object, type_ids::char_ }));
    EXPECT_EQ(block::rs_length_q(*target), 1u);
    Rooted bad(series_of({ integer::make(1) }));
    EXPECT_EQ(raised_by([&] { typeset::make_from_block(*target, *bad); }), err::script::invalid_type_spec);

    Cell const any = *typeset::make_default(*target);
    EXPECT_FALSE(typeset::has(any, type_ids::unset));
    EXPECT_TRUE(typeset::has(any, 0));
    EXPECT_TRUE(typeset::has(any, type_ids::block));

    Rooted block(cell::make(type_ids::none));
    // to_block fills the none cell with a block of words, one per member in id order, so none!
    // comes before float!. Each word carries the global context in word1.
    typeset::to_block(of({ type_ids::float_, type_ids::none }), *block);
    ASSERT_EQ(block::rs_length_q(*block), 2u);
    EXPECT_EQ(symbol::spelling(block::rs_head(*block)[0].word2), "none!");
    EXPECT_EQ(symbol::spelling(block::rs_head(*block)[1].word2), "float!");
    EXPECT_EQ(block::rs_head(*block)[1].word1, context::global());
}

}
