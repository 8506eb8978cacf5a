// Words of faces, and calls into the looks.

#include "view/terminal/face_words.h"

#include <array>

#include "datatypes/context.h"
#include "datatypes/function.h"
#include "datatypes/none.h"
#include "datatypes/object.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "interpreter/calls.h"
#include "runtime/roots.h"
#include "runtime/stack.h"

namespace xol::tui {

namespace {

// The spellings follow FaceWord's order, so an enumerator's value indexes both this array and
// symbols. Each entry is spelled as scripts write it, for example "enabled?" for enabled_q and
// "TUI-helpers" for tui_helpers.
constexpr std::array<std::string_view, static_cast<std::size_t>(FaceWord::count)> spellings = {
    "type",
    "offset",
    "size",
    "text",
    "image",
    "color",
    "menu",
    "data",
    "enabled?",
    "visible?",
    "selected",
    "flags",
    "options",
    "parent",
    "pane",
    "state",
    "rate",
    "edge",
    "para",
    "font",
    "actors",
    "extra",
    "draw",
    "align",
    "v-align",
    "wrap?",
    "left",
    "center",
    "right",
    "top",
    "middle",
    "bottom",
    "hint",
    "caret",
    "border-corners",
    "border-color",
    "round",
    "window",
    "field",
    "button",
    "base",
    "progress",
    "group-box",
    "check",
    "radio",
    "text-list",
    "rich-text",
    "screen",
    "auto-sync?",
    "TUI-helpers",
    "check-color-support",
    "make-progress-ui",
    "make-text-list-ui",
    "make-checkbox-ui",
    "make-radio-ui",
    "version",
    "build",
    "product",
    "remove",
    "take",
    "clear",
    "move",
    "all-over",
    "focusable",
    "tri-state",
    "scrollable",
    "password",
    "no-sync",
    "fullscreen",
    "popup",
    "modal",
    "resize",
    "no-buttons",
    "no-max",
    "no-min",
    "no-title",
    "no-border",
};
// Filled once by make_face_words. symbol_of, is_word, facet and helper all depend on it having run
// first.
std::array<SymbolId, static_cast<std::size_t>(FaceWord::count)> symbols {};

}

void make_face_words()
{
    for (std::size_t i = 0; i < spellings.size(); ++i) symbols[i] = symbol::resolve(symbol::make(spellings[i]));
}

SymbolId symbol_of(FaceWord name)
{
    return symbols[static_cast<std::size_t>(name)];
}

bool is_word(Cell const& value, FaceWord name)
{
    // Both sides are canonical symbols, which makes the match case-blind. is_any_word lets
    // set-words, get-words and the other word kinds match as well.
    return word::is_any_word(cell::type_of(value)) && symbol::resolve(word::symbol_of(value)) == symbol_of(name);
}

Cell* facet_cell(Cell const& object, FaceWord name)
{
    if (cell::type_of(object) != type_ids::object) return nullptr;
    NodeId const context = object::context_of(object);
    std::int32_t const slot = context::find_word(context, symbol_of(name), true);
    // A negative slot means the object has no such facet, and the caller gets null.
    return slot < 0 ? nullptr : context::values_at(context, static_cast<std::uint32_t>(slot));
}

Cell facet(Cell const& object, FaceWord name)
{
    Cell const* found = facet_cell(object, name);
    return found ? *found : none_value;
}

void set_facet(Cell const& object, FaceWord name, Cell const& value)
{
    // Checking first means a missing facet neither makes a word nor reaches set_notify.
    if (!facet_cell(object, name)) return;
    // Value and object are rooted because the notification may run script code that allocates.
    Rooted kept(value);
    Rooted target(object);
    NodeId const context = object::context_of(*target);
    // The word is bound to the object's own context at the facet's symbol. set_notify then sets it
    // the way a script's set-word does, so the object's change handling runs.
    Cell word = cell::make(type_ids::word, context, symbol_of(name), word::unresolved);
    word::set_notify(word, *kept, context, true);
}

Cell call_function(Cell const& function, std::initializer_list<Cell> arguments)
{
    if (cell::type_of(function) != type_ids::function) return none_value;
    // Nothing allocates until the arguments stand on the stack, where the collector sees them.
    Rooted callee(function);
    Rooted name(word::make(symbol_of(FaceWord::tui_helpers)));
    // The mark records the stack's height so that return_to can cut everything pushed for the call
    // away afterwards.
    stack::StackMark const saved = stack::mark();
    stack::push(none_value);
    stack::push_call_frame(*name, function::context_of(*callee));
    for (Cell const& value : arguments) stack::push(value);
    interp::call_function(*callee, context::global(), *name, 0);
    stack::pop_frame_keep_restore();
    // The result is copied off the top before return_to drops the stack back to the mark.
    Cell const result = *stack::top();
    stack::return_to(saved);
    return result;
}

Cell helper(FaceWord member)
{
    // The global context is wrapped as an object, as view_member does. The answer is none when
    // TUI-helpers is missing, is no object, or lacks the member.
    Cell const global = cell::make(type_ids::object, context::global(), 0, no_node);
    return facet(facet(global, FaceWord::tui_helpers), member);
}

}
