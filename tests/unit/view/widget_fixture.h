// Faces built in Xol from a prototype of the face's 25 facets (without change handlers), shown as widgets
// made by make_view, drawn into the screen buffer, and read back as text and attributes.
#pragma once

#include <string>
#include <string_view>

#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/integer.h"
#include "loop_fixture.h"
#include "runtime/extres.h"
#include "screen_fixture.h"
#include "view/terminal/face_words.h"
#include "view/terminal/renderer.h"
#include "view/terminal/widget_kinds.h"

namespace xol::tui::testing {

// A character per cell for its attributes: "r" reverse, "d" dim, "*" password, "." none of them.
inline std::string attribute_row(ScreenBuffer const& screen, std::int32_t row)
{
    std::string text;
    for (ScreenCell const& cell : screen.row(row)) {
        if (cell.attributes & attribute::reverse)
            text += 'r';
        else if (cell.attributes & attribute::dim)
            text += 'd';
        else if (cell.attributes & attribute::password)
            text += '*';
        else
            text += '.';
    }
    return text;
}

struct WidgetTest : LoopTest {
    void SetUp() override
    {
        LoopTest::SetUp();
        run(R"(
            face: func [spec] [make object! append copy [
                type: 'base offset: 0x0 size: 10x1 text: none image: none color: none menu: none data: none
                enabled?: true visible?: true selected: none flags: none options: none parent: none pane: none
                state: none rate: none edge: none para: none font: none actors: none extra: none draw: none
            ] spec]
            log: copy []
            system/view: make object! [
                screens: none platform: _tui-platform auto-sync?: true
                awake: func [e] [append log rejoin [e/type " " either integer? e/picked [e/picked][""]] none]
            ]
        )");
    }

    void TearDown() override
    {
        // Every pixel store goes back before the runtime's memory does: nothing is left to reach one.
        state.widgets.clear();
        state.windows.clear();
        state.timers.clear();
        run("win: pic: none");
        gc::collect();
        extres::sweep();
        LoopTest::TearDown();
    }

    // A widget for the face and for each face of its pane, which get the face as parent; each face's
    // state names its widget, as show leaves it.
    static WidgetId show(Cell const& given, WidgetId parent)
    {
        Rooted face(given);
        WidgetId const id = make_view(*face, parent);
        Rooted face_state(cell::make(type_ids::none));
        block::make_at(*face_state, 4);
        handle::make_in(*face_state, id, handle::Kind::Window);
        block::rs_append(*face_state, integer::make(0));
        set_field_quietly(*face, Name::face_state, *face_state);
        Rooted pane(field_of(*face, Name::pane));
        if (cell::type_of(*pane) == type_ids::block) {
            for (std::uint32_t i = 0; i < block::rs_length_q(*pane); ++i) {
                Rooted child(block::rs_head(*pane)[i]);
                set_parent(*child, *face);
                show(*child, id);
            }
        }
        return id;
    }

    static void set_parent(Cell const& child, Cell const& parent)
    {
        if (Cell* slot = facet_cell(child, FaceWord::parent)) *slot = parent;
    }

    // A window of the size holding the faces the Xol expression makes, shown; answers the window.
    static WidgetId window(std::string_view size, std::string_view pane)
    {
        run("win: face [type: 'window size: " + std::string(size) + " pane: reduce [" + std::string(pane) + "]]");
        Rooted win(global("win"));
        WidgetId const id = show(*win, no_widget);
        show_window(id);
        return id;
    }

    // The window drawn into a screen buffer of its size, as a frame draws it.
    static void render(WidgetId window, std::int32_t width, std::int32_t height)
    {
        state.screen.resize(width, height);
        state.caret_column = state.caret_row = -1;
        draw_tree(window, 0, 0);
    }
    static void draw_tree(WidgetId id, float x, float y)
    {
        Widget const* widget = find_widget(id);
        if (!widget || (widget->flags & widget_flag::hidden)) return;
        if (DrawOperation const draw = widget->draw)
            draw(id, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        for (WidgetId child : children_of(id))
            if (Widget const* each = find_widget(child)) draw_tree(child, x + each->left, y + each->top);
    }

    static WidgetId widget_named(std::string_view name) { return widget_of_face(global(name)); }
    static std::string text_of(std::string_view expression)
    {
        run("text: form " + std::string(expression));
        return string::to_utf8(global("text"));
    }
};

}
