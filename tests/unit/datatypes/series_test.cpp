// series!: navigation, pick and poke, and the unit-level modifiers, through the slots a block inherits.

#include "block_fixture.h"
#include "datatypes/word.h"

using namespace xol;

namespace {

// Looks the block! table up on each call, so every test reads whatever the registry holds for
// block! at that moment.
TypeActions const& block_actions()
{
    return datatype::actions(type_ids::block);
}

// Gives the copy slot the /part pointer it expects; the pointer refers to the case's own cell,
// which lives as long as the case array that holds it.
Cell const* part_of(Cell const& value)
{
    return &value;
}

}

// at and skip clamp to the series; at 0 and at 1 keep the position; next and back stop at the ends.
TEST_F(BlockTest, NavigationClampsToTheSeries)
{
    // Each case starts a fresh cursor at the given index of this five-element block, so the cases
    // do not depend on one another.
    Rooted five(ints({ 1, 2, 3, 4, 5 }));
    struct Case {
        action_types::FromFrame action;
        std::uint32_t index;
        std::int32_t argument;
        std::uint32_t expected;
    };
    TypeActions const& slots = block_actions();
    // at moves by argument minus one, and 0 acts as 1; a negative argument moves back without that
    // offset. From 2: at 2 gives 3, and at -1 gives 1. skip moves by the argument. Every result is
    // clamped to the range 0 to 5, so skip 1000 from 3 stops at the tail, 5.
    Case const cases[] = {
        { slots.at, 2, 0, 2 },
        { slots.at, 2, 1, 2 },
        { slots.at, 2, 2, 3 },
        { slots.at, 2, -1, 1 },
        { slots.at, 0, 100, 5 },
        { slots.skip, 3, -1000, 0 },
        { slots.skip, 3, 1000, 5 },
        { slots.skip, 1, 2, 3 },
        { slots.next, 4, 0, 5 },
        { slots.next, 5, 0, 5 },
        { slots.back, 0, 0, 0 },
        { slots.back, 3, 0, 2 },
        { slots.head, 3, 0, 0 },
        { slots.tail, 1, 0, 5 },
    };
    for (Case const& c : cases) {
        // Only word1 of the answer is compared, since it carries the index. The integer cell goes
        // in as the second operand even for next, back, head and tail, which take no argument.
        Cell const result = run_frame(c.action, at_index(*five, c.index), int_cell(c.argument));
        EXPECT_EQ(result.word1, c.expected) << "from " << c.index << " by " << c.argument;
    }
    // index? answers a 1-based position, so index 2 gives 3.
    EXPECT_EQ(run_frame(slots.index_q, at_index(*five, 2)), int_cell(3));
    EXPECT_EQ(run_frame(slots.head_q, at_index(*five, 0)), true_value);
    EXPECT_EQ(run_frame(slots.tail_q, at_index(*five, 9)), true_value) << "past the tail counts as the tail";
    EXPECT_EQ(run_frame(slots.tail_q, at_index(*five, 4)), false_value);
    // skip given none! instead of an integer raises invalid_arg rather than moving.
    EXPECT_EQ(raised_by([&] { run_frame(slots.skip, *five, none_value); }), err::script::invalid_arg);
}

TEST_F(BlockTest, LengthOfAnIndexPastAShortenedTailIsZero)
{
    // The later cursor is taken before the series is cut, so its index 4 ends up past the new tail
    // of 2.
    Rooted five(ints({ 1, 2, 3, 4, 5 }));
    Cell const later = at_index(*five, 4);
    block::rs_set_tail_at(*five, 2);
    // length? counts from a position past the tail as 0 rather than a negative or wrapped count.
    // Index 1 still has one element left before the tail at 2.
    EXPECT_EQ(block_actions().length_q(later), 0);
    EXPECT_EQ(block_actions().length_q(at_index(*five, 1)), 1);
}

