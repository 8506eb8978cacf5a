// The kinds of widgets: set-up, drawing and event handling by face type.

#include "view/terminal/widget_kinds.h"

#include <algorithm>
#include <array>

#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/hash.h"
#include "datatypes/integer.h"
#include "datatypes/logic.h"
#include "datatypes/map.h"
#include "datatypes/object.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/registry.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/hashtable.h"
#include "runtime/roots.h"
#include "runtime/unicode.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/face_words.h"
#include "view/terminal/renderer.h"
#include "view/terminal/text_drawing.h"

namespace xol::tui {

namespace {

// The depth at which destroy_face_at stops descending. Panes nested deeper than this, or a pane
// that contains its own face again, are left undestroyed instead of recursing without end.
constexpr int deepest_tree = 256;

struct FlagWord {
    FaceWord word;
    std::uint32_t bit;
};
// Maps face flag words to face flag bits. flag_bit searches it in order, and the first word that
// matches gives the bit.
constexpr std::array<FlagWord, 15> flag_words = { {
    { FaceWord::all_over, 0x1 },
    { FaceWord::focusable, 0x2 },
    { FaceWord::tri_state, 0x20000 },
    { FaceWord::scrollable, 0x40000 },
    { FaceWord::password, 0x80000 },
    { FaceWord::no_sync, 0x100000 },
    { FaceWord::fullscreen, 0x200000 },
    { FaceWord::popup, 0x1000000 },
    { FaceWord::modal, 0x2000000 },
    { FaceWord::resize, 0x4000000 },
    { FaceWord::no_buttons, 0x8000000 },
    { FaceWord::no_max, 0x10000000 },
    { FaceWord::no_min, 0x20000000 },
    { FaceWord::no_title, 0x40000000 },
    { FaceWord::no_border, 0x80000000 },
} };

// A value that is not a word gives no bit and is ignored. A word that is not in the table raises
// an invalid-argument error naming the value.
std::uint32_t flag_bit(Cell const& value)
{
    if (!word::is_any_word(cell::type_of(value))) return 0;
    for (FlagWord const& flag : flag_words)
        if (is_word(value, flag.word)) return flag.bit;
    fire_error(err::script::invalid_arg, &value);
}

// The widget flags the face flags give.
std::uint32_t widget_flags(std::uint32_t bits)
{
    // Only four face flags have widget counterparts. The window flags in the table (popup, modal,
    // resize and the others) leave no mark on the widget here.
    std::uint32_t flags = 0;
    if (bits & face_flag::all_over) flags |= widget_flag::all_over;
    if (bits & face_flag::focusable) flags |= widget_flag::focusable;
    if (bits & face_flag::password) flags |= widget_flag::password;
    if (bits & face_flag::fullscreen) flags |= widget_flag::fullscreen;
    return flags;
}

bool is_true(Cell const& value)
{
    // Only a logic true counts. None and values of any other type are false, so a face without
    // visible? or enabled? is made hidden or disabled.
    return cell::type_of(value) == type_ids::logic && value.word1 != 0;
}

// A planar value's two numbers; false for anything else.
bool planar(Cell const& value, float& x, float& y)
{
    // A pair's integers are converted to float, while a point2d's floats are read as they are. On
    // false the outputs are left untouched, so callers keep the values they set beforehand.
    if (cell::type_of(value) == type_ids::pair) {
        x = static_cast<float>(pair::x(value));
        y = static_cast<float>(pair::y(value));
        return true;
    }
    if (cell::type_of(value) == type_ids::point2d) {
        x = point2d::x(value);
        y = point2d::y(value);
        return true;
    }
    return false;
}

SymbolId kind_of_face(Cell const& face)
{
    // A kind of 0 means the type facet is not a word. No kind_is test then matches, and
    // set_up_kind leaves the plain drawing.
    Cell const type = facet(face, FaceWord::type);
    return word::is_any_word(cell::type_of(type)) ? symbol::resolve(word::symbol_of(type)) : 0;
}

bool kind_is(Widget const& widget, FaceWord kind)
{
    return widget.kind == symbol_of(kind);
}

void send(WidgetId id, std::int32_t type, std::int32_t value = 0)
{
    // The event carries only the widget and the value. Its two coordinates are zero.
    send_event(type, EventRecord { id, 0, 0, value }, 0);
}

// ---- Drawing ----

void draw_plain(WidgetId id, std::int32_t x, std::int32_t y)
{
    // With escapes on, SGR sequences in the face's text are interpreted. draw_bare shows them as
    // plain characters.
    draw_face(x, y, id, attribute::escapes);
}

void draw_bare(WidgetId id, std::int32_t x, std::int32_t y)
{
    draw_face(x, y, id, 0);
}

// A focused button is drawn in reverse video.
void draw_button(WidgetId id, std::int32_t x, std::int32_t y)
{
    Widget const* widget = find_widget(id);
    bool const focused = widget && (widget->flags & widget_flag::focused);
    draw_face(x, y, id, attribute::escapes | (focused ? attribute::reverse : 0u));
}

void draw_labelled(WidgetId id, std::int32_t x, std::int32_t y)
{
    Widget const* widget = find_widget(id);
    bool const focused = widget && (widget->flags & widget_flag::focused);
    draw_face(x, y, id, attribute::escapes | attribute::no_face_text | (focused ? attribute::reverse : 0u));
}

void draw_field(WidgetId id, std::int32_t x, std::int32_t y)
{
    Widget* widget = find_widget(id);
    if (!widget) return;
    // A field is forced to exactly one row before it is drawn.
    widget->bottom = widget->top + 1;
    bool const password = (widget->flags & widget_flag::password) != 0;
    draw_face(x, y, id, attribute::escapes | (password ? attribute::password : 0u));
    // The widget is looked up again after drawing instead of reusing the pointer. If it is gone by
    // then, no caret is placed.
    widget = find_widget(id);
    if (widget && (widget->flags & widget_flag::focused)) {
        sync_edit_state(id);
        // The caret goes to the field's drawn column plus the edit state's caret offset, on the
        // field's own row.
        state.caret_column = x + widget->edit.caret_column;
        state.caret_row = y;
    }
}

// The face an options block names after `caret`, when the block has an even length.
Cell caret_face(Cell const& face)
{
    // The options block is read as word/value pairs, so a block of odd length gives none as a
    // whole. Example: [caret f1 size 3] gives f1.
    Cell const options = facet(face, FaceWord::options);
    if (cell::type_of(options) != type_ids::block) return none_value;
    std::uint32_t const length = block::rs_length_q(options);
    if (length % 2 != 0) return none_value;
    for (std::uint32_t i = 0; i + 1 < length; i += 2)
        if (is_word(block::rs_head(options)[i], FaceWord::caret)) return block::rs_head(options)[i + 1];
    return none_value;
}

void draw_base(WidgetId id, std::int32_t x, std::int32_t y)
{
    Widget const* widget = find_widget(id);
    if (!widget) return;
    // A base that places a caret draws nothing itself. It puts the caret at its own origin, and
    // only while the target it names is focused.
    if (!(widget->flags & widget_flag::places_caret)) {
        draw_face(x, y, id, attribute::escapes);
        return;
    }
    Widget const* target = find_widget(widget_of_face(caret_face(widget->face)));
    if (target && (target->flags & widget_flag::focused)) {
        state.caret_column = x;
        state.caret_row = y;
    }
}

// ---- Event handlers ----

bool button_handler(WidgetId id, std::int32_t type, EventRecord const& record)
{
    // Any key marks the button for redraw. Only Space is consumed, turning into a click; other
    // keys return false, and clicks are not handled here.
    if (type != event_type::key) return false;
    mark_changed(id);
    if (record.value != ' ') return false;
    send(id, event_type::click);
    return true;
}

// A check box or radio button changes on Space or a click; a change of focus only redraws it.
bool toggled(WidgetId id, std::int32_t type, EventRecord const& record)
{
    // Focus changes are not consumed, so they still reach other handling.
    if (type == event_type::focus || type == event_type::unfocus) {
        mark_changed(id);
        return false;
    }
    return (type == event_type::key && record.value == ' ') || type == event_type::click;
}

// The widget's refresh, with system/view/auto-sync? off while it runs. May allocate, may raise.
void refresh_widget(WidgetId id)
{
    Widget const* widget = find_widget(id);
    if (!widget || !widget->refresh) return;
    RefreshOperation const refresh = widget->refresh;
    Rooted view(view_member(Name::view));
    Cell* sync = nullptr;
    // The global context as an object, to reach system/view.
    Cell const global = cell::make(type_ids::object, context::global(), 0, no_node);
    Rooted engine(field_of(field_of(global, Name::system), Name::view));
    sync = facet_cell(*engine, FaceWord::auto_sync_q);
    Cell const was = sync ? *sync : none_value;
    // Auto-sync is switched off for the refresh. When the function leaves, Restore puts the old
    // value back through a fresh facet lookup, not the saved pointer. It does so only when the
    // slot existed at the start.
    if (sync) *sync = logic::make(false);
    struct Restore {
        Cell const& engine;
        Cell was;
        bool had;
        ~Restore()
        {
            if (!had) return;
            if (Cell* again = facet_cell(engine, FaceWord::auto_sync_q)) *again = was;
        }
    } const restore { *engine, was, sync != nullptr };
    refresh(id);
}

bool check_handler(WidgetId id, std::int32_t type, EventRecord const& record)
{
    if (!toggled(id, type, record)) return false;
    Widget const* widget = find_widget(id);
    if (!widget) return false;
    Rooted face(widget->face);
    Cell const data = facet(*face, FaceWord::data);
    // None becomes true and a logic value flips. Any other type becomes false, so a check box
    // holding, say, an integer turns off on its first toggle.
    bool const next = cell::type_of(data) == type_ids::none ? true
        : cell::type_of(data) == type_ids::logic            ? data.word1 == 0
                                                            : false;
    set_facet(*face, FaceWord::data, logic::make(next));
    // The look runs on the new data before the redraw is marked and the change event is sent.
    refresh_widget(id);
    mark_changed(id);
    send(id, event_type::change);
    return true;
}

bool radio_handler(WidgetId id, std::int32_t type, EventRecord const& record)
{
    if (!toggled(id, type, record)) return false;
    Widget const* widget = find_widget(id);
    if (!widget) return false;
    Rooted face(widget->face);
    // A radio button is always set to true, so toggling one that is already on still refreshes it
    // and sends change.
    set_facet(*face, FaceWord::data, logic::make(true));
    refresh_widget(id);
    // The other radio buttons of the pane were cleared by the look: their widgets show it.
    WidgetId const parent = find_widget(id) ? find_widget(id)->parent : no_widget;
    for (WidgetId sibling : children_of(parent)) {
        Widget const* other = find_widget(sibling);
        if (sibling != id && other && kind_is(*other, FaceWord::radio)) refresh_widget(sibling);
    }
    mark_changed(id);
    send(id, event_type::change);
    return true;
}

std::int32_t item_count(Cell const& data)
{
    // Blocks and hashes count by their series length and maps by their entry count. Any other data
    // counts as no items.
    switch (cell::type_of(data)) {
    case type_ids::block:
    case type_ids::hash:
        return static_cast<std::int32_t>(block::rs_length_q(data));
    case type_ids::map:
        return static_cast<std::int32_t>(hashtable::count(map::table_of(data)));
    default:
        return 0;
    }
}

std::int32_t visible_rows(Widget const& widget)
{
    float const rows = widget.bottom - widget.top;
    // At least one row, so scrolling always has a page to fill. The cap keeps the float-to-int
    // conversion in range. Example: a height of 0.5 gives 1, and 5.0 gives 5.
    return rows >= 1 ? static_cast<std::int32_t>(std::min(rows, 1e6f)) : 1;
}

bool text_list_handler(WidgetId id, std::int32_t type, EventRecord const& record)
{
    Widget* widget = find_widget(id);
    if (!widget) return false;
    // Its highlight follows the focus both ways.
    if (type == event_type::focus || type == event_type::unfocus) {
        refresh_widget(id);
        mark_changed(id);
        return false;
    }
    Rooted face(widget->face);
    Cell const selected_value = facet(*face, FaceWord::selected);
    // The selection is 1-based, and 0 stands for none. Up stops at 1 and down stops at the item
    // count.
    std::int32_t const old_index
        = cell::type_of(selected_value) == type_ids::integer ? integer::get(selected_value) : 0;
    std::int32_t const count = item_count(facet(*face, FaceWord::data));
    std::int32_t index = old_index;
    if (type == event_type::key) {
        if (record.value == key::up) {
            // Keeps the selection in view when moving up. Example: index 5 with scroll_top 4 moves
            // to index 4; since 3 < 4, scroll_top becomes 3.
            if (index > 1) --index;
            if (index - 1 < widget->scroll_top) widget->scroll_top = std::max(index - 1, 0);
        } else if (record.value == key::down) {
            if (index < count) ++index;
            // Example: 3 visible rows, scroll_top 0, index 3. Down gives 4; since 3 >= 0 + 3,
            // scroll_top becomes 1, showing items 2 to 4.
            if (index - 1 >= widget->scroll_top + visible_rows(*widget))
                widget->scroll_top = index - visible_rows(*widget);
        } else {
            return false;
        }
    } else if (type == event_type::click) {
        // The comparison is false only for NaN, which becomes row 0. The clicked item is
        // scroll_top + row + 1, and it is not checked against the item count.
        float const row = record.y == record.y ? std::clamp(record.y, 0.0f, 1e6f) : 0.0f;
        index = widget->scroll_top + static_cast<std::int32_t>(row) + 1;
        // A selected that is not an integer is replaced with the integer old index before the
        // select event runs.
        if (cell::type_of(selected_value) != type_ids::integer)
            set_facet(*face, FaceWord::selected, integer::make(old_index));
    } else {
        return false;
    }
    // Choosing the same item is consumed, but sends nothing.
    if (index == old_index) return true;
    // The select event runs first. If its handler changed selected or removed the widget, the new
    // index is not stored and no change event follows.
    bool const handled = send_event(event_type::select, EventRecord { id, 0, 0, index }, 0);
    Cell const now = facet(*face, FaceWord::selected);
    bool const unchanged = cell::type_of(now) == type_ids::integer ? integer::get(now) == old_index : old_index == 0;
    if (!find_widget(id) || !unchanged) return true;
    set_facet(*face, FaceWord::selected, integer::make(index));
    refresh_widget(id);
    mark_changed(id);
    // Change is sent only when nothing handled the select event.
    if (!handled) send_event(event_type::change, EventRecord { id, 0, 0, index }, 0);
    return true;
}

// ---- Refreshes ----

void call_look(WidgetId id, FaceWord look)
{
    Widget const* widget = find_widget(id);
    if (!widget) return;
    Rooted face(widget->face);
    Rooted function(helper(look));
    // Each look helper is called with the face as its only argument.
    call_function(*function, { *face });
}

void refresh_progress(WidgetId id)
{
    call_look(id, FaceWord::make_progress_ui);
}

void refresh_text_list(WidgetId id)
{
    call_look(id, FaceWord::make_text_list_ui);
}

void refresh_check(WidgetId id)
{
    call_look(id, FaceWord::make_checkbox_ui);
}

void refresh_radio(WidgetId id)
{
    call_look(id, FaceWord::make_radio_ui);
}

// One cell a character, in the face's colour; the styles of its data are applied by the rich-text dialect.
void refresh_rich_text(WidgetId id)
{
    Widget* widget = find_widget(id);
    if (!widget) return;
    Cell const face = widget->face;
    Cell const text = facet(face, FaceWord::text);
    Cell const data = facet(face, FaceWord::data);
    widget->rich_cells.clear();
    // The cells are cleared first, so a face without a non-empty string text and a block of data
    // ends with no cells.
    if (cell::type_of(text) != type_ids::string || string::rs_length_q(text) == 0
        || cell::type_of(data) != type_ids::block)
        return;
    Cell const color = facet(face, FaceWord::color);
    ColorWord foreground = 0;
    if (cell::type_of(color) == type_ids::tuple) {
        std::uint32_t const rgb = tuple_rgb(color);
        // A tuple whose rgb value reaches 0xFF000000 leaves the foreground at 0. Otherwise its low
        // 24 bits give the colour.
        if (rgb < 0xFF000000u) foreground = color_from_tuple(rgb & 0xFFFFFF);
    }
    // One cell per code point, with no attributes and background 0; the styles are laid over them
    // afterwards.
    for (char32_t code : code_points_of(text)) widget->rich_cells.push_back(ScreenCell { code, 0, foreground, 0 });
}

// ---- Kinds ----

void set_up_kind(WidgetId id, Cell const& face)
{
    Widget& widget = *find_widget(id);
    // Every widget starts with the plain drawing, and each kind overrides what it needs. An
    // unknown kind, and a text list, keep draw_plain; a window draws nothing itself.
    widget.draw = draw_plain;
    if (kind_is(widget, FaceWord::field)) {
        widget.flags |= widget_flag::has_caret;
        widget.draw = draw_field;
        widget.handler = field_handler;
    } else if (kind_is(widget, FaceWord::button)) {
        widget.draw = draw_button;
        widget.handler = button_handler;
    } else if (kind_is(widget, FaceWord::base)) {
        widget.draw = draw_base;
        // The caret target must already exist as a widget when the base is set up. If it does not,
        // neither flag is set, and the base later draws its face like a plain widget.
        Widget* target = find_widget(widget_of_face(caret_face(face)));
        if (target) {
            target->flags |= widget_flag::has_caret;
            find_widget(id)->flags |= widget_flag::places_caret;
        }
    } else if (kind_is(widget, FaceWord::progress)) {
        widget.draw = draw_bare;
        widget.refresh = refresh_progress;
    } else if (kind_is(widget, FaceWord::group_box)) {
        widget.draw = draw_group_box;
    } else if (kind_is(widget, FaceWord::check)) {
        widget.draw = draw_labelled;
        widget.refresh = refresh_check;
        widget.handler = check_handler;
    } else if (kind_is(widget, FaceWord::radio)) {
        widget.draw = draw_labelled;
        widget.refresh = refresh_radio;
        widget.handler = radio_handler;
    } else if (kind_is(widget, FaceWord::text_list)) {
        widget.refresh = refresh_text_list;
        widget.handler = text_list_handler;
        widget.scroll_top = 0;
    } else if (kind_is(widget, FaceWord::rich_text)) {
        widget.draw = draw_bare;
        widget.refresh = refresh_rich_text;
    } else if (kind_is(widget, FaceWord::window)) {
        widget.draw = nullptr;
    }
}

void detach_from(Cell const& owner, Cell const& face)
{
    // The owner's parent facet lists the faces that use it. Each entry whose object context is the
    // face's own is removed, duplicates included.
    Cell const users = facet(owner, FaceWord::parent);
    if (cell::type_of(users) != type_ids::block) return;
    Rooted list(users);
    list->word1 = 0; // every user takes it from its head
    NodeId const context = object::context_of(face);
    // After a removal i stays put, because the later entries shift down into that place.
    for (std::uint32_t i = 0; i < block::rs_length_q(*list);) {
        Cell const each = block::rs_head(*list)[i];
        if (cell::type_of(each) == type_ids::object && object::context_of(each) == context) {
            Rooted at(*list);
            at->word1 = i;
            series::remove(*at, nullptr, nullptr);
        } else {
            ++i;
        }
    }
}

void destroy_face_at(Cell const& given, int depth)
{
    // Children are destroyed before their parent, depth first. A non-object entry is skipped.
    if (depth > deepest_tree || cell::type_of(given) != type_ids::object) return;
    Rooted face(given);
    Rooted pane(facet(*face, FaceWord::pane));
    if (cell::type_of(*pane) == type_ids::block)
        for (std::uint32_t i = 0; i < block::rs_length_q(*pane); ++i)
            destroy_face_at(block::rs_head(*pane)[i], depth + 1);
    WidgetId const id = widget_of_face(*face);
    // The face's timer is removed, it leaves the user lists of its font and para, and its widget
    // is destroyed. Clearing face_state last stops the face from naming the widget any longer.
    remove_timer(id);
    for (FaceWord owner : { FaceWord::font, FaceWord::para }) {
        Rooted sub(facet(*face, owner));
        if (cell::type_of(*sub) == type_ids::object) detach_from(*sub, *face);
    }
    destroy_widget(id);
    set_field_quietly(*face, Name::face_state, none_value);
}

// The mask slot of the face's state: its second value when that is an integer.
Cell* mask_cell(Cell const& face)
{
    // The pointer goes into the state block itself, so update_view can reset the mask in place.
    Cell const face_state = facet(face, FaceWord::face_state);
    if (cell::type_of(face_state) != type_ids::block || block::rs_length_q(face_state) < 2) return nullptr;
    Cell* mask = block::rs_head(face_state) + 1;
    return cell::type_of(*mask) == type_ids::integer ? mask : nullptr;
}

void name_in_state(Cell const& face, WidgetId id)
{
    Cell const face_state = facet(face, FaceWord::face_state);
    // An existing non-empty state only has its first slot overwritten. Otherwise a new block
    // [handle 0 none false] is made, and its integer 0 is the mask slot that mask_cell reads.
    if (cell::type_of(face_state) == type_ids::block && block::rs_length_q(face_state) > 0) {
        block::rs_head(face_state)[0] = handle::make(id, handle::Kind::Window);
        return;
    }
    Rooted made(cell::make(type_ids::none));
    block::make_at(*made, 4);
    handle::make_in(*made, id, handle::Kind::Window);
    block::rs_append(*made, integer::make(0));
    block::rs_append(*made, none_value);
    block::rs_append(*made, logic::make(false));
    set_field_quietly(face, Name::face_state, *made);
}

void set_bounds(WidgetId id, Cell const& face, bool keep_size)
{
    // A top-level widget sits at 0x0 and a child at its offset facet. With keep_size, or with a
    // size that is not planar, the current width and height stay unchanged.
    Widget* widget = find_widget(id);
    if (!widget) return;
    float x = 0;
    float y = 0;
    if (widget->parent != no_widget) planar(facet(face, FaceWord::offset), x, y);
    float width = widget->right - widget->left;
    float height = widget->bottom - widget->top;
    if (!keep_size) {
        Cell const size = facet(face, FaceWord::size);
        if (planar(size, width, height)) {
            if (cell::type_of(size) == type_ids::pair)
                widget->flags |= widget_flag::pair_size;
            else
                widget->flags &= ~widget_flag::pair_size;
        }
    }
    widget->left = x;
    widget->top = y;
    widget->right = x + width;
    widget->bottom = y + height;
}

}

std::uint32_t face_flags(Cell const& flags)
{
    // Takes a single word or a block of words; any other type gives no flags. An unknown word
    // anywhere in a block raises.
    if (word::is_any_word(cell::type_of(flags))) return flag_bit(flags);
    if (cell::type_of(flags) != type_ids::block) return 0;
    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < block::rs_length_q(flags); ++i) bits |= flag_bit(block::rs_head(flags)[i]);
    return bits;
}

