// block!: sort with a /compare function, which may run any code. Random, inconsistent, raising and meddling
// functions must leave the series a permutation of its records (or as the function left it) and never
// touch memory they should not: the suite runs under AddressSanitizer and, a second time, with every
// allocation collecting. A C++ comparator stands in for the function: the evaluator's call is replaced by
// one that hands it the function's arguments and answers what it answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "block_fixture.h"
#include "runtime/services.h"

using namespace xol;

namespace {

std::vector<std::int32_t> numbers_of(Cell const& block)
{
    std::vector<std::int32_t> numbers;
    for (std::uint32_t i = 0; i < block::rs_length_q(block); ++i)
        numbers.push_back(integer::get(block::rs_head(block)[i]));
    return numbers;
}

Cell random_block(std::mt19937& generator, std::uint32_t count)
{
    std::uniform_int_distribution<std::int32_t> any(0, 20);
    std::vector<Cell> cells;
    for (std::uint32_t i = 0; i < count; ++i) cells.push_back(int_cell(any(generator)));
    Cell made;
    block::make_from_run(made, cells.data(), static_cast<std::uint32_t>(cells.size()), type_ids::block);
    return made;
}

std::vector<std::int32_t> sorted_copy(std::vector<std::int32_t> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// What the /compare function answers for its two arguments, as the sort passes them (b then a).
using Answer = std::function<Cell(Cell const& first, Cell const& second)>;
// The order of two records a and b, negative when a goes first; it becomes the function's integer! answer.
using Order = std::function<std::int32_t(Cell const& a, Cell const& b)>;

Answer const* answering = nullptr;

// The evaluator's call of the function: its arguments stand from the frame's base, its result goes there.
void call_answer(Cell const&, NodeId, Cell const&, std::uint32_t)
{
    Cell const first = stack::state.base[0];
    Cell const second = stack::state.base[1];
    Cell const answer = (*answering)(first, second);
    *stack::state.base = answer;
}

// Sorts the block as `sort/compare` with a function! does, the function answering as `answer` says.
Cell sort_answering(Cell const& block, SortOptions options, Answer const& answer)
{
    struct Standing {
        decltype(services.call_function) saved = services.call_function;
        explicit Standing(Answer const& given)
        {
            answering = &given;
            services.call_function = call_answer;
        }
        ~Standing()
        {
            services.call_function = saved;
            answering = nullptr;
        }
    } const standing(answer);
    Cell const function = cell::make(type_ids::function, no_node, 0, 0);
    options.compare = &function;
    return block::sort(block, options);
}

// The same with a function answering an integer! order for the records a and b.
Cell sort_ordering(Cell const& block, bool stable, Order const& order)
{
    return sort_answering(block, { .stable = stable },
        [&order](Cell const& first, Cell const& second) { return int_cell(order(second, first)); });
}

}

// A consistent function sorts like the standard library; with /all /skip records of two cells go to it
// whole, as blocks, and move whole, stably.
TEST_F(BlockTest, SortByConsistentFunctionSorts)
{
    std::mt19937 generator(6);
    for (std::uint32_t count : { 0u, 1u, 2u, 7u, 30u, 200u }) {
        for (bool stable : { false, true }) {
            Rooted block(random_block(generator, count));
            std::vector<std::int32_t> const before = numbers_of(*block);
            sort_ordering(
                *block, stable, [](Cell const& a, Cell const& b) { return integer::get(a) - integer::get(b); });
            EXPECT_EQ(numbers_of(*block), sorted_copy(before)) << count << (stable ? " stable" : " quick");
        }
    }
    Rooted pairs(ints({ 2, 1, 1, 2, 2, 3, 1, 4 }));
    Cell const two = int_cell(2);
    sort_answering(*pairs, { .skip = &two, .all = true, .stable = true }, [](Cell const& first, Cell const& second) {
        EXPECT_EQ(block::rs_length_q(first), 2u);
        EXPECT_EQ(block::rs_length_q(second), 2u);
        return int_cell(integer::get(block::rs_head(second)[0]) - integer::get(block::rs_head(first)[0]));
    });
    EXPECT_EQ(whole(*pairs), "[1 2 1 4 2 1 2 3]") << "equal keys keep their order";
}

// Random answers, answers that depend on nothing, and answers out of the -1..1 range: the series ends as a
// permutation of what it was, every time.
TEST_F(BlockTest, SortByInconsistentFunctionKeepsEveryRecord)
{
    std::mt19937 generator(66);
    for (int round = 0; round < 60; ++round) {
        std::uint32_t const count = std::uniform_int_distribution<std::uint32_t>(2, 300)(generator);
        Rooted block(random_block(generator, count));
        std::vector<std::int32_t> const before = numbers_of(*block);
        std::uniform_int_distribution<std::int32_t> answer(-3, 3);
        sort_ordering(*block, round % 2 == 0,
            [&](Cell const&, Cell const&) { return answer(generator) * (round % 3 == 0 ? 1000000 : 1); });
        EXPECT_EQ(sorted_copy(numbers_of(*block)), sorted_copy(before)) << "round " << round;
    }
}

// An error midway leaves the series as it was and frees the scratch (the leak checker sees it otherwise).
TEST_F(BlockTest, SortByRaisingFunctionLeavesTheSeries)
{
    for (bool stable : { false, true }) {
        std::mt19937 generator(7);
        Rooted block(random_block(generator, 100));
        std::vector<std::int32_t> const before = numbers_of(*block);
        int calls = 0;
        EXPECT_EQ(raised_by([&] {
            sort_ordering(*block, stable, [&](Cell const& a, Cell const& b) {
                if (++calls == 150) fire_error(err::script::invalid_arg, &a);
                return integer::get(a) - integer::get(b);
            });
        }),
            err::script::invalid_arg);
        EXPECT_EQ(numbers_of(*block), before);
    }
}

// A function that allocates (with the stress switch every allocation collects and moves buffers) and one
// that changes the series: growing or clearing it, or rewriting its cells in place.
TEST_F(BlockTest, SortByMeddlingFunctionIsMemorySafe)
{
    std::mt19937 generator(8);
    Rooted block(random_block(generator, 64));
    std::vector<std::int32_t> const before = numbers_of(*block);
    sort_ordering(*block, true, [&](Cell const& a, Cell const& b) {
        std::int32_t const order = integer::get(a) - integer::get(b); // read before allocating
        Rooted garbage(ints({ 1, 2, 3 }));
        block::rs_append(*garbage, int_cell(4));
        return order;
    });
    EXPECT_EQ(numbers_of(*block), sorted_copy(before)) << "allocating functions still sort";

    Rooted growing(random_block(generator, 40));
    sort_ordering(*growing, false, [&](Cell const&, Cell const&) {
        block::rs_append(*growing, int_cell(-1));
        return 1;
    });
    EXPECT_GT(block::rs_length_q(*growing), 40u) << "a changed length is left as the function made it";

    Rooted clearing(random_block(generator, 40));
    sort_ordering(*clearing, true, [&](Cell const&, Cell const&) {
        block::rs_set_tail_at(*clearing, 0);
        return -1;
    });
    EXPECT_EQ(block::rs_length_q(*clearing), 0u);

    Rooted rewriting(ints({ 5, 4, 3, 2, 1 }));
    sort_ordering(*rewriting, false, [&](Cell const& a, Cell const& b) {
        std::int32_t const order = integer::get(a) - integer::get(b);
        block::rs_head(*rewriting)[0] = int_cell(99);
        return order;
    });
    EXPECT_EQ(whole(*rewriting), "[1 2 3 4 5]") << "same node and length: the sorted copy is written back";
}

// A function! comparator goes through the same sort; with a stand-in evaluator that cannot call functions
// the first comparison raises not-done, and the block is left as it was. (Scripts test the calls themselves.)
TEST_F(BlockTest, SortWithFunctionComparatorLeavesTheBlockOnError)
{
    struct WithoutEvaluator {
        decltype(services.call_function) saved = services.call_function;
        WithoutEvaluator()
        {
            services.call_function
                = [](Cell const&, NodeId, Cell const&, std::uint32_t) { fire_error(err::internal::not_done); };
        }
        ~WithoutEvaluator() { services.call_function = saved; }
    } const without_evaluator;
    Rooted block(ints({ 3, 1, 2 }));
    Cell const function = cell::make(type_ids::function, no_node, 0, 0);
    EXPECT_EQ(raised_by([&] { block::sort(*block, { .compare = &function }); }), err::internal::not_done);
    EXPECT_EQ(whole(*block), "[3 1 2]");
    Rooted one(ints({ 3 }));
    EXPECT_EQ(block::sort(*one, { .compare = &function }), *one) << "a single record needs no comparison";
}

// The function is called with b then a: an answer that orders them (logic! true, a positive number, a value
// of another type) places a after b, any other (logic! false, zero, a negative number, NaN, none!) keeps a
// first. Two records, sorted stably, show which.
TEST_F(BlockTest, FunctionAnswersMapToOrders)
{
    struct Case {
        Cell answer;
        bool a_after_b;
    };
    Case const cases[] = {
        { logic::make(true), true },
        { logic::make(false), false },
        { int_cell(7), true },
        { int_cell(-7), false },
        { int_cell(0), false },
        { float_::make(0.5), true },
        { float_::make(-0.5), false },
        { float_::make(0.0), false },
        { float_::make(std::numeric_limits<double>::quiet_NaN()), false },
        { none_value, false },
        { unset_value, true },
    };
    for (Case const& c : cases) {
        Rooted block(ints({ 1, 2 }));
        Rooted answer(c.answer);
        sort_answering(*block, { .stable = true }, [&](Cell const&, Cell const&) { return *answer; });
        EXPECT_EQ(whole(*block), c.a_after_b ? "[2 1]" : "[1 2]") << "answer type " << int { cell::type_of(c.answer) };
    }
}