TEST_F(BlockTest, PickAndPokeAddressFromThePosition)
{
    Rooted five(ints({ 10, 20, 30, 40, 50 }));
    // Every pick and poke below counts from index 2, the element 30.
    Cell const middle = at_index(*five, 2);
    struct Case {
        std::int32_t n;
        Cell expected;
    };
    // n of 1 is the element at the position, and n of 3 is two past it. Negative n counts back, so
    // -1 gives 20 and -2 gives 10. 0, n beyond the tail, and n before the head all answer none!.
    Case const cases[] = {
        { 1, int_cell(30) },
        { 3, int_cell(50) },
        { 4, none_value },
        { 0, none_value },
        { -1, int_cell(20) },
        { -2, int_cell(10) },
        { -3, none_value },
    };
    for (Case const& c : cases)
        EXPECT_EQ(block_actions().pick(middle, c.n, int_cell(c.n)), c.expected) << "pick " << c.n;

    // poke answers the value it wrote; -1 from index 2 overwrites 20.
    EXPECT_EQ(block_actions().poke(middle, -1, int_cell(-1), int_cell(7)), int_cell(7));
    EXPECT_EQ(whole(*five), "[10 7 30 40 50]");
    // Where pick answered none!, poke raises out_of_range instead.
    for (std::int32_t n : { 0, 4, -3 })
        EXPECT_EQ(
            raised_by([&] { block_actions().poke(middle, n, int_cell(n), int_cell(1)); }), err::script::out_of_range)
            << "poke " << n;
}

TEST_F(BlockTest, PickAndPokeOfTextUseCharacters)
{
    Rooted word(string::from_utf8("abc"));
    TypeActions const& slots = datatype::actions(type_ids::string);
    // On a string!, pick answers a char! cell.
    EXPECT_EQ(slots.pick(*word, 2, int_cell(2)), char_::make('b'));
    // Writes a code point beyond Latin-1 into a 1-byte text; the round trip through UTF-8 shows it
    // was kept whole.
    slots.poke(*word, 2, int_cell(2), char_::make(0x263A));
    EXPECT_EQ(string::to_utf8(*word), "a\u263Ac");
    // Poking an integer! rather than a char! into text raises invalid_arg.
    EXPECT_EQ(raised_by([&] { slots.poke(*word, 1, int_cell(1), int_cell(5)); }), err::script::invalid_arg);
}

TEST_F(BlockTest, RemoveCountsFromThePosition)
{
    struct Case {
        std::uint32_t index;
        // With no /part, one element is removed, as the first case shows.
        std::int32_t part; // -1: no /part
        char const* expected;
    };
    Case const cases[] = {
        { 0, -1, "[2 3 4 5]" },
        { 1, 2, "[1 4 5]" },
        { 3, 10, "[1 2 3]" },
        { 1, 0, "[1 2 3 4 5]" },
        { 5, -1, "[1 2 3 4 5]" },
    };
    for (Case const& c : cases) {
        Rooted five(ints({ 1, 2, 3, 4, 5 }));
        Cell const part = int_cell(c.part);
        // A null pointer is passed for "no /part" so that 0 can be tested as a real count; the 0
        // case removes nothing. A part of 10 from index 3 is clipped to the two elements left. At
        // the tail, index 5, nothing is removed.
        Cell const answer = block_actions().remove(at_index(*five, c.index), c.part >= 0 ? &part : nullptr, nullptr);
        // The answer keeps the position remove started from.
        EXPECT_EQ(answer.word1, c.index);
        EXPECT_EQ(whole(*five), c.expected) << "remove at " << c.index << " part " << c.part;
    }
    Rooted five(ints({ 1, 2, 3, 4, 5 }));
    Cell const end = at_index(*five, 3);
    // A /part position ends the run without being included, so indices 1 and 2 go and 2 and 3 are
    // removed.
    block_actions().remove(at_index(*five, 1), &end, nullptr);
    EXPECT_EQ(whole(*five), "[1 4 5]") << "a /part position";
    Rooted other(ints({ 1 }));
    // A /part position from another series raises invalid_refine_arg.
    EXPECT_EQ(raised_by([&] { block_actions().remove(*five, &*other, nullptr); }), err::script::invalid_refine_arg);
}

