// The conditional natives: if, unless, either, any and all.
//
// if, unless, any and all test leniently (an unset! value is true, so a condition that printed something
// still chooses); either tests strictly (an unset! condition raises script no-return).

#include "datatypes/logic.h"
#include "datatypes/none.h"
#include "datatypes/series.h"
#include "interpreter/evaluator.h"
#include "interpreter/natives/entries.h"
#include "interpreter/natives/natives.h"
#include "interpreter/natives/stepped_block.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/stack.h"

namespace xol::natives {

namespace {

// if and unless: the block runs when the condition's truth is `wanted`, else the result is none!.
void run_if(bool wanted)
{
    if (logic::true_q(*argument(0)) != wanted) {
        stack::set_only_result(none_value);
        return;
    }
    interp::eval_branch_deferred(*argument(1));
}

// Counts the walk of a condition block without the frames its expressions once had towards the frame
// limit, however the walk ends.
class FramelessWalk {
public:
    FramelessWalk() { stack::enter_frameless(); }
    ~FramelessWalk() { stack::leave_frameless(); }
    FramelessWalk(FramelessWalk const&) = delete;
    FramelessWalk& operator=(FramelessWalk const&) = delete;
};

// any and all: the block's expressions one by one, each value landing in the result cell, until one's
// truth is `stop_when`; that value answers for any, none! for all. At the end: none! for any (and for an
// empty block), the last value for all. With tracing off each expression runs in the native's own frame,
// its value stored straight into the base: the frame each would otherwise get is internal, so no error
// report, trace or `stack` walk can tell; the walk counts as one frame towards the limit instead. A break,
// return or exit made in one comes back pending, as it does out of a branch of if.
void walk_conditions(bool stop_when)
{
    Rooted code(*argument(0)); // the result cell takes each value: the walk keeps its own copy of the block
    SteppedBlock const steps(*code);
    stack::set_only_result(none_value);
    if (!trace::state.on && interp::state.specialise && !series::rs_tail_q(*code)) {
        FramelessWalk const counted;
        std::uint32_t position = code->word1;
        while (true) {
            // The expression reads no further than the block's tail as it starts, as a step of do/next does.
            interp::Code const step { *code, node::buffer(code->word2)->cell_count() };
            if (step.at_end(position)) break;
            stack::drop_arguments();
            position = interp::eval_expression_deferred(step, position, interp::as_statement);
            if (stack::has_pending()) return;
            if (logic::true_q(*stack::state.base) == stop_when) {
                if (!stop_when) stack::set_only_result(none_value);
                steps.done(stack::state.base);
                return;
            }
        }
        if (stop_when) stack::set_only_result(none_value);
        steps.done(stack::state.base);
        return;
    }
    while (!series::rs_tail_q(*code)) {
        series::set_index(*code, interp::eval_next_at(*code));
        stack::keep_first();
        if (logic::true_q(*stack::state.base) == stop_when) {
            if (!stop_when) stack::set_only_result(none_value);
            steps.done(stack::state.base);
            return;
        }
    }
    if (stop_when) stack::set_only_result(none_value);
    steps.done(stack::state.base);
}

}

void if_(std::int32_t const*)
{
    run_if(true);
}

void unless(std::int32_t const*)
{
    run_if(false);
}

void either(std::int32_t const*)
{
    Cell const& condition = *argument(0);
    if (cell::type_of(condition) == type_ids::unset) fire_error(err::script::no_return);
    interp::eval_branch_deferred(*argument(logic::true_q(condition) ? 1 : 2));
}

void any(std::int32_t const*)
{
    walk_conditions(true);
}

void all(std::int32_t const*)
{
    walk_conditions(false);
}

}
