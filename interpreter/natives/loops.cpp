// The loop natives: while, until, loop, repeat, forever, foreach, forall and remove-each.
//
// Each loop runs in one loop frame named <body>, whose base cell is the loop's result. break and continue
// reach a loop as an Unwind after the unwinder has cut both stacks back to the nearest loop frame (the
// frame is the top one, the arguments base its own, the break value or unset! in its base cell): any such
// unwind that reaches a loop's catch is its own, since every inner loop catches those aimed at it. The
// argument cells lie below the frame and the value stack never moves, so their addresses stay good.

#include "interpreter/natives/loops.h"

#include <cstdint>

#include "datatypes/block.h"
#include "datatypes/error.h"
#include "datatypes/integer.h"
#include "datatypes/logic.h"
#include "datatypes/none.h"
#include "datatypes/registry.h"
#include "datatypes/runtime_words.h"
#include "datatypes/series.h"
#include "datatypes/unset.h"
#include "datatypes/word.h"
#include "interpreter/analysed_body.h"
#include "interpreter/evaluator.h"
#include "interpreter/natives/entries.h"
#include "interpreter/natives/natives.h"
#include "runtime/assert.h"
#include "runtime/errors.h"
#include "runtime/stack.h"
#include "runtime/type_families.h"

namespace xol::natives {

namespace {

// Pending: a return or exit made in the body is on its way out past the loop, the stacks already cut
// beyond its frame; the loop returns at once and touches nothing.
enum class Ending { Done, Continued, Broken, Pending };

constexpr bool ended(Ending ending)
{
    return ending == Ending::Broken || ending == Ending::Pending;
}

// The frame a loop runs in, with its result cell (unset! until a body gives a value).
class LoopFrame {
public:
    LoopFrame()
        : m_frame(stack::push_loop_frame(words::word_of(words::Word::body)))
    {
        unset::push();
    }

    // Runs one step of the loop (its body, and the routines that must hear break and continue with it):
    // break and continue end it here, the stacks back at the frame with its result cell kept.
    template <typename Step> Ending run(Step&& step)
    {
        try {
            step();
            if (stack::has_pending()) {
                UnwindCode const code = stack::state.pending;
                if (code != UnwindCode::Break && code != UnwindCode::Continue) return Ending::Pending;
                stack::clear_pending();
                XOL_ASSERT(stack::top_frame() == m_frame, "break or continue landed past its loop");
                stack::land(m_frame);
                stack::keep_first();
                return code == UnwindCode::Break ? Ending::Broken : Ending::Continued;
            }
            stack::keep_first(); // only the result cell stays: the stack must not grow with the iterations
            return Ending::Done;
        } catch (Unwind const& unwind) {
            if (unwind.code != UnwindCode::Break && unwind.code != UnwindCode::Continue) throw;
            XOL_ASSERT(stack::top_frame() == m_frame, "break or continue landed past its loop");
            stack::land(m_frame);
            stack::keep_first();
            return unwind.code == UnwindCode::Break ? Ending::Broken : Ending::Continued;
        }
    }

    Cell& result() { return *stack::state.base; }

    // The frame's result becomes the native's (nothing to do when a transfer is on its way past the loop).
    void finish()
    {
        if (stack::has_pending()) return;
        stack::pop_frame_return();
        stack::keep_first();
    }

private:
    CallFrame* m_frame;
};

// The count of loop and repeat as an integer: a float! count truncates toward zero.
std::int32_t checked_count(Cell& count)
{
    count_to_integer(count);
    if (cell::type_of(count) != type_ids::integer) fire_error(err::script::invalid_arg, &count);
    return integer::get(count);
}

// The number of words a word argument names: 0 for a single word, n for a block of n words (script
// invalid-arg for an empty block or a value that is neither). A single word cannot walk a map!.
std::int32_t words_of(Cell const& words, Cell const& series)
{
    TypeId const type = cell::type_of(words);
    if (type == type_ids::block) {
        std::uint32_t const length = block::rs_length_q(words);
        if (length < 1) fire_error(err::script::invalid_arg, &words);
        return static_cast<std::int32_t>(length);
    }
    if (!word::is_bindable(type) || type == type_ids::refinement) fire_error(err::script::invalid_arg, &words);
    if (cell::type_of(series) == type_ids::map) fire_error(err::script::invalid_arg, &words);
    return 0;
}

// One foreach or remove-each step: a single word or a block of `count` words.
bool take_values(std::int32_t count)
{
    return count == 0 ? foreach_next() : foreach_next_block(count);
}

// What loop and forever do between two iterations of a body run many at once: nothing.
bool nothing_between(void*)
{
    return true;
}

// repeat's step between two iterations: the counter stepped, the word set to it.
struct RepeatStep {
    Cell* word;
    Cell* counter;
};
bool next_count(void* data)
{
    auto const& step = *static_cast<RepeatStep*>(data);
    ++step.counter->word2; // unsigned: as the native steps it
    word::set(*step.word, *step.counter);
    return true;
}

// foreach's: the next values taken, for as many words as *data says.
bool next_values(void* data)
{
    return take_values(*static_cast<std::int32_t*>(data));
}

// The types forall walks.
bool is_forall_series(TypeId type)
{
    return type_ids::is_series(type);
}

// One step of a loop whose native steps it by `between` (false where the loop ends there): the body run once
// while it may be analysed, else as many iterations as its program takes at once.
void run_iterations(interp::AnalysedBody& analysed, Cell const& body, bool (*between)(void*), void* data)
{
    if (analysed.analysable()) {
        analysed.run(body);
        return;
    }
    std::int32_t begun = 0;
    interp::eval_loop_body_times(body, INT32_MAX, between, data, begun);
}

// while's condition, run as the native runs it: before the first iteration, and between two iterations of a
// body run many at once. `going` says whether the body runs again; `ending` how the condition's run ended (a
// break or continue in it is an error the native raises, a transfer on its way out ends the loop).
struct WhileTest {
    // Not an aggregate: the analysed condition's arrays are left unset until it is read.
    WhileTest(LoopFrame& loop_, Cell const& condition_)
        : loop(loop_)
        , condition(condition_)
    {
    }

