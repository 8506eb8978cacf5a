// Events handed to the language: system/view/awake called with a back-end event.

#include "datatypes/context.h"
#include "datatypes/function.h"
#include "datatypes/none.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "interpreter/calls.h"
#include "interpreter/trace.h"
#include "runtime/roots.h"
#include "runtime/stack.h"
#include "view/event.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"

namespace xol::tui {

namespace {

// Events are the GUI's own doing: tracing stays off while awake runs, and comes back as it was.
class TracingOff {
public:
    TracingOff()
        : m_on(trace::state.on)
    {
        trace::state.on = false;
    }
    ~TracingOff() { trace::state.on = m_on; }
    TracingOff(TracingOff const&) = delete;
    TracingOff& operator=(TracingOff const&) = delete;

private:
    bool m_on;
};

bool is_done(Cell const& result)
{
    return cell::type_of(result) == type_ids::word && symbol::resolve(word::symbol_of(result)) == symbol_of(Name::done);
}

}

bool send_event(std::int32_t type, EventRecord const& record, std::uint32_t flags)
{
    Widget const* widget = find_widget(record.target);
    if (!widget || cell::type_of(widget->face) != type_ids::object) return false;
    Rooted face(widget->face);
    Rooted awake(view_member(Name::awake));
    if (cell::type_of(*awake) != type_ids::function) return false;
    Rooted made(event::make_record(*face, record.x, record.y, record.value));
    Rooted name(word::make(symbol_of(Name::awake)));

    TracingOff const tracing_off;
    stack::StackMark const saved = stack::mark();
    // A cell of its own below the frames: what awake returns lands above it, never at the stack's bottom.
    stack::push(none_value);
    // A throw (a halt among them) that leaves awake while a loop runs stops here: the loop ends after its
    // frame. With no loop running it goes on to whatever catches it.
    CallFrame* const catcher = state.running_loops > 0 ? stack::push_catch_frame(*name, -1) : nullptr;
    Cell result = none_value;
    try {
        stack::push_call_frame(*name, function::context_of(*awake));
        stack::push(event::make_backend(type, *made, flags));
        interp::call_function(*awake, context::global(), *name, 0);
        stack::pop_frame_keep_restore();
        result = *stack::top();
    } catch (Unwind const& unwind) {
        if (!catcher || unwind.code != UnwindCode::Throw || stack::state.frame_top != catcher + 1) throw;
        stack::land(catcher);
        stack::clear_throw_mark();
        state.thrown = true;
    }
    stack::return_to(saved);
    return is_done(result);
}

}
