// The words the widgets read from faces, their sub-objects and system/view, made once at start-up, and the
// few ways the widgets reach the language: reading and setting a facet, calling a function of the looks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/cell.h"
#include "view/terminal/widgets.h"

namespace xol::tui {

enum class FaceWord : std::uint8_t {
    // Facets, in the face's order.
    type,
    offset,
    size,
    text,
    image,
    color,
    menu,
    data,
    enabled_q,
    visible_q,
    selected,
    flags,
    options,
    parent,
    pane,
    face_state,
    rate,
    edge,
    para,
    font,
    actors,
    extra,
    draw,
    // The para's and its words.
    align,
    v_align,
    wrap_q,
    left,
    center,
    right,
    top,
    middle,
    bottom,
    // Options.
    hint,
    caret,
    border_corners,
    border_color,
    round,
    // Kinds.
    window,
    field,
    button,
    base,
    progress,
    group_box,
    check,
    radio,
    text_list,
    rich_text,
    screen,
    // The looks and the engine.
    auto_sync_q,
    tui_helpers,
    check_color_support,
    make_progress_ui,
    make_text_list_ui,
    make_checkbox_ui,
    make_radio_ui,
    version,
    build,
    product,
    // Actions on a facet's series.
    remove,
    take,
    clear,
    move,
    // Face flags.
    all_over,
    focusable,
    tri_state,
    scrollable,
    password,
    no_sync,
    fullscreen,
    popup,
    modal,
    resize,
    no_buttons,
    no_max,
    no_min,
    no_title,
    no_border,
    count,
};

void make_face_words();
SymbolId symbol_of(FaceWord); // the canonical symbol
// Whether the value is a word of any kind spelling the name (case-blind).
bool is_word(Cell const& value, FaceWord);

// The object's field, or none when the value is no object or has no such field.
Cell facet(Cell const& object, FaceWord);
Cell* facet_cell(Cell const& object, FaceWord);
// Sets the field as a script's set would: the object's on-change* hears of it. Nothing for a missing field.
// May allocate, may raise.
void set_facet(Cell const& object, FaceWord, Cell const& value);

// Calls the function with the arguments and answers its result; none for a value that is no function.
// May allocate, may raise.
Cell call_function(Cell const& function, std::initializer_list<Cell> arguments);
// A member of the global TUI-helpers, or none.
Cell helper(FaceWord member);

}
