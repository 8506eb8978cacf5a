// The frame-stack walks behind error traces and `collect-calls`.

#include "datatypes/error_trace.h"

#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/integer.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "runtime/roots.h"

namespace xol::stack {

namespace {

// A frame without a symbol (0) names nothing either.
bool is_internal(CallFrame const& frame)
{
    return frame.symbol == 0 || frame.symbol == state.body_symbol || frame.symbol == state.anonymous_symbol;
}

// Every named frame is listed above level 1. At level 1 only frames whose word holds a function!
// are, so a word with no value is left out.
bool is_listed(CallFrame const& frame, std::int32_t level)
{
    if (is_internal(frame)) return false;
    if (level > 1) return true;
    Cell const* value = frame_word_value(frame);
    return value && cell::type_of(*value) == type_ids::function;
}

// A trace reaches no higher than the frames that are still active: the records above the top may name
// contexts the collector has since reclaimed.
std::uint32_t active_end(std::uint32_t end)
{
    // The number of live frames is the distance between the top and bottom frame pointers; `end`
    // is clamped to it.
    auto const active = static_cast<std::uint32_t>(state.frame_top - state.frame_bottom);
    return end < active ? end : active;
}

// Where a trace starts: at the newest floor frame below `end` (the do of the user's code), else at the bottom.
std::uint32_t trace_start(std::uint32_t end)
{
    // Scans downward from end - 1 and returns the floor frame's own index, so the floor frame
    // itself opens the trace.
    for (std::uint32_t i = end; i > 0; --i)
        if (state.frame_bottom[i - 1].header & CallFrame::trace_floor_flag) return i - 1;
    return 0;
}

Cell frame_word(CallFrame const& frame)
{
    // The word starts unresolved and is bound to a slot only when its context has the symbol.
    Cell word = cell::make(type_ids::word, frame.word_context, frame.symbol, word::unresolved);
    if (frame.word_context != no_node) {
        std::int32_t const slot = context::find_word(frame.word_context, frame.symbol, true);
        if (slot >= 0) word.word3 = static_cast<std::uint32_t>(slot);
    }
    return word;
}

}

Cell const* frame_word_value(CallFrame const& frame)
{
    if (frame.symbol == 0) return nullptr;
    NodeId context = frame.word_context;
    // A frame with no context, with a context held on the stack, or with a context without values
    // looks its word up in the global context.
    if (context == no_node || context::is_on_stack(context) || !context::has_values(context))
        context = context::global();
    std::int32_t const slot = context::find_word(context, frame.symbol, true);
    if (slot < 0) return nullptr;
    return context::value_cell(context, static_cast<std::uint32_t>(slot));
}

void trace_words(std::int32_t level, Cell const& given_block, std::uint32_t end)
{
    Rooted block(given_block);
    // Frames are visited oldest first, from the trace start up to the clamped end.
    for (std::uint32_t i = trace_start(active_end(end)); i < active_end(end); ++i) {
        CallFrame const& frame = state.frame_bottom[i];
        if (!is_listed(frame, level)) continue;
        // The word stays rooted across the append, which may allocate.
        Rooted word(frame_word(frame));
        block::rs_append(*block, *word);
    }
}

std::int32_t trace_text(std::int32_t level, std::uint32_t end, Cell& string, std::int32_t limit)
{
    for (std::uint32_t i = trace_start(active_end(end)); i < active_end(end); ++i) {
        CallFrame const& frame = state.frame_bottom[i];
        if (!is_listed(frame, level)) continue;
        Rooted word(frame_word(frame));
        // The budget passes through each form and append, and each word is followed by one space;
        // what is left of `limit` is returned.
        limit = word::form(*word, string, nullptr, limit);
        limit = string::append_ascii(string, " ", limit);
    }
    return limit;
}

void collect_calls(Cell const& given_block)
{
    Rooted block(given_block);
    if (!has_frames()) return;
    // Walks newest to oldest and stops before frame 0 or at the first floor frame, which is left
    // out. Each listed frame adds a word followed by the index of its saved base.
    for (std::uint32_t i = static_cast<std::uint32_t>(state.frame_top - state.frame_bottom) - 1; i >= 1; --i) {
        CallFrame const frame = state.frame_bottom[i];
        if (frame.header & CallFrame::trace_floor_flag) break;
        if (is_internal(frame)) continue;
        // get_or_add adds the symbol to the chosen context when it is absent there.
        NodeId const context = frame.function_context != no_node ? frame.function_context : context::global();
        Rooted word(context::get_or_add(context, frame.symbol));
        block::rs_append(*block, *word);
        Rooted base(integer::make(static_cast<std::int32_t>(stack::index_of(frame.saved_base))));
        block::rs_append(*block, *base);
    }
}

}