WidgetId make_view(Cell const& given, WidgetId parent)
{
    Rooted face(given);
    std::uint32_t flags = widget_flags(face_flags(facet(*face, FaceWord::flags)));
    SymbolId const kind = kind_of_face(*face);
    bool const window = kind == symbol_of(FaceWord::window);
    float x = 0;
    float y = 0;
    Cell const offset = facet(*face, FaceWord::offset);
    // A window's offset is forced to a 0x0 point, and its x and y stay 0. For other faces planar
    // reads a pair or a point2d, but only a pair is rewritten, as a point2d.
    if (window) {
        set_field_quietly(*face, Name::offset, point2d::make(0, 0));
    } else if (planar(offset, x, y) && cell::type_of(offset) == type_ids::pair) {
        set_field_quietly(*face, Name::offset, point2d::make(x, y));
    }
    float width = 0;
    float height = 0;
    Cell const size = facet(*face, FaceWord::size);
    // The pair_size flag records that the size came as a pair. A size that is not planar gives a
    // 0x0 widget.
    if (planar(size, width, height) && cell::type_of(size) == type_ids::pair) flags |= widget_flag::pair_size;
    if (!is_true(facet(*face, FaceWord::visible_q))) flags |= widget_flag::hidden;
    if (!is_true(facet(*face, FaceWord::enabled_q))) flags |= widget_flag::disabled;
    if (symbol_of(FaceWord::field) == kind) flags |= widget_flag::has_caret;
    WidgetId const id = make_widget(*face, kind, parent, x, y, x + width, y + height, flags);
    // If no widget could be made, the face gets no set-up, state, refresh or timer.
    if (id == no_widget) return id;
    set_up_kind(id, *face);
    // Image cells are rendered only for widgets that have a parent.
    if (parent != no_widget) render_image_cells(id);
    if (find_widget(id)->refresh) {
        // The looks find the widget through the face's state: it names the widget before they run.
        name_in_state(*face, id);
        refresh_widget(id);
    }
    Rooted rate(facet(*face, FaceWord::rate));
    // Any rate other than none starts a timer.
    if (cell::type_of(*rate) != type_ids::none) set_rate(id, *rate);
    return id;
}