TEST_F(BlockTest, ReverseWithSkipSwapsRecords)
{
    Rooted six(ints({ 1, 2, 3, 4, 5, 6 }));
    block_actions().reverse(*six, nullptr, nullptr);
    EXPECT_EQ(whole(*six), "[6 5 4 3 2 1]");
    Cell const two = int_cell(2);
    // The third argument is the record size. With 2, the records [6 5] [4 3] [2 1] swap places as
    // whole records.
    block_actions().reverse(*six, nullptr, &two);
    EXPECT_EQ(whole(*six), "[2 1 4 3 6 5]");
    // The second argument is /part. From index 1, two elements, 1 and 4, are reversed: [2 1 4 3 6
    // 5] becomes [2 4 1 3 6 5].
    block_actions().reverse(at_index(*six, 1), &two, nullptr);
    EXPECT_EQ(whole(*six), "[2 4 1 3 6 5]");

    Cell const four = int_cell(4);
    Cell const zero = int_cell(0);
    // A record size of 4 does not divide the six elements and raises invalid_refine_arg. A size of
    // 0 raises out_of_range instead, and none! is rejected like a bad record.
    EXPECT_EQ(raised_by([&] { block_actions().reverse(*six, nullptr, &four); }), err::script::invalid_refine_arg);
    EXPECT_EQ(raised_by([&] { block_actions().reverse(*six, nullptr, &zero); }), err::script::out_of_range);
    EXPECT_EQ(raised_by([&] { block_actions().reverse(*six, nullptr, &none_value); }), err::script::invalid_refine_arg);
}

TEST_F(BlockTest, TakeAnswersTheElementOrASeries)
{
    struct Case {
        std::uint32_t index;
        // -100 stands for "no /part" so that negative parts stay testable.
        std::int32_t part; // -100: no /part
        bool last;
        char const* taken;
        char const* left;
    };
    // Without /part, take answers the element itself. With it, take answers a block, even an empty
    // one. A negative part counts back from the position, so -2 from 3 takes [2 3], and -2 from
    // the head takes nothing. With last, the run comes from the tail end.
    Case const cases[] = {
        { 0, -100, false, "1", "[2 3 4 5]" },
        { 0, -100, true, "5", "[1 2 3 4]" },
        { 1, 2, false, "[2 3]", "[1 4 5]" },
        { 1, 2, true, "[4 5]", "[1 2 3]" },
        { 3, -2, false, "[2 3]", "[1 4 5]" },
        { 0, -2, false, "[]", "[1 2 3 4 5]" },
        { 3, 10, false, "[4 5]", "[1 2 3]" },
        { 2, 0, false, "[]", "[1 2 3 4 5]" },
        { 2, 0, true, "[]", "[1 2 3 4 5]" },
        { 0, 0, false, "[]", "[1 2 3 4 5]" },
    };
    for (Case const& c : cases) {
        Rooted five(ints({ 1, 2, 3, 4, 5 }));
        Cell const part = int_cell(c.part);
        // The third argument is the deep flag, off here.
        Rooted taken(block_actions().take(at_index(*five, c.index), c.part != -100 ? &part : nullptr, false, c.last));
        EXPECT_EQ(mold_text(*taken), c.taken) << "take at " << c.index << " part " << c.part;
        EXPECT_EQ(whole(*five), c.left) << "take at " << c.index << " part " << c.part;
    }
    Rooted empty(ints({}));
    // Taking from an empty block without /part answers none! rather than an empty block.
    EXPECT_EQ(block_actions().take(*empty, nullptr, false, false), none_value);
    Rooted five(ints({ 1, 2, 3, 4, 5 }));
    Cell const before = at_index(*five, 1);
    // A /part position before the cursor gives an empty run, not a backward one.
    Rooted nothing(block_actions().take(at_index(*five, 3), &before, false, false));
    EXPECT_EQ(mold_text(*nothing), "[]") << "a /part position before the series takes nothing";
    EXPECT_EQ(whole(*five), "[1 2 3 4 5]");
}