    LoopFrame& loop;
    Cell const& condition;
    interp::AnalysedBody analysed;
    Ending ending = Ending::Done;
    bool going = false;

    void run()
    {
        ending = loop.run([&] { analysed.run(condition); });
        going = ending == Ending::Done && logic::result_true_q();
    }
};
bool test_again(void* data)
{
    auto& test = *static_cast<WhileTest*>(data);
    test.run();
    return test.going;
}

// forall's step between two iterations of a body run many at once: the word's series one further, *data
// whether that reached its tail.
bool forall_next(void* data)
{
    bool& at_tail = *static_cast<bool*>(data);
    at_tail = forall_tail_q(true);
    return !at_tail;
}

// remove-each's step between two iterations of a body run many at once: the item the body answered for
// removed where its value is true, and the next values taken (`more` whether there were any).
struct RemoveEachStep {
    std::int32_t count;
    bool more = false;
};
bool remove_and_take(void* data)
{
    auto& step = *static_cast<RemoveEachStep*>(data);
    remove_each_step(step.count == 0 ? 1 : step.count);
    step.more = take_values(step.count);
    return step.more;
}

// until's test between two iterations of a body run many at once: the body's value, in the base, false.
bool body_false(void*)
{
    return !logic::result_true_q();
}

}

void while_(std::int32_t const*)
{
    Cell const* const condition = argument(0);
    Cell const* const body = argument(1);
    LoopFrame loop;
    WhileTest test { loop, *condition };
    interp::AnalysedBody analysed;
    test.run();
    while (test.going) {
        Ending const ending = loop.run([&] { run_iterations(analysed, *body, test_again, &test); });
        if (ended(ending)) break;
        // Unless the condition's test after the last iteration ended the loop, it is made here.
        if (test.going) test.run();
    }
    if (test.ending == Ending::Pending) return;
    if (test.ending != Ending::Done) fire_error(err::throw_::while_cond);
    if (stack::has_pending()) return;
    loop.result() = unset_value;
    loop.finish();
}

void until(std::int32_t const*)
{
    Cell const* const body = argument(0);
    LoopFrame loop;
    interp::AnalysedBody analysed;
    for (;;) {
        Ending const ending = loop.run([&] { run_iterations(analysed, *body, body_false, nullptr); });
        if (ended(ending)) break;
        if (ending == Ending::Continued) continue; // the body again, untested
        if (logic::result_true_q()) break;
    }
    loop.finish();
}

void loop(std::int32_t const*)
{
    Cell const* const body = argument(1);
    std::int32_t const count = checked_count(*argument(0));
    if (count < 1) {
        stack::set_only_result(none_value);
        return;
    }
    LoopFrame loop;
    interp::AnalysedBody analysed;
    for (std::int32_t done = 0; done < count;) {
        std::int32_t begun = 1;
        Ending const ending = loop.run([&] {
            if (analysed.analysable())
                analysed.run_times(*body, count - done, {}, begun);
            else
                interp::eval_loop_body_times(*body, count - done, nothing_between, nullptr, begun);
        });
        if (ended(ending)) break;
        done += begun;
    }
    loop.finish();
}

// The counter is the count's own argument cell: the body may set the word to anything without changing
// the next value or the number of iterations.
void repeat(std::int32_t const*)
{
    Cell* const word = argument(0);
    Cell* const counter = argument(1);
    Cell const* const body = argument(2);
    std::int32_t const count = checked_count(*counter);
    if (count < 1) {
        stack::set_only_result(none_value);
        return;
    }
    integer::make_at(*counter, 1);
    LoopFrame loop;
    interp::AnalysedBody analysed;
    for (std::int32_t done = 0; done < count;) {
        std::int32_t begun = 1;
        Ending const ending = loop.run([&] {
            word::set(*word, *counter);
            if (!analysed.analysable()) {
                RepeatStep step { word, counter };
                interp::eval_loop_body_times(*body, count - done, next_count, &step, begun);
                return;
            }
            // The analysed body steps the counter and writes the word itself while it runs.
            interp::AnalysedBody::Next next;
            next.word_slot = interp::AnalysedBody::direct_slot(*word);
            next.counter = counter;
            analysed.run_times(*body, count - done, next, begun);
        });
        if (ended(ending)) break;
        done += begun;
        ++counter->word2; // unsigned: the step past the last count wraps harmlessly
    }
    loop.finish();
}

void forever(std::int32_t const*)
{
    Cell const* const body = argument(0);
    LoopFrame loop;
    interp::AnalysedBody analysed;
    while (!ended(loop.run([&] { run_iterations(analysed, *body, nothing_between, nullptr); }))) { }
    loop.finish();
}

void foreach (std::int32_t const*)
{
    Cell const* const body = argument(2);
    std::int32_t const count = words_of(*argument(0), *argument(1));
    Cell* const cursor = stack::push(*argument(1));
    Cell const* const loop_word = stack::push(*argument(0));
    LoopFrame loop;
    interp::AnalysedBody analysed;
    for (;;) {
        bool took = false;
        Ending const ending = loop.run([&] {
            took = take_values(count);
            if (!took) return;
            if (!analysed.analysable()) {
                std::int32_t words = count;
                std::int32_t begun = 0;
                interp::eval_loop_body_times(*body, INT32_MAX, next_values, &words, begun);
                return;
            }
            if (count != 0 || !series::is_cell_series(cell::type_of(*cursor))) {
                analysed.run(*body);
                return;
            }
            // The analysed body takes the next values of a block itself while it runs.
            interp::AnalysedBody::Next next;
            next.word_slot = interp::AnalysedBody::direct_slot(*loop_word);
            next.cursor = cursor;
            std::int32_t begun = 0;
            analysed.run_times(*body, INT32_MAX, next, begun);
        });
        if (ended(ending) || (ending == Ending::Done && !took)) break;
    }
    loop.finish();
}

void forall(std::int32_t const*)
{
    Cell const* const word = argument(0);
    Cell const* const body = argument(1);
    if (!word::is_bindable(cell::type_of(*word)) || cell::type_of(*word) == type_ids::refinement)
        fire_error(err::script::invalid_arg, word);
    Cell const* const series = word::get(*word); // the saved series
    if (!is_forall_series(cell::type_of(*series))) {
        Cell const caller = stack::caller_word();
        Cell const type = datatype::make(cell::type_of(*series));
        Cell const argument_word = error::function_arg_word(0);
        fire_error(err::script::expect_arg, &caller, &type, &argument_word);
    }
    stack::push(*word);
    LoopFrame loop;
    interp::AnalysedBody analysed;
    bool at_tail = forall_tail_q(false);
    while (!at_tail) {
        Ending const ending = loop.run([&] { run_iterations(analysed, *body, forall_next, &at_tail); });
        if (ended(ending)) {
            loop.finish(); // the word stays where the break left it
            return;
        }
        // Unless the step after the last iteration reached the tail, it is taken here.
        if (!at_tail) at_tail = forall_tail_q(true);
    }
    if (stack::has_pending()) return;
    loop.run([] { forall_end(); });
    loop.finish();
}

void remove_each(std::int32_t const*)
{
    Cell const* const body = argument(2);
    std::int32_t const count = words_of(*argument(0), *argument(1));
    integer::push(count);
    stack::push(*argument(1)); // the cursor
    stack::push(*argument(0));
    Cell const* const series = argument(1);
    LoopFrame loop;
    interp::AnalysedBody analysed;
    RemoveEachStep step { count };
    for (;;) {
        // An item whose body ends by continue or break is kept: the removal runs only after a whole body.
        Ending const ending = loop.run([&] {
            step.more = take_values(count);
            if (!step.more) return;
            run_iterations(analysed, *body, remove_and_take, &step);
            // The last iteration's removal, unless the step after it was taken and found no more values.
            if (stack::has_pending() || !step.more) return;
            remove_each_step(count == 0 ? 1 : count);
        });
        if (ended(ending) || (ending == Ending::Done && !step.more)) break;
    }
    if (stack::has_pending()) return;
    loop.result() = *series;
    loop.finish();
}

}