void destroy_face(Cell const& face)
{
    destroy_face_at(face, 0);
}

void update_view(Cell const& given)
{
    Rooted face(given);
    WidgetId const id = widget_of_face(*face);
    Cell* mask_at = mask_cell(*face);
    // Without a widget or an integer mask nothing happens, not even a refresh.
    if (id == no_widget || !mask_at) return;
    std::int32_t const mask = integer::get(*mask_at);
    if (mask & changed_facet::rate) {
        // The old timer is always removed, so a none rate stops it and any other rate replaces it.
        remove_timer(id);
        Rooted rate(facet(*face, FaceWord::rate));
        if (cell::type_of(*rate) != type_ids::none) set_rate(id, *rate);
    }
    if (mask & changed_facet::offset) {
        Cell const offset = facet(*face, FaceWord::offset);
        float x;
        float y;
        // Only a pair offset is rewritten as a point2d. The bounds then move while keeping the
        // widget's current size.
        if (cell::type_of(offset) == type_ids::pair && planar(offset, x, y))
            set_field_quietly(*face, Name::offset, point2d::make(x, y));
        set_bounds(id, *face, true);
    }
    if (mask & changed_facet::size) {
        set_bounds(id, *face, false);
        Widget const* widget = find_widget(id);
        // A top-level widget also copies its new right and bottom edges to its window record.
        if (WindowRecord* record = widget && widget->parent == no_widget ? window_record(id) : nullptr) {
            record->right = widget->right;
            record->bottom = widget->bottom;
        }
    }
    if (mask & changed_facet::selected) {
        Widget const* widget = find_widget(id);
        Cell const selected = facet(*face, FaceWord::selected);
        // The selection matters only for a top-level window. None moves focus to the window itself
        // when it is current. A face in the same window gets the focus now, or is recorded for
        // when the window becomes current.
        if (widget && widget->parent == no_widget) {
            if (cell::type_of(selected) == type_ids::none) {
                if (state.current_window == id) move_focus(id);
            } else if (cell::type_of(selected) == type_ids::object) {
                WidgetId const target = widget_of_face(selected);
                if (target != no_widget && window_of(target) == id) {
                    if (state.current_window == id)
                        move_focus(target);
                    else if (WindowRecord* record = window_record(id))
                        record->focused = target;
                }
            }
        }
    }
    auto const set_flag = [id](std::uint32_t flag, bool on) {
        if (Widget* widget = find_widget(id)) widget->flags = on ? (widget->flags | flag) : (widget->flags & ~flag);
    };
    if (mask & changed_facet::enabled) set_flag(widget_flag::disabled, !is_true(facet(*face, FaceWord::enabled_q)));
    if (mask & changed_facet::visible) set_flag(widget_flag::hidden, !is_true(facet(*face, FaceWord::visible_q)));
    if (mask & changed_facet::flags) {
        std::uint32_t const flags = widget_flags(face_flags(facet(*face, FaceWord::flags)));
        // Only all-over and password follow flag changes. Focusable and fullscreen keep the values
        // they had at creation.
        set_flag(widget_flag::all_over, (flags & widget_flag::all_over) != 0);
        set_flag(widget_flag::password, (flags & widget_flag::password) != 0);
    }
    if (mask & changed_facet::image) {
        if (Widget* widget = find_widget(id)) widget->image_cells.clear();
        render_image_cells(id);
    }
    // Every update refreshes and redraws. The mask is then reset to 0 through a fresh lookup,
    // since the refresh can replace the face's state.
    refresh_widget(id);
    mark_changed(id);
    if (Cell* again = mask_cell(*face)) *again = integer::make(0);
}

