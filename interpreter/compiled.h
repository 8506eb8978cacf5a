// Compiled bodies: the body of a function or of a loop, the second time it runs, is read once into a
// program of instructions (literals, locals by slot, words, paths, operators, calls with their arguments,
// assignments, the parens and the literal blocks of if, unless, either, any and all inlined), kept by the
// body's node and run from then on in place of the walk, with tracing off. Each step checks what the walk
// would look at again (what a word holds, the op! an operator word holds, the callee's call shape); where it
// differs, or once the code has changed or a collection has run while a call ran, the walk takes over from
// that very step: see README.md.
#pragma once

#include <cstdint>

#include "runtime/cell.h"

namespace xol::interp::compiled {

// Runs the body of the function whose call frame is the top frame (its arguments and locals pushed, its
// context's values pointed at them) from its program, as the walk of the body in the call frame would
// (eval_body_deferred): the value lands in the frame's base. False, with nothing done, when the body has no
// program yet or cannot have one: the walk runs it. May allocate; a transfer may come back pending.
bool run_body(Cell const& body);

// Runs a loop's body from its program, as the walk runs it without a block frame
// (eval_loop_body_deferred): the value lands in the base. A block of the user's code that a native runs in a
// block frame whose value the frame leaves in the native's base (do, try, switch: eval_block) runs so too,
// the frame counted as the walk without it is. False, with nothing done, where the walk runs it. May
// allocate; a transfer may come back pending.
bool run_loop_body(Cell const& body);

// Runs a loop's body up to `times` times from its program, as that many run_loop_body calls would, made ready
// once: before each iteration after the first, `advance(data)` does what the loop native does between two
// (sets its word; false when there is no more), and `begun` counts it. Where the program no longer stands
// or tracing came on, that iteration is walked and the native goes on with the next. False, with nothing
// done, where the walk runs the body. May allocate; a transfer may come back pending.
bool run_loop_body_times(Cell const& body, std::int32_t times, bool (*advance)(void*), void* data, std::int32_t& begun);

// Roots what running programs keep. Start-up calls it once.
void init();

}