TEST_F(BlockTest, TakeDeepCopiesNestedSeries)
{
    Rooted inner(ints({ 1 }));
    Rooted outer(series_of({ *inner, *inner }));
    Cell const one = int_cell(1);
    // Deep take with /part 1 copies the nested block, so its node, word2, differs from inner's.
    Rooted taken(block_actions().take(*outer, &one, true, false));
    Cell const first = *block::rs_head(*taken);
    EXPECT_NE(first.word2, inner->word2);
    EXPECT_EQ(mold_text(*taken), "[[1]]");
    // Shallow take without /part answers the second element itself, which still shares inner's
    // node.
    Cell const shallow = block_actions().take(*outer, nullptr, false, false);
    EXPECT_EQ(shallow.word2, inner->word2);
}

TEST_F(BlockTest, CopyWithPart)
{
    Rooted five(ints({ 1, 2, 3, 4, 5 }));
    Cell const source = at_index(*five, 2);
    struct Case {
        Cell part;
        char const* expected;
    };
    // An integer part counts from index 2 and clamps at the head and tail: -9 stops at [1 2], and
    // 100 stops at [3 4 5]. A position part copies the elements between it and the source, on
    // either side. A pair! part selects its run by its two words; the (3, 1) pair yields an empty
    // copy.
    Case const cases[] = {
        { int_cell(2), "[3 4]" },
        { int_cell(-2), "[1 2]" },
        { int_cell(-9), "[1 2]" },
        { int_cell(100), "[3 4 5]" },
        { at_index(*five, 0), "[1 2]" },
        { at_index(*five, 4), "[3 4]" },
        { cell::make(type_ids::pair, 0, 2, 4), "[4 5]" },
        { cell::make(type_ids::pair, 0, 3, 1), "[]" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(mold_text(block_actions().copy(source, part_of(c.part), false, nullptr)), c.expected);
    // Without /part, the copy holds everything from the position to the tail.
    Rooted copied(block_actions().copy(source, nullptr, false, nullptr));
    EXPECT_EQ(mold_text(*copied), "[3 4 5]");
    // The copy is a new series of its own whose index starts at 0.
    EXPECT_EQ(copied->word1, 0u);
    EXPECT_NE(copied->word2, five->word2);
    Rooted other(ints({ 1 }));
    EXPECT_EQ(
        raised_by([&] { block_actions().copy(*five, &*other, false, nullptr); }), err::script::invalid_refine_arg);
}

TEST_F(BlockTest, MoveWithinOneSeries)
{
    struct Case {
        std::uint32_t from;
        std::uint32_t to;
        std::int32_t part;
        char const* expected;
    };
    // Destinations are positions in the series before the move. Moving 1 to index 2 lands it after
    // 3, and moving to index 5 puts the run at the tail.
    Case const cases[] = {
        { 0, 2, 1, "[2 3 1 4 5]" }, { 3, 1, 2, "[1 4 5 2 3]" }, { 0, 5, 2, "[3 4 5 1 2]" }, { 1, 1, 1, "[1 2 3 4 5]" },
        { 0, 4, 2, "[1 2 3 4 5]" }, // fewer than the count after the destination
        { 0, 1, 3, "[1 2 3 4 5]" }, // the destination inside the moved run
    };
    for (Case const& c : cases) {
        Rooted five(ints({ 1, 2, 3, 4, 5 }));
        Cell const part = int_cell(c.part);
        block_actions().move(at_index(*five, c.from), at_index(*five, c.to), &part);
        EXPECT_EQ(whole(*five), c.expected) << "move " << c.from << " to " << c.to;
    }
    Rooted five(ints({ 1, 2, 3, 4, 5 }));
    Cell const three = int_cell(3);
    // When nothing moves, the answer is the source position, index 0.
    Cell const answer = block_actions().move(at_index(*five, 0), at_index(*five, 2), &three);
    EXPECT_EQ(answer.word1, 0u) << "a destination inside the moved run answers the source";
}

TEST_F(BlockTest, MoveBetweenSeries)
{
    Rooted source(ints({ 1, 2, 3 }));
    Rooted target(ints({ 7, 8 }));
    Cell const two = int_cell(2);
    // Between two series, the answer is a position in the target, so its node word matches
    // target's.
    Cell const answer = block_actions().move(*source, at_index(*target, 1), &two);
    EXPECT_EQ(answer.word2, target->word2);
    EXPECT_EQ(whole(*source), "[3]");
    EXPECT_EQ(whole(*target), "[7 1 2 8]");

    Rooted text(string::from_utf8("ab"));
    // A block cannot be moved into a string! and raises move_bad. A non-series target raises
    // expect_arg instead.
    EXPECT_EQ(raised_by([&] { block_actions().move(*source, *text, nullptr); }), err::script::move_bad);
    EXPECT_EQ(raised_by([&] { block_actions().move(*source, int_cell(1), nullptr); }), err::script::expect_arg);
    // The error's arguments hold the action name and the argument name as words, compared by their
    // symbol word.
    EXPECT_EQ(errors::harness::last_raised().arguments[0].word2, word::make_global("move").word2);
    EXPECT_EQ(errors::harness::last_raised().arguments[2].word2, word::make_global("target").word2);
}

TEST_F(BlockTest, ClearCutsAtThePosition)
{
    Rooted five(ints({ 1, 2, 3, 4, 5 }));
    block_actions().clear(at_index(*five, 2));
    EXPECT_EQ(whole(*five), "[1 2]");
    // Clearing from an index past the tail leaves the block as it is.
    block_actions().clear(at_index(*five, 7));
    EXPECT_EQ(whole(*five), "[1 2]");
}

TEST_F(BlockTest, RandomShufflesInPlace)
{
    Rooted empty(ints({}));
    // On an empty block, the fourth flag, asking for one element, answers none!. Without it, the
    // shuffle answers the block itself.
    EXPECT_EQ(block_actions().random(*empty, false, false, true), none_value);
    EXPECT_EQ(block_actions().random(*empty, false, false, false), *empty);

    Rooted numbers(ints({ 1, 2, 3, 4, 5, 6, 7, 8 }));
    Rooted seed(ints({ 42 }));
    // Setting the second flag seeds from the block and answers unset!.
    EXPECT_EQ(block_actions().random(*seed, true, false, false), unset_value);
    block_actions().random(*numbers, false, false, false);
    std::string const first = whole(*numbers);
    // Picking one element answers an integer and leaves the order alone.
    Cell const one = block_actions().random(*numbers, false, false, true);
    EXPECT_EQ(cell::type_of(one), type_ids::integer);

    SortOptions const ascending {};
    // Sorting restores the block to the order it had before the first shuffle. Reseeding from the
    // same block must then reproduce the first shuffle's text exactly.
    block_actions().sort(*numbers, ascending);
    EXPECT_EQ(whole(*numbers), "[1 2 3 4 5 6 7 8]") << "the shuffle loses nothing";
    block_actions().random(*seed, true, false, false);
    block_actions().random(*numbers, false, false, false);
    EXPECT_EQ(whole(*numbers), first) << "the same seed shuffles the same way";
}

// /key removes the key and the value after it.
TEST_F(BlockTest, RemoveWithKey)
{
    Rooted block(ints({ 1, 10, 2, 20 }));
    Cell const key = int_cell(2);
    // The key 2 is found at index 2, and both it and the 20 after it are removed.
    block_actions().remove(*block, nullptr, &key);
    EXPECT_EQ(whole(*block), "[1 10]");
    Cell const missing = int_cell(5);
    // A key that is not present answers none! and changes nothing.
    EXPECT_EQ(block_actions().remove(*block, nullptr, &missing), none_value);
}