void update_facet(Cell const& given, Cell const& facet_word, Cell const& action, std::int32_t index, std::int32_t part)
{
    Rooted face(given);
    WidgetId const id = widget_of_face(*face);
    Widget* widget = find_widget(id);
    if (widget && kind_is(*widget, FaceWord::text_list) && is_word(facet_word, FaceWord::data)
        && word::is_any_word(cell::type_of(action))) {
        // For these actions on a text list's data, scroll_top is pulled back to index when index
        // lies before it, and reset to 0 when index is 0 and part is at least the length. The
        // selection is capped at length - part. Example: length 10, part 3, selected 9 gives
        // selected 7. update_view follows in every case.
        if (is_word(action, FaceWord::remove) || is_word(action, FaceWord::take) || is_word(action, FaceWord::clear)
            || is_word(action, FaceWord::move)) {
            std::int32_t const length = item_count(facet(*face, FaceWord::data));
            if (index < widget->scroll_top) widget->scroll_top = index;
            if (index == 0 && part >= length) widget->scroll_top = 0;
            Cell const selected = facet(*face, FaceWord::selected);
            if (cell::type_of(selected) == type_ids::integer) {
                std::int32_t const most = std::max(length - part, 0);
                if (integer::get(selected) > most) set_facet(*face, FaceWord::selected, integer::make(most));
            }
        }
    }
    update_view(*face);
}

}
