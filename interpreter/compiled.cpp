// Compiled bodies: the programs kept by body, their run, and the walk's taking over where a step finds the
// code or a definition changed. compiled_reader.cpp reads a body into its program.

#include "interpreter/compiled.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "datatypes/block.h"
#include "datatypes/char.h"
#include "datatypes/context.h"
#include "datatypes/function.h"
#include "datatypes/logic.h"
#include "datatypes/map.h"
#include "datatypes/native.h"
#include "datatypes/object.h"
#include "datatypes/pair.h"
#include "datatypes/point_shared.h"
#include "datatypes/runtime_words.h"
#include "datatypes/string.h"
#include "datatypes/typeset.h"
#include "datatypes/word.h"
#include "interpreter/calls.h"
#include "interpreter/compiled_program.h"
#include "interpreter/evaluator.h"
#include "interpreter/fast_paths.h"
#include "interpreter/natives/table.h"
#include "interpreter/routines.h"
#include "interpreter/trace.h"
#include "runtime/collector.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/stack.h"

namespace xol::interp::compiled {

namespace {

Cell const none_value = cell::make(type_ids::none);

// The value of the word constant `index`: from the cell found before while no buffer has moved, else looked
// up (a value on the stack, as a function's local read from a loop body, each time).
[[gnu::always_inline]] inline Cell* value_of(Program& program, std::uint32_t index)
{
    ValueSlot& slot = program.value_slots[index];
    if (slot.moves == memory::state.moves) return slot.cell;
    bool in_buffer;
    Cell* const value = word::find_value(program.constants[index], in_buffer);
    if (in_buffer) slot = ValueSlot { value, memory::state.moves };
    return value;
}

// The slot a set-word constant assigns without telling anyone (see direct_slot), kept as value_of keeps a
// word's value cell while no buffer has moved (a value on the stack is looked up each time). An object's
// field is kept too, marked by `field_kept` in its moves: its owner may come to hear of changes, so each
// assignment asks again, and marks the field changed.
constexpr std::uint64_t field_kept = std::uint64_t { 1 } << 63;
[[gnu::noinline]] Cell* find_set_slot(Program& program, std::uint32_t index)
{
    ValueSlot& kept = program.value_slots[index];
    Cell const& word = program.constants[index];
    if (kept.moves == (memory::state.moves | field_kept)) {
        // An object's: its owner's handlers are looked for at each assignment.
        if (context::owner_of(word.word1).word3 != 0) return nullptr;
        program.field_entries[index]->header |= context::changed_flag;
        return kept.cell;
    }
    bool field = false;
    Cell* const slot = direct_slot(word, field);
    if (!slot) return nullptr;
    if (field) {
        context::mark_changed(word.word1, word.word3);
        if (program.field_entries.empty()) program.field_entries.resize(program.constants.size());
        program.field_entries[index] = context::word_at(word.word1, word.word3);
        kept = ValueSlot { slot, memory::state.moves | field_kept };
    } else if (!context::is_on_stack(word.word1)) {
        kept = ValueSlot { slot, memory::state.moves };
    }
    return slot;
}
[[gnu::always_inline]] inline Cell* set_slot_of(Program& program, std::uint32_t index)
{
    ValueSlot const& kept = program.value_slots[index];
    if (kept.moves == memory::state.moves) return kept.cell;
    return find_set_slot(program, index);
}

// What an Argument step keeps of the last argument it passed: the callee's record (which keeps its
// descriptors, built once) and the argument's type. While no collection has run since, the same record is
// the same function, and the same type passes again.
inline std::uint64_t argument_key(Cell const& function, TypeId type)
{
    return (std::uint64_t { function::record_of(function) } << 8) | type;
}

// Whether a function of a known call shape takes the types, in order, as its first fetched arguments.
bool takes_leading(Cell const& function, std::initializer_list<TypeId> types)
{
    Cell const* const entries = known_descriptors(function);
    auto type = types.begin();
    for (std::uint32_t i = 0; i < (known_shape(function) & call_shape_leading_mask) && type != types.end(); ++i)
        if (argument_kind(entries[i]) != ArgumentKind::NotFetched && !typeset::has(entries[i], *type++)) return false;
    return type == types.end();
}

// ---- The programs by body -----------------------------------------------------------------------------

// The bodies seen, by their node and index in a table of slots (a body whose slot another takes is seen
// anew), each with its program once read; every program made is owned by `made` until they are all let go
// together, when there are too many and none runs.
struct Slot {
    NodeId node = no_node;
    std::uint32_t index = 0;
    std::uint32_t reads = 0; // times read: a body whose code changes at every run is soon left to the walk
    bool refused = false; // holds what a program does not
    Program* program = nullptr;
};
constexpr std::size_t slot_count = 4096;
std::array<Slot, slot_count> slots;
std::vector<std::unique_ptr<Program>> made;
std::uint32_t running = 0;
constexpr std::size_t program_limit = 4096;
constexpr std::uint32_t max_reads = 8;

bool same_cells(std::vector<Block> const& blocks)
{
    for (Block const& block : blocks) {
        SeriesBuffer* const buffer = node::buffer(block.series.word2);
        if (buffer->cell_count() != block.length
            || std::memcmp(
                   buffer->head_cell() + block.series.word1, block.cells.data(), block.cells.size() * sizeof(Cell))
                != 0)
            return false;
    }
    return true;
}

// The blocks and paths a program read, flagged as code: a change of their cells is counted.
void flag_code(Program& program)
{
    for (Block const& block : program.blocks) node::buffer(block.series.word2)->flags |= series_flags::code;
    for (Block const& cells : program.checked_cells) node::buffer(cells.series.word2)->flags |= series_flags::code;
    program.changes = series::code_changes;
    program.collections = gc::state.collections;
}

// Whether the program stands for its blocks' and paths' cells, found the same now (they are then flagged as
// code).
[[gnu::noinline]] bool revalidate(Program& program)
{
    if (program.stale || !same_cells(program.blocks) || !same_cells(program.checked_cells)) return false;
    flag_code(program);
    return true;
}

// Whether the program stands for its blocks' cells: nothing flagged as code has changed and no collection
// has run since they were found the same, or they are the same now.
[[gnu::always_inline]] inline bool valid(Program& program)
{
    return (program.changes == series::code_changes && program.collections == gc::state.collections)
        || revalidate(program);
}

// The body's program when it has none that stands yet: the body seen, or read (again). A loop body's reader
// takes its context from the body's words.
[[gnu::noinline]] Program* read_program(Slot& slot, Cell const& body, NodeId context, bool loop)
{
    if (slot.node != body.word2 || slot.index != body.word1) {
        slot = Slot { body.word2, body.word1, 0, false, nullptr };
        return nullptr;
    }
    if (slot.refused || slot.reads >= max_reads) return nullptr;
    if (made.size() >= program_limit) {
        if (running != 0) return nullptr;
        made.clear();
        for (Slot& each : slots) each.program = nullptr;
    }
    ++slot.reads;
    auto program = std::make_unique<Program>();
    if (!read_body(*program, context, loop, body)) {
        node::buffer(body.word2)->flags |= series_flags::walked;
        slot.refused = true;
        slot.program = nullptr;
        return nullptr;
    }
    program->code.push_back({ .op = Op::End });
    program->value_slots.resize(program->constants.size());
    flag_code(*program);
    slot.program = program.get();
    made.push_back(std::move(program));
    return slot.program;
}

// The program of a function's body in `context`, or of a loop's body in whatever context it was read.
[[gnu::always_inline]] inline Program* program_for(Cell const& body, NodeId context, bool loop = false)
{
    Slot& slot = slots[(body.word2 * 2654435761u ^ body.word1) % slot_count];
    if (slot.node == body.word2 && slot.index == body.word1 && slot.program
        && (loop || slot.program->context == context) && valid(*slot.program))
        return slot.program;
    return read_program(slot, body, context, loop);
}

// ---- Running -------------------------------------------------------------------------------------------

// Cells a run keeps for the collector: the saved positions and the operators' functions and names, in a
// stack of their own.
struct Run;
struct Loop;
Run* newest_run = nullptr;
void mark_runs();

// The runs' roots, and the blocks the programs read (rewritten when their nodes move: the cells read then
// differ, and the programs are read again).
void mark_roots()
{
    mark_runs();
    for (auto& program : made) {
        for (Block& block : program->blocks) gc::mark_cell(block.series);
        for (Block& cells : program->checked_cells) gc::mark_cell(cells.series);
    }
}

// One program's run: where its blocks' statements stand on the value stack, and the cells it keeps for the
// collector (the blocks' saved positions, then the operators' functions and names), linked from the newest
// run while it lasts. Only the roots written so far are marked: a run need not clear them as it begins.
struct Run {
    Run(Program& program_, bool library_)
        : program(program_)
        , library(library_)
        , previous(newest_run)
        , position(interp::state.current_position)
    {
        newest_run = this;
    }
    // The current position put back, however the run ends.
    ~Run()
    {
        interp::state.current_position = position;
        newest_run = previous;
    }
    Run(Run const&) = delete;
    Run& operator=(Run const&) = delete;

    Program& program;
    bool library;
    std::uint32_t written = 0; // a bit for each root written
    Loop* loop = nullptr; // a loop's, whose iterations run in one execute
    Run* previous;
    Cell position; // the current position as the run found it
    Cell roots[max_roots];
    Cell* anchors[max_blocks]; // each block's base while its statements run (set as it begins)
    Cell* owns[max_blocks]; // a paren's: the base before it

    Cell* cell_at(std::uint16_t block, std::uint32_t depth) const { return anchors[block] + depth; }
    // A block's saved position; an operator's function (2r) and name (2r + 1).
    Cell& root(std::uint32_t block) { return roots[block]; }
    Cell& operator_root(std::uint32_t index) { return roots[program.operator_roots + index]; }
    // The same, to be written.
    Cell& set_root(std::uint32_t block) { return write(block); }
    Cell& set_operator_root(std::uint32_t index) { return write(program.operator_roots + index); }

private:
    Cell& write(std::uint32_t index)
    {
        written |= std::uint32_t { 1 } << index;
        return roots[index];
    }
};

void mark_runs()
{
    for (Run* run = newest_run; run; run = run->previous) {
        gc::mark_cell(run->position);
        for (std::uint32_t left = run->written; left != 0; left &= left - 1)
            gc::mark_cell(run->roots[std::countr_zero(left)]);
    }
}

// Undoes what a run took, however it ends: the frameless walks it counts.
class RunScope {
public:
    RunScope() { ++running; }
    ~RunScope()
    {
        for (; m_frameless > 0; --m_frameless) stack::leave_frameless();
        --running;
    }
    RunScope(RunScope const&) = delete;
    RunScope& operator=(RunScope const&) = delete;
    void enter_frameless()
    {
        stack::enter_frameless();
        ++m_frameless;
    }
    void leave_frameless()
    {
        stack::leave_frameless();
        --m_frameless;
    }
    std::uint32_t frameless() const { return m_frameless; }
    // Leaves the frameless walks counted since the count was `count`.
    void leave_frameless_to(std::uint32_t count)
    {
        while (m_frameless > count) leave_frameless();
    }

private:
    std::uint32_t m_frameless = 0;
};

// A block's code as the walk of it reads it: to its length when it began, which is the length read (the
// program ran only while its blocks stood as read).
Code code_of(Run const& run, std::uint16_t block)
{
    Block const& held = run.program.blocks[block];
    return Code { held.series, held.length };
}

void set_position(Run const& run, std::uint16_t block, std::uint32_t position)
{
    if (run.library) return;
    Cell const& series = run.program.blocks[block].series;
    interp::state.current_position = Cell { series.header, position, series.word2, series.word3 };
}

// The end of an operator whose right operand was read in its frame (base[0] the left operand, base[1] the
// right): the fast case in place, or the operator's own call on the two (as the walk's lookahead ends it).
// `root` holds the operator's function, then its name. May allocate.
void apply_operator_frame(Run& run, std::uint32_t root)
{
    Cell* const base = stack::state.base;
    Cell& function = run.operator_root(root);
    std::uint8_t const code = cell::type_of(function) == type_ids::native || cell::type_of(function) == type_ids::action
        ? fast::function_code(function)
        : 0;
    if (code != 0 && fast::apply_numbers(code, base[0], base[1])) {
        stack::pop_frame_keep();
        return;
    }
    Cell const right = base[1];
    stack::pop_frame_keep();
    stack::push(right);
    call_pushed(function, run.operator_root(root + 1));
}

// The end of a set-path whose value is the base of its frame, as the walk ends it: the path (kept in the
// root `root`) set, the value left as the frame's result. Answers false when a transfer is pending.
bool finish_set_path(Run& run, std::uint32_t root, Code const& code)
{
    eval_path(run.operator_root(root), code, code.end, { .mode = PathMode::Set });
    if (stack::has_pending()) return false;
    stack::keep_first();
    stack::pop_frame_keep();
    return true;
}

// The set-path `path` kept in `root`, its frame pushed around `value`, read in place without it, as the walk
// pushes it around its value: the frame's base, which holds the value.
Cell* push_set_path_frame(Run& run, std::uint32_t root, Cell const& path, Cell const value)
{
    run.set_operator_root(root) = path;
    stack::push_native_frame_eval(words::word_of(words::Word::set_path));
    return stack::push(value);
}

// A SetPathFinish's value read in place (set_plain) that its site does not set, the top cell: the set-path's
// frame pushed around it, and the walk's set made in it.
[[gnu::noinline]] bool set_path_in_frame(Run& run, Instruction const& step)
{
    Cell const value = stack::state.top[-1];
    stack::cut_to(stack::state.top - 1);
    push_set_path_frame(run, step.c, run.program.constants[step.d], value);
    return finish_set_path(run, step.c, code_of(run, step.block));
}

// ---- Path sites ----------------------------------------------------------------------------------------

// The value a path site's head word holds: the function's slot, or another context's word.
[[gnu::always_inline]] inline Cell const* head_of(PathSite const& site, Program& program, Cell const* locals)
{
    return site.local_head ? &locals[site.head] : value_of(program, site.head);
}

// The key a site's element gives a map: the word itself, or an index's integer or get-word's value; nullptr
// when it has none.
[[gnu::always_inline]] inline Cell const* key_of(PathSite const& site, Program& program, Cell const* locals)
{
    if (site.kind == SiteKind::Field || cell::type_of(site.selector) == type_ids::integer) return &site.selector;
    return site.local_selector ? &locals[site.selector.word3] : value_of(program, site.selector_word);
}

// An Index site's integer! cell: its literal, or what its local or word holds; nullptr where that is no
// integer.
[[gnu::always_inline]] inline Cell const* index_of(PathSite const& site, Program& program, Cell const* locals)
{
    if (site.kind != SiteKind::Index) return nullptr;
    Cell const* const selector = key_of(site, program, locals);
    return selector && cell::type_of(*selector) == type_ids::integer ? selector : nullptr;
}

// The cell a site's element steps into in `head`, the value the path reads up to it: the object's field, the
// block's item within the buffer, or the map's value where its look-up needs no compare that may allocate;
// nullptr where there is none.
[[gnu::always_inline]] inline Cell* step_into(PathSite& site, Program& program, Cell const* locals, Cell const& head)
{
    if (site.kind == SiteKind::Field) {
        if (cell::type_of(head) != type_ids::object) return nullptr;
        std::int32_t const slot = field_slot(site, head);
        return slot < 0 ? nullptr : context::values_at(object::context_of(head), static_cast<std::uint32_t>(slot));
    }
    if (cell::type_of(head) == type_ids::block) [[likely]] {
        Cell const* const index = index_of(site, program, locals);
        return index ? block::item_at(head, cell::integer_payload(*index)) : nullptr;
    }
    if (cell::type_of(head) != type_ids::map) return nullptr;
    Cell const* const key = key_of(site, program, locals);
    return key ? map::value_cell_quick(head, *key) : nullptr;
}

Cell const* chained_value(PathSite& site, Program& program, Cell const* locals);

// The cell a chained site steps into, as the site before it reads it: the field of the object, or the item of
// the block within the buffer, that the head word holds or the site before that one steps into (`holder` that
// object or block); nullptr where there is none.
Cell* chained_cell(PathSite& site, Program& program, Cell const* locals, Cell const*& holder)
{
    PathSite& first = (&site)[-1];
    Cell const* const head = first.chained ? chained_value(first, program, locals) : head_of(first, program, locals);
    if (!head) return nullptr;
    holder = head;
    return step_into(first, program, locals, *head);
}
[[gnu::noinline]] Cell const* chained_value(PathSite& site, Program& program, Cell const* locals)
{
    Cell const* holder;
    return chained_cell(site, program, locals, holder);
}

// The value a site's path steps into with its last element: the head word's value, or for a chained site the
// object's field or block's item the sites before it read; nullptr where there is none.
[[gnu::always_inline]] inline Cell const* step_from(PathSite& site, Program& program, Cell const* locals)
{
    if (!site.chained) [[likely]]
        return head_of(site, program, locals);
    return chained_value(site, program, locals);
}

// A point's coordinate that a site reads, as the point's path step reads it; false where the step raises,
// and for a value that is no point.
[[gnu::noinline]] bool read_coordinate(
    PathSite const& site, Program& program, Cell const& head, Cell const* locals, Cell& value)
{
    TypeId const type = cell::type_of(head);
    if (type != type_ids::pair && type != type_ids::point2d && type != type_ids::point3d) return false;
    Cell const* const selector = key_of(site, program, locals);
    if (!selector) return false;
    return type == type_ids::pair ? pair::read_coordinate(head, *selector, value)
                                  : point::read_coordinate(head, *selector, value);
}

// What a block, string or map gives for `selector` (nullptr for none), as the walk's path step reads it: a
// block's item or a string's char by an integer! within the buffer, a map's value by its key. False where the
// walk's step is needed: an index outside, a value that is unset or is called. Only a map's look-up may
// allocate.
[[gnu::always_inline]] inline bool read_item(Cell const& block, Cell const* selector, Cell& value)
{
    bool const integer = selector && cell::type_of(*selector) == type_ids::integer;
    Cell const* const item = integer ? block::item_at(block, cell::integer_payload(*selector)) : nullptr;
    if (!item) return false;
    value = *item;
    return is_plain_held(value);
}
[[gnu::always_inline]] inline bool read_char(Cell const& string, Cell const* selector, Cell& value)
{
    bool const integer = selector && cell::type_of(*selector) == type_ids::integer;
    std::int64_t const code_point = integer ? string::item_at(string, cell::integer_payload(*selector)) : -1;
    if (code_point < 0) return false;
    value = char_::make(static_cast<std::uint32_t>(code_point));
    return true;
}
[[gnu::always_inline]] inline bool read_map_value(Cell const& map, Cell const* key, Cell& value)
{
    if (!key || !map::valid_key_q(cell::type_of(*key))) return false;
    value = map::value_of(map, *key, false);
    return is_plain_held(value);
}
// The same by the head's type; false for another.
[[gnu::always_inline]] inline bool read_keyed(Cell const& head, Cell const* selector, Cell& value)
{
    switch (cell::type_of(head)) {
    case type_ids::block:
        return read_item(head, selector, value);
    case type_ids::string:
        return read_char(head, selector, value);
    case type_ids::map:
        return read_map_value(head, selector, value);
    default:
        return false;
    }
}

// What a site's element selects in `head` into `value`, as the walk's path step reads it: an object's field, a
// block's item or a string's char within the buffer, a map's value, a point's coordinate. False where the walk's
// step is needed: another kind of head, a missing field, an index outside the series, a value that is unset or
// is called. Only a map's look-up may allocate.
[[gnu::always_inline]] inline bool read_site_in(
    PathSite& site, Program& program, Cell const* locals, Cell const& head, Cell& value)
{
    switch (cell::type_of(head)) {
    case type_ids::object: {
        if (site.kind != SiteKind::Field) return false;
        std::int32_t const slot = field_slot(site, head);
        if (slot < 0) return false;
        value = *context::values_at(object::context_of(head), static_cast<std::uint32_t>(slot));
        return is_plain_held(value);
    }
    case type_ids::block:
        return read_item(head, index_of(site, program, locals), value);
    case type_ids::string:
        return read_char(head, index_of(site, program, locals), value);
    case type_ids::map:
        return read_map_value(head, key_of(site, program, locals), value);
    default:
        return read_coordinate(site, program, head, locals, value);
    }
}

// What a site's path reads into `value` (read_site_in from what its head word holds, or the sites before it
// step into); false where the walk's step is needed.
bool read_site(PathSite& site, Program& program, Cell const* locals, Cell& value)
{
    Cell const* const head = step_from(site, program, locals);
    return head && read_site_in(site, program, locals, *head, value);
}

// A PathStep: the top cell replaced by what the site's element selects in it; false where the walk reads the
// region again (a map's look-up may have collected: the region's steps read on only while the program stands).
[[gnu::noinline]] bool step_in_place(PathSite& site, Program& program, Cell const* locals)
{
    Cell value;
    if (!read_site_in(site, program, locals, stack::state.top[-1], value) || !valid(program)) return false;
    stack::state.top[-1] = value;
    return true;
}

// A PathSelect: the cell below the top replaced by what the top cell selects in it, the top dropped; false
// where the walk reads the region again.
[[gnu::noinline]] bool select_by_top(Program& program)
{
    Cell value;
    Cell* const top = stack::state.top;
    if (!read_keyed(top[-2], &top[-1], value) || !valid(program)) return false;
    top[-2] = value;
    stack::cut_to(top - 1);
    return true;
}

// A PathIndex step: the top cell replaced by what it selects; false where the walk reads the region again (a map's
// look-up may have collected: the region's steps read on only while the program stands).
[[gnu::noinline]] bool select_in_place(PathSite& site, Program& program, Cell const* locals)
{
    Cell value;
    Cell const* const head = head_of(site, program, locals);
    if (!head || !read_keyed(*head, &stack::state.top[-1], value) || !valid(program)) return false;
    stack::state.top[-1] = value;
    return true;
}

// A point's coordinate set to `value`, the changed point stored back where the walk stores it: into the
// function's slot, a word whose owner hears of no change (an object's field marked changed, as word::set marks
// it), or a chained site's object's field where no handler hears of it. False, with nothing done, where the
// walk's step is needed.
[[gnu::noinline]] bool set_coordinate(
    PathSite& site, Program& program, Cell* locals, Cell const& head, Cell const& value)
{
    TypeId const type = cell::type_of(head);
    Cell const* const selector = key_of(site, program, locals);
    Cell changed = head;
    if (!selector
        || !(type == type_ids::pair ? pair::write_coordinate(changed, *selector, value)
                                    : (type == type_ids::point2d || type == type_ids::point3d)
                    && point::write_coordinate(changed, *selector, value)))
        return false;
    if (site.chained) {
        // Into the object's field, where no handler hears; or the block's item, as a block's site writes it.
        Cell const* holder;
        Cell* const cell = chained_cell(site, program, locals, holder);
        if (!cell) return false;
        if (cell::type_of(*holder) == type_ids::block) {
            if (node::buffer(holder->word2)->flags & (series_flags::owned | series_flags::code)) return false;
            *cell = changed;
            return true;
        }
        if (cell::type_of(*holder) != type_ids::object) return false; // a map's value is the walk's to put
        NodeId const context = object::context_of(*holder);
        if (object::events_of(*holder) != no_node || !context::has_values(context)) return false;
        context::write_slot(context, (&site)[-1].slot, changed);
        return true;
    }
    if (site.local_head) {
        locals[site.head] = changed;
        return true;
    }
    Cell const& word = program.constants[site.head];
    bool field = false;
    Cell* const slot = direct_slot(word, field);
    if (!slot) return false;
    *slot = changed;
    if (field) context::mark_changed(word.word1, word.word3);
    return true;
}

// The value a set-path sets: in the set-path's frame, or (`on_top`, read in place with no frame) the top cell.
template <bool on_top> [[gnu::always_inline]] inline Cell const& set_path_value()
{
    return on_top ? stack::state.top[-1] : *stack::state.base;
}

// A block's item, a string's char or a map's value for `selector` (nullptr for none) set to the set-path's value,
// as the walk's path step sets it: an item within a block that no owner hears of and no code runs from (whose
// change the programs must see), a char over a char where no owner hears, a map's value by its key. False, with
// nothing done, where the walk's step is needed.
template <bool on_top>
[[gnu::always_inline]] inline bool write_keyed(Cell const& head, Cell const* selector, Cell const& path)
{
    auto const integer = [selector] { return selector && cell::type_of(*selector) == type_ids::integer; };
    switch (cell::type_of(head)) {
    case type_ids::block: {
        if (!integer() || (node::buffer(head.word2)->flags & (series_flags::owned | series_flags::code))) return false;
        Cell* const item = block::item_at(head, cell::integer_payload(*selector));
        if (!item) return false;
        *item = set_path_value<on_top>();
        return true;
    }
    case type_ids::string:
        return integer() && cell::type_of(set_path_value<on_top>()) == type_ids::char_
            && !(node::buffer(head.word2)->flags & series_flags::owned)
            && string::put_item_in_unit(head, cell::integer_payload(*selector), char_::get(set_path_value<on_top>()));
    case type_ids::map:
        if (!selector || !map::valid_key_q(cell::type_of(*selector))) return false;
        map::put(head, *selector, set_path_value<on_top>(), false, &path);
        return true;
    default:
        return false;
    }
}

// `head`'s field, item, char or value that a site's element names set to the set-path's value, as the walk's
// path step sets it: an object's field where no handler hears, what write_keyed sets. False, with nothing done,
// where the walk's step is needed; a value of another type is `otherwise`'s.
template <bool on_top, typename Otherwise>
[[gnu::always_inline]] inline bool set_in(
    PathSite& site, Program& program, Cell* locals, Cell const& head, Cell const& path, Otherwise otherwise)
{
    switch (cell::type_of(head)) {
    case type_ids::object: {
        if (site.kind != SiteKind::Field || object::events_of(head) != no_node) return false;
        std::int32_t const slot = field_slot(site, head);
        NodeId const context = object::context_of(head);
        if (slot < 0 || !context::has_values(context)) return false;
        context::write_slot(context, static_cast<std::uint32_t>(slot), set_path_value<on_top>());
        return true;
    }
    case type_ids::block:
    case type_ids::string:
    case type_ids::map:
        return write_keyed<on_top>(head, key_of(site, program, locals), path);
    default:
        return otherwise();
    }
}

// A site's path set to the set-path's value, as the walk's path step sets it: an object's field where no handler
// hears, what write_keyed sets, a point's coordinate. The value is in the set-path's frame, or (`on_top`, read
// in place with no frame) the top cell. A paren's site (`b/(i + 1): v`) sets by the paren's value, read in place
// onto the top of the frame. False, with nothing done (the paren's value dropped), where the walk's step is
// needed. `path` is the set-path, as a map's errors name it. A map's put may allocate.
template <bool on_top> [[gnu::noinline]] bool set_site(PathSite& site, Program& program, Cell* locals, Cell const& path)
{
    if (!on_top && cell::type_of(site.selector) == type_ids::paren) {
        Cell const* const head = head_of(site, program, locals);
        if (head && write_keyed<on_top>(*head, &stack::state.top[-1], path)) return true;
        // The walk's set reads the paren again.
        stack::cut_to(stack::state.top - 1);
        return false;
    }
    Cell const* const head = step_from(site, program, locals);
    if (!head) return false;
    return set_in<on_top>(site, program, locals, *head, path,
        [&] { return set_coordinate(site, program, locals, *head, set_path_value<on_top>()); });
}

// A SetPathFinish of a path with a paren element (`g/(i - 1)/:j: v`): the value its elements before the last
// read, on the stack, set by the last one, a paren's value on top of it (`b` set_by_top_key) or the element of
// site `a`, as set_in sets it. The cells the region pushed are dropped where the walk's set is needed.
[[gnu::noinline]] bool set_in_holder(Instruction const& step, Program& program, Cell* locals, Cell const& path)
{
    bool const top_key = step.b == set_by_top_key;
    Cell* const holder = stack::state.top - (top_key ? 2 : 1);
    Cell const head = *holder;
    if (top_key ? write_keyed<false>(head, holder + 1, path)
                : set_in<false>(program.paths[step.a], program, locals, head, path, [] { return false; }))
        return true;
    stack::cut_to(holder);
    return false;
}

// ---- The walk taking over ------------------------------------------------------------------------------

// The end of a native's call whose frame is the top one, its value in the base: the value takes the place
// of the function at `slot`, the new top cell.
void finish_native_call(Cell* slot)
{
    Cell const result = *stack::state.base;
    stack::pop_frame_keep();
    *slot = result;
    stack::cut_to(slot + 1);
}

// The rest of the block of any or all (`stop_when` for any) after an expression ending at `position`, its
// value in the base, as the native walks it: each expression read to the block's tail as it starts.
// Answers false when a transfer is pending; else the native's value is in the base.
bool walk_conditions(Cell const& given, std::uint32_t position, bool stop_when)
{
    Rooted block(given);
    while (logic::true_q(*stack::state.base) != stop_when) {
        Code const step { *block, node::buffer(block->word2)->cell_count() };
        if (step.at_end(position)) {
            if (stop_when) stack::set_only_result(none_value);
            return true;
        }
        stack::drop_arguments();
        position = eval_expression_deferred(step, position, as_statement);
        if (stack::has_pending()) return false;
    }
    if (!stop_when) stack::set_only_result(none_value);
    return true;
}

// The statement of a body the program goes on from, the walk having ended the one before it: set by take_over,
// which returns straight to the execute of the run it took over from, and taken by run_statements.
Instruction* resume_at = nullptr;

// The body's statement at `position`, where the walk has just ended the one before it, as a program step to go
// on from: none at the body's end, where the program no longer stands or tracing came on, and where the
// program's reading of the body ended before it (a Walk step leaves the rest of its block to the walk).
Instruction* statement_at(Run& run, std::uint32_t position)
{
    if (code_of(run, 0).at_end(position) || trace::state.on || !valid(run.program)) return nullptr;
    Program& program = run.program;
    auto const found = std::ranges::lower_bound(
        program.statements, position, {}, [&](std::uint32_t index) { return program.code[index].position; });
    if (found == program.statements.end() || program.code[*found].position != position) return nullptr;
    set_position(run, 0, position);
    return &program.code[*found];
}

// The walk's statements of a block from `position`, each after the one just ended (whose arguments are
// dropped: every statement's value lands in the base). Answers false when a transfer is pending.
bool walk_statements(Run const& run, std::uint16_t block, std::uint32_t position)
{
    Code const code = code_of(run, block);
    while (!code.at_end(position)) {
        stack::drop_arguments();
        set_position(run, block, position);
        position = eval_expression_deferred(code, position, as_statement);
        if (stack::has_pending()) return false;
    }
    return true;
}

// From the step whose context is `context`, where the expression of that context ends at `position`
// (its value in place): the walk finishes every enclosing construct, out to the body. Answers false when a
// transfer is pending; else the body's value is in its base.
bool take_over(Run& run, RunScope& scope, std::uint32_t context, std::uint32_t position)
{
    while (true) {
        ContextRecord const& record = run.program.contexts[context];
        Code const code = code_of(run, record.block);
        switch (record.kind) {
        case Context::Expression: {
            Reading const reading { .prefix = record.a != 0, .pushed = record.b == 0 };
            position = eval_expression_tail(code, position, reading, run.cell_at(record.block, record.depth));
            break;
        }
        case Context::Argument: {
            Cell* const slot = run.cell_at(record.block, record.depth);
            Rooted name(run.program.constants[record.c]);
            // The argument just read is checked as the call checks it, then the walk reads the rest.
            std::uint32_t const leading = record.b & call_shape_leading_mask;
            std::uint32_t argument = 0;
            for (std::uint32_t i = 0; i < leading; ++i) {
                Cell const entry = known_descriptors(*slot)[i];
                if (argument_kind(entry) == ArgumentKind::NotFetched) continue;
                if (argument++ != record.a) continue;
                TypeId const type = cell::type_of(stack::state.top[-1]);
                if (!typeset::has(entry, type)) fire_argument_type(*slot, *name, type, record.a);
                break;
            }
            position = finish_call_from(slot, *name, code, position, record.b, record.a + 1);
            break;
        }
        case Context::RefinedArgument: {
            Cell* const slot = run.cell_at(record.block, record.depth);
            Rooted name(run.program.constants[record.c]);
            // Kept apart from the program, which the walk of the other arguments may read again.
            RefinedSite const site = run.program.refined[record.b];
            take_refined_argument(*slot, *name, site, record.a);
            position = finish_refined_call_from(slot, *name, code, position, site, record.a + 1);
            break;
        }
        case Context::RightOperand:
            apply_operator_frame(run, record.a);
            break;
        case Context::SetValue:
            position = eval_set_word_finish(code, position, run.cell_at(record.block, record.depth));
            break;
        case Context::PlainSetValue: {
            // As the walk goes on from a value read in place that an operator follows: the set-word's or
            // set-path's frame around it, the lookahead, the assignment.
            Cell* const value = run.cell_at(record.block, record.depth);
            Cell const read = *value;
            stack::cut_to(value);
            if (record.b) {
                Cell* const base = push_set_path_frame(run, record.a, run.program.constants[record.c], read);
                position = eval_expression_tail(code, position, as_argument, base);
                if (stack::has_pending() || !finish_set_path(run, record.a, code)) return false;
                break;
            }
            Cell const word = run.program.constants[record.c];
            stack::push_native_frame_eval(word);
            Cell* const base = stack::push(word);
            stack::push(read);
            position = eval_expression_tail(code, position, as_argument, base + 1);
            if (stack::has_pending()) return false;
            position = eval_set_word_finish(code, position, base);
            break;
        }
        case Context::Paren: {
            std::uint16_t const block = record.block;
            if (!walk_statements(run, block, position)) return false;
            stack::lower_base_keep(run.owns[block]);
            scope.leave_frameless();
            interp::state.current_position = run.root(block);
            position = record.c;
            break;
        }
        case Context::InPlace:
            if (!walk_statements(run, record.block, position)) return false;
            interp::state.current_position = run.root(record.block);
            break;
        case Context::SetPathValue:
            if (!finish_set_path(run, record.a, code)) return false;
            break;
        case Context::BranchCall:
            finish_native_call(run.cell_at(record.block, record.depth));
            position = record.c;
            break;
        case Context::Conditions:
            // An expression of the block has just ended: it is tested, and the native's walk goes on.
            if (!walk_conditions(run.program.blocks[record.b].series, position, record.a != 0)) return false;
            scope.leave_frameless();
            finish_native_call(run.cell_at(record.block, record.depth));
            position = record.c;
            break;
        case Context::Body:
            if ((resume_at = statement_at(run, position))) return true;
            return walk_statements(run, record.block, position);
        case Context::Plain: // a plain paren's steps go back to the walk from the paren (plain_fallback)
            break;
        }
        if (stack::has_pending()) return false;
        context = record.parent;
    }
}

}

namespace {

[[gnu::always_inline]] inline bool run_in_scope(Program& program, RunScope& scope, Cell* locals);

// The expression at `position` of `block`, whose context is `context`, with nothing of it done, is the
// walk's; then what encloses it. A set-word's value read in place is its statement's: the walk takes the
// statement from the set-word. Answers false when a transfer is pending.
[[gnu::noinline]] bool walk_from(
    Run& run, RunScope& scope, std::uint16_t block, std::uint32_t position, std::uint32_t context)
{
    ContextRecord const* record = &run.program.contexts[context];
    Reading reading { .prefix = record->a != 0, .pushed = record->b == 0 };
    if (record->kind == Context::PlainSetValue) {
        record = &run.program.contexts[record->parent];
        reading = as_statement;
    }
    std::uint32_t const after = eval_expression_deferred(code_of(run, block), position, reading);
    if (stack::has_pending()) return false;
    return take_over(run, scope, record->parent, after);
}

// The call shapes of the functions that the program's words held, unbuilt, when it was read: built now
// (which may collect: each word is read again while the program still stands), and the program read again
// at its next run, with their calls as its own.
[[gnu::noinline]] void build_shapes(Program& program)
{
    bool built = false;
    for (std::uint32_t const index : program.unshaped) {
        if (!valid(program)) break;
        Cell const* const value = value_of(program, index);
        if (!value || !type_ids::is_function(cell::type_of(*value)) || cell::type_of(*value) == type_ids::op
            || known_shape(*value) != 0)
            continue;
        Rooted const function(*value);
        NodeId descriptors;
        call_shape(*function, descriptors);
        built = true;
    }
    program.unshaped.clear();
    if (!built) return;
    program.stale = true;
    program.changes = ~std::uint64_t { 0 };
}

// After a step that may have run code: whether the program still stands for the code, with tracing off.
inline bool still_valid(Run& run)
{
    return !trace::state.on && valid(run.program);
}

// Whether the function a Callee step with `b` found is what it was read for: the native `e`; or a function!
// whose spec reads as the refined site `e`, its descriptors kept in the step while no collection has run.
[[gnu::noinline]] bool known_refined_function(Program& program, Instruction& step, Cell const& function)
{
    if (step.op_key == function::record_cell(function, 1).word2 && step.site == gc::state.collections) return true;
    std::optional<RefinedSite> const site
        = read_refined_site(program.constants[program.refined_paths[step.e]], function);
    if (!site || *site != program.refined[step.e]) return false;
    step.op_key = function::record_cell(function, 1).word2;
    step.site = gc::state.collections;
    return true;
}
[[gnu::always_inline]] inline bool known_callee(Program& program, Instruction& step, Cell const& function)
{
    if (step.b == 1) return native::index_of(function) == static_cast<std::int32_t>(step.e);
    return known_refined_function(program, step, function);
}

// A function! called from a program whose body has one: its frame pushed after the function value at
// `slot`, its arguments and locals in it. As the walk runs the body in the call frame (run_function_frame):
// the frame opened, the trace switch kept, a return or exit aimed at it taken. The result takes the
// function value's place, the new top cell. Answers false when a transfer is pending past it.
[[gnu::always_inline]] inline bool call_program(Program& callee, RunScope& scope, Cell* slot, NodeId context)
{
    CallFrame* const frame = stack::top_frame();
    context::set_stack_values(context, stack::state.base);
    stack::set_top_frame_bit28(true);
    if (callee.blocks[0].library) stack::flag_top_frame_library();
    bool const trace_was = trace::state.on;
    std::uint32_t const frameless = scope.frameless();
    try {
        bool const finished = run_in_scope(callee, scope, stack::state.base);
        if (!finished) {
            scope.leave_frameless_to(frameless);
            bool const ours = stack::state.frame_top == frame + 1;
            if (!ours || (stack::state.pending != UnwindCode::Return && stack::state.pending != UnwindCode::Exit)) {
                trace::state.on = trace_was;
                return false;
            }
            stack::clear_pending();
            stack::land(frame);
            stack::keep_first();
        }
    } catch (Unwind const& unwind) {
        scope.leave_frameless_to(frameless);
        trace::state.on = trace_was;
        bool const ours = stack::state.frame_top == frame + 1;
        if (!ours || (unwind.code != UnwindCode::Return && unwind.code != UnwindCode::Exit)) throw;
        stack::land(frame);
        stack::keep_first();
    } catch (...) {
        scope.leave_frameless_to(frameless);
        trace::state.on = trace_was;
        throw;
    }
    trace::state.on = trace_was;
    Cell const result = *stack::state.base;
    stack::pop_frame_keep_restore();
    *slot = result;
    stack::cut_to(slot + 1);
    return true;
}

// The program a function!'s body runs from when it is called from the step, as the walk would run it in the
// call frame (a block, nothing tracing or quieted, no attributes), kept in the step; else nullptr.
[[gnu::noinline]] Program* find_callee_program(Instruction& step, Cell const& function)
{
    Cell const body = function::record_cell(function, function::body_cell);
    if (cell::type_of(body) != type_ids::block) return nullptr;
    NodeId const context = function::context_of(function);
    Program* callee = step.callee;
    if (!callee || callee->context != context || callee->blocks[0].series.word2 != body.word2
        || callee->blocks[0].series.word1 != body.word1 || !valid(*callee))
        step.callee = callee = program_for(body, context);
    if (callee) {
        callee->record = function::record_of(function);
        callee->record_collections = gc::state.collections;
    }
    return callee;
}
[[gnu::always_inline]] inline Program* callee_program(Instruction& step, Cell const& function)
{
    if (trace::state.quieted || (function.header & function::attribute_flags_mask)) return nullptr;
    Program* const callee = step.callee;
    if (callee && callee->record == function::record_of(function) && callee->record_collections == gc::state.collections
        && callee->context == function::context_of(function) && valid(*callee))
        return callee;
    return find_callee_program(step, function);
}

// The call at `slot` whose arguments are all read and checked (a function!'s trailing cells pushed unless
// `trailing` says they are to be). Answers false when a transfer is pending.
[[gnu::always_inline]] inline bool invoke(Run& run, RunScope& scope, Instruction& step, Cell* slot, bool trailing)
{
    if (cell::type_of(*slot) != type_ids::function) return run_built_in_call(slot);
    std::uint32_t const shape = step.d;
    if (Program* const callee = callee_program(step, *slot)) {
        if (trailing && (shape & call_shape_trailing)) push_trailing(*slot, shape);
        return call_program(*callee, scope, slot, function::context_of(*slot));
    }
    Rooted name(run.program.constants[step.a]);
    if (trailing)
        finish_call_from(slot, *name, code_of(run, step.block), step.position, shape, ~std::uint32_t { 0 } >> 1);
    else
        run_filled_function(slot, *name, code_of(run, step.block), step.position);
    return !stack::has_pending();
}

// invoke for a function! whose trailing cells are pushed, called through a refinement path.
[[gnu::noinline]] bool invoke_filled(Run& run, RunScope& scope, Instruction& step, Cell* slot)
{
    return invoke(run, scope, step, slot, false);
}

// An operator step's fast case for `value`, what its word holds now (0 for none, and for a value not an op!),
// kept with the value's key: its type, wrapped type and entry index alone name the fast case.
[[gnu::noinline]] std::uint8_t learn_operation(Instruction& step, Cell const& value, std::uint64_t key)
{
    step.op_key = key;
    step.site = cell::type_of(value) == type_ids::op ? fast::operation_code(value) : 0;
    return static_cast<std::uint8_t>(step.site);
}
[[gnu::always_inline]] inline std::uint8_t operation_of(Instruction& step, Cell const& value)
{
    constexpr std::uint64_t key_mask = 0xFFFFFFFF'00FF00FFu;
    std::uint64_t head;
    std::memcpy(&head, &value, sizeof head);
    std::uint64_t const key = head & key_mask;
    return key == step.op_key ? static_cast<std::uint8_t>(step.site) : learn_operation(step, value, key);
}

// An operand read in place: a literal, the function's slot or a word's value.
[[gnu::always_inline]] inline Cell const* operand_of(Program& program, Operand kind, std::uint32_t index, Cell* locals)
{
    switch (kind) {
    case Operand::Literal:
        return &program.constants[index];
    case Operand::Local:
        return &locals[index];
    default:
        return value_of(program, index);
    }
}

// The right operand an operator step reads in place.
[[gnu::always_inline]] inline Cell const* right_operand(Program& program, Instruction const& step, Cell* locals)
{
    return operand_of(program, static_cast<Operand>(step.b), step.c, locals);
}

// Whether `value` is the native a ChooseBranch site was read for (index `native`, taking a condition and
// `blocks` blocks, all evaluated; with none, any's or all's block taken as the condition), what the site knows
// of it found again: the condition's typeset.
[[gnu::noinline]] bool know_branch_native(
    BranchSite& site, Cell const& value, std::int32_t native, std::uint32_t blocks)
{
    site.collections = ~std::uint32_t { 0 };
    if (cell::type_of(value) != type_ids::native || native::index_of(value) != native
        || !takes_condition_and_blocks(value, known_shape(value), blocks))
        return false;
    site.native = value;
    site.condition_types = known_descriptors(value)[0];
    site.takes_logic = typeset::has(site.condition_types, type_ids::logic);
    site.collections = gc::state.collections;
    return true;
}

// The branch a ChooseBranch step takes, the condition being its top cell, as the walk chooses it without a
// frame (call_branch_native): 0 or 1, 2 for none (if or unless not taken), or -1 where the walk's call is
// needed: the word no longer holds the native, its spec refuses the condition or the blocks, or either stack
// is full (the call then raises the overflow). The site keeps the native while the word holds the same cell
// and no collection has run: the same cells then name the same native.
[[gnu::always_inline]] inline int choose_branch(
    BranchSite& site, Cell const* value, Cell const& condition, std::int32_t native)
{
    std::uint32_t const blocks = native == natives::index_of("either") ? 2 : 1;
    if (!value || stack::state.frame_top + site.set_value >= stack::state.frame_limit
        || stack::state.top + blocks + 1 + site.set_value >= stack::state.limit)
        return -1;
    if ((std::memcmp(value, &site.native, sizeof(Cell)) != 0 || site.collections != gc::state.collections)
        && !know_branch_native(site, *value, native, blocks))
        return -1;
    TypeId const type = cell::type_of(condition);
    bool truth;
    if (type == type_ids::logic && site.takes_logic) {
        truth = condition.word1 != 0;
    } else {
        if (type == type_ids::unset || !typeset::has(site.condition_types, type)) return -1;
        truth = logic::true_q(condition);
    }
    if (blocks == 2) return truth ? 0 : 1;
    return truth == (native == natives::index_of("if")) ? 0 : 2;
}

// Whether a PlainConditions step's any or all (`native`) may be taken in place: the word holds it, taking its
// block as the site knows, and there is room on both stacks for what the walk's call would push (its frame,
// the branch native's, and the one its block's walk counts, with those of the `nesting` calls around it), so
// that the walk raises any overflow.
[[gnu::always_inline]] inline bool conditions_ready(
    BranchSite& site, Cell const* value, std::int32_t native, std::uint32_t nesting)
{
    if (!value || stack::state.frame_top + 4 + 2 * nesting >= stack::state.frame_limit
        || stack::state.top + 8 + 8 * nesting >= stack::state.limit)
        return false;
    if ((std::memcmp(value, &site.native, sizeof(Cell)) != 0 || site.collections != gc::state.collections)
        && !know_branch_native(site, *value, native, 0))
        return false;
    return typeset::has(site.condition_types, type_ids::block);
}

// Whether `function` is a call answered in place of `arity` arguments, all evaluated, what the site knows of
// it found again.
[[gnu::noinline]] bool know_plain_call(PlainCallSite& site, Cell const& function, std::uint32_t arity)
{
    site.collections = ~std::uint32_t { 0 };
    if (!is_native_like(cell::type_of(function))) return false;
    fast::PlainCall const call = fast::plain_call_of(function);
    if (call == fast::PlainCall::None || fast::arity_of(call) != arity
        || !takes_evaluated_unrefined(function, known_shape(function), arity))
        return false;
    site.function = function;
    site.call = call;
    site.within_spec = call != fast::PlainCall::Not;
    for (std::uint32_t i = 0; i < arity; ++i) {
        site.argument_types[i] = known_descriptors(function)[i];
        for (TypeId const type : fast::answered_types(call, i))
            site.within_spec = site.within_spec && typeset::has(site.argument_types[i], type);
    }
    site.collections = gc::state.collections;
    return true;
}

// What a PlainCall step is to do: its answer given in place of its arguments, the call made on them (a case
// its entry is needed for: another type its spec takes, absolute of -2147483648), or the walk's.
enum class PlainAnswer : std::uint8_t { Given, Call, Walk };

// A PlainCall step's answer in place of its arguments, the top `arity` cells, as the call would give it; the
// walk's where the word no longer holds such a native or action, its spec refuses an argument, or either stack
// is full (the call then raises the overflow), counting the frames and cells the walk would push first (the
// step's `flags`: in_set_value, in_operand, plain_nested); and a port's, whose actor runs code.
[[gnu::noinline]] PlainAnswer answer_plain_call(
    PlainCallSite& site, Cell const* function, std::uint32_t arity, std::uint8_t flags)
{
    std::uint32_t const set_value = (flags & in_set_value) != 0;
    std::uint32_t const operand = (flags & in_operand) != 0 ? 2 : 0;
    std::uint32_t const nested = flags >> std::countr_zero(plain_nested);
    if (!function || stack::state.frame_top + set_value + operand + nested >= stack::state.frame_limit
        || stack::state.top + 2 + set_value + 2 * (operand + nested) >= stack::state.limit)
        return PlainAnswer::Walk;
    if ((std::memcmp(function, &site.function, sizeof(Cell)) != 0 || site.collections != gc::state.collections)
        && !know_plain_call(site, *function, arity))
        return PlainAnswer::Walk;
    // Where the spec takes whatever the answer is given for, the spec is read only for a case left to the call.
    Cell* const arguments = stack::state.top - arity;
    if (site.within_spec && fast::answer(site.call, arguments)) return PlainAnswer::Given;
    for (std::uint32_t i = 0; i < arity; ++i)
        if (!typeset::has(site.argument_types[i], cell::type_of(arguments[i]))) return PlainAnswer::Walk;
    if (!site.within_spec && fast::answer(site.call, arguments)) return PlainAnswer::Given;
    return cell::type_of(arguments[0]) == type_ids::port ? PlainAnswer::Walk : PlainAnswer::Call;
}

// A PlainCall's native or action called by the word constant `word` on its arguments, the top `arity` cells,
// as a Callee and an Invoke step call it: the function value in the first one's place, its frame above it
// with the arguments in it. Such a call runs no code (answer_plain_call leaves ports to the walk). Answers
// false when a transfer is pending.
[[gnu::noinline]] bool call_plain(Cell const& word, Cell const& function, std::uint32_t arity)
{
    std::array<Cell, 2> arguments;
    Cell* const slot = stack::state.top - arity;
    std::copy(slot, slot + arity, arguments.begin());
    *slot = function;
    stack::cut_to(slot + 1);
    stack::push_native_frame_eval(word);
    for (std::uint32_t i = 0; i < arity; ++i) stack::push(arguments[i]);
    return run_built_in_call(slot);
}

// Whether `routine` is a type predicate of the shape a Predicate site was read for (its argument evaluated,
// the rest not fetched), what the site knows of it found again.
[[gnu::noinline]] bool know_predicate(PredicateSite& site, Cell const& routine)
{
    site.collections = ~std::uint32_t { 0 };
    if (cell::type_of(routine) != type_ids::routine || known_shape(routine) != site.shape
        || !is_type_predicate(routine, site.shape))
        return false;
    std::int32_t const index = routines::entry_index(routine);
    site.tested_type = routines::tested_type_at(index);
    site.typeset_word = site.tested_type < 0 ? routines::tested_typeset_word_at(index) : nullptr;
    site.routine = routine;
    site.argument_types = known_descriptors(routine)[0];
    site.collections = gc::state.collections;
    return true;
}

// A Predicate step's answer, as the walk answers a type predicate without a frame (call_type_predicate):
// 0 or 1, or -1 where the walk's call is needed: the word no longer holds such a predicate of the shape
// read, an operator follows the operand, the operand is not plain or is refused by the spec, the typeset
// word holds no typeset, or either stack is full (the call then raises the overflow; see in_set_value). The
// typeset a typeset predicate tests is read at each call, as the walk reads it.
[[gnu::always_inline]] inline int predicate_answer(Program& program, Instruction const& step, Cell* locals)
{
    Cell const* const routine = value_of(program, step.a);
    bool const set_value = step.b & in_set_value;
    if (!routine || stack::state.frame_top + set_value >= stack::state.frame_limit
        || stack::state.top + 2 + set_value >= stack::state.limit)
        return -1;
    PredicateSite& site = program.predicates[step.d];
    if ((std::memcmp(routine, &site.routine, sizeof(Cell)) != 0 || site.collections != gc::state.collections)
        && !know_predicate(site, *routine))
        return -1;
    if (step.b & 4) {
        Cell const* const next = step.b & 8 ? &locals[step.e] : value_of(program, step.e);
        if (next && cell::type_of(*next) == type_ids::op) return -1;
    }
    Cell const* const operand = operand_of(program, static_cast<Operand>(step.b & 3), step.c, locals);
    if (!operand || !is_plain_held(*operand)) return -1;
    TypeId const type = cell::type_of(*operand);
    if (!typeset::has(site.argument_types, type)) return -1;
    if (site.tested_type >= 0) return type == site.tested_type;
    Cell const* const typeset = routines::found_global(*site.typeset_word);
    if (!typeset || cell::type_of(*typeset) != type_ids::typeset) return -1;
    return typeset::has(*typeset, type);
}

// What an operator step's call of its function (call_operator) leaves to do.
enum class Called : std::uint8_t { Next, Pending, TakeOver, Walk };

// An operator step whose fast case did not apply, its left operand the top cell: the operator's function
// called on it and the right operand as the walk's lookahead calls it, where it takes two evaluated
// arguments and the operand reads as a value; else the walk's.
[[gnu::noinline]] Called call_operator(Run& run, RunScope& scope, Instruction& step, Cell const& op_value, Cell* locals)
{
    Cell const* const right = right_operand(run.program, step, locals);
    Cell const function = unwrap_op(op_value);
    if (!right || !is_plain_held(*right) || !takes_two_operands(function)) return Called::Walk;
    Cell const operand = *right;
    Cell* const slot = stack::state.top - 1;
    if (cell::type_of(function) == type_ids::function
        && takes_leading(function, { cell::type_of(*slot), cell::type_of(operand) }))
        if (Program* const callee = callee_program(step, function)) {
            // A function! made an operator (`//`): its frame, arguments and locals as call_operator_on makes
            // them, its body run from its program as an Invoke step runs it.
            Rooted const kept(function);
            stack::cut_to(slot);
            stack::push_call_frame_eval(run.program.constants[step.a], function::context_of(*kept));
            stack::take_back(1);
            stack::push(operand);
            push_trailing(*kept, known_shape(*kept));
            if (!call_program(*callee, scope, slot, function::context_of(*kept))) return Called::Pending;
            return still_valid(run) ? Called::Next : Called::TakeOver;
        }
    if (!call_operator_on(function, run.program.constants[step.a], operand, code_of(run, step.block), step.position))
        return Called::Pending;
    return still_valid(run) ? Called::Next : Called::TakeOver;
}

// An operator of a plain region whose fast case did not take its operands, the two top cells: the native's or
// action's call made on them in place, as call_plain makes a call answered in place. The walk takes it where
// it would take it otherwise: another kind of function, an operand its spec refuses, a port (whose actor runs
// code), either stack near its edge (with room kept for the frames the walk would push around it).
[[gnu::noinline]] Called call_operator_in_place(Cell const& word, Cell const* op_value)
{
    constexpr std::uint32_t frames_around = 2; // a branch's and a set-word's, at most
    if (!op_value || cell::type_of(*op_value) != type_ids::op
        || stack::state.frame_top + frames_around >= stack::state.frame_limit
        || stack::state.top + 2 + frames_around >= stack::state.limit)
        return Called::Walk;
    Cell const function = unwrap_op(*op_value);
    Cell const* const operands = stack::state.top - 2;
    TypeId const left = cell::type_of(operands[0]);
    TypeId const right = cell::type_of(operands[1]);
    if (!is_native_like(cell::type_of(function)) || !takes_two_operands(function) || left == type_ids::port
        || right == type_ids::port || !takes_leading(function, { left, right }))
        return Called::Walk;
    return call_plain(word, function, 2) ? Called::Next : Called::Pending;
}

// The values a loop body's program reads as its locals: none, or those of its function's current call.
[[gnu::always_inline]] inline bool locals_of(Program const& program, Cell*& locals)
{
    locals = nullptr;
    if (program.context == no_node) return true;
    if (!context::has_values(program.context)) return false;
    locals = context::value_cell(program.context, 0);
    return true;
}

// A loop whose iterations run in one execute: what its native does between two, and where they stand.
struct Loop {
    Cell const& body;
    std::int32_t times;
    bool (*advance)(void*);
    void* data;
    std::int32_t& begun;
    Cell* own = nullptr; // the base the current iteration's run found
    bool ended = false; // the last iteration was ended inside execute, and the loop with it
};

[[gnu::always_inline]] inline bool between_iterations(Run& run, RunScope& scope, Loop& loop, Cell*& locals);

// Runs the program's instructions from `step`, the first or a statement of the body the walk handed back (for
// a loop, until its last iteration); answers false when a transfer is pending.
[[gnu::noinline]] bool execute(Run& run, RunScope& scope, Cell* locals, Instruction* step)
{
    Program& program = run.program;
    Instruction* const code = program.code.data();
    // Each op's entry, in the order of Op, kept in each step as the program first runs: a step ends by
    // jumping straight to the next step's entry.
    static void* const entries[] = { &&on_statement, &&on_literal, &&on_local, &&on_word, &&on_operator,
        &&on_operator_local, &&on_operator_literal, &&on_operator_frame, &&on_operator_apply, &&on_operator_top,
        &&on_tail, &&on_callee, &&on_field_callee, &&on_argument, &&on_into_slot, &&on_refined_trailing, &&on_invoke,
        &&on_invoke_refined, &&on_branch, &&on_enter_paren, &&on_leave_paren, &&on_enter_in_place, &&on_leave_in_place,
        &&on_branch_finish, &&on_set_local, &&on_set_word_frame, &&on_set_word_finish, &&on_set_word, &&on_get_word,
        &&on_path, &&on_set_path_frame, &&on_set_path_finish, &&on_conditions_enter, &&on_condition,
        &&on_conditions_finish, &&on_walk, &&on_path_index, &&on_choose_branch, &&on_branch_value, &&on_frame_branch,
        &&on_jump, &&on_plain_conditions, &&on_plain_condition, &&on_plain_call, &&on_predicate, &&on_unevaluated,
        &&on_path_step, &&on_path_select, &&on_room, &&on_end };
    static_assert(std::size(entries) == static_cast<std::size_t>(Op::End) + 1);
    auto const entry = [](Instruction const* at) { return at->entry; };
    if (!program.entered) [[unlikely]] {
        for (Instruction& each : program.code) each.entry = entries[static_cast<std::uint8_t>(each.op)];
        program.entered = true;
    }
    // The callees under way, innermost last: the cell each call's result replaces.
    Cell* callees[max_callees];
    std::uint32_t callee_count = 0;
    Cell const* right; // an operator step's right operand, read in place
    goto* entry(step);
on_statement:
    if (step->b) stack::drop_arguments();
    if (!run.library) interp::state.current_position.word1 = step->position;
    goto* entry(++step);
on_literal:
    stack::push(program.constants[step->a]);
    goto* entry(++step);
on_local : {
    Cell const& value = locals[step->a];
    if (!is_plain_held(value)) goto walk_expression;
    stack::push(value);
    goto* entry(++step);
}
on_word : {
    Cell const* const value = value_of(program, step->a);
    if (!value || !is_plain_held(*value)) goto walk_expression;
    stack::push(*value);
    goto* entry(++step);
}
on_operator_local:
    right = &locals[step->c];
    goto operator_step;
on_operator_literal:
    right = &program.constants[step->c];
    goto operator_step;
on_operator:
    right = value_of(program, step->c);
operator_step : {
    Cell const* const op_value = value_of(program, step->a);
    if (!op_value) goto take_over_unless_plain;
    if (std::uint8_t const operation = operation_of(*step, *op_value);
        operation != 0 && right && fast::apply_numbers(operation, stack::state.top[-1], *right))
        goto* entry(++step);
    if (cell::type_of(*op_value) != type_ids::op) goto take_over_unless_plain;
    // A set-word's value read in place goes on in the set-word's frame, as the walk's does.
    if (Context const kind = program.contexts[step->context].kind; kind == Context::PlainSetValue)
        goto take_over_here;
    else if (kind == Context::Plain) {
        // The right operand joins the left on the stack, where room is left for what the walk would push.
        if (!right || stack::state.top + 4 >= stack::state.limit) goto plain_fallback;
        stack::push(*right);
        goto operator_in_place;
    }
    switch (call_operator(run, scope, *step, *op_value, locals)) {
    case Called::Next:
        goto* entry(++step);
    case Called::Pending:
        return false;
    case Called::TakeOver:
        return take_over(run, scope, step->context, step->position + 2);
    case Called::Walk:
        break;
    }
    goto walked_operators;
}
on_operator_frame : {
    Cell const* const op_value = value_of(program, step->a);
    if (!op_value || cell::type_of(*op_value) != type_ids::op) goto take_over_here;
    Cell* const left = stack::state.top - 1;
    TypeId const left_type = cell::type_of(*left);
    std::uint8_t const operation = is_number(left_type) ? operation_of(*step, *op_value) : 0;
    Cell const function = unwrap_op(*op_value);
    // The fast case, or a native's or action's call on the two (its first argument checked first, as the
    // walk checks it before reading the right operand).
    if ((operation != 0 && (left_type == type_ids::integer || fast::takes_floats(operation)))
        || (is_native_like(cell::type_of(function)) && takes_two_operands(function)
            && takes_leading(function, { left_type }))) {
        run.set_operator_root(step->c) = function;
        Cell& name = run.set_operator_root(step->c + 1);
        name = program.constants[step->a];
        stack::cut_to(left);
        stack::push_native_frame_eval(name);
        stack::take_back(1);
        goto* entry(++step);
    }
    goto walked_operators;
}
on_operator_top : {
    Cell const* const op_value = value_of(program, step->a);
    if (!op_value) goto operator_top_not_applied;
    Cell* const left = stack::state.top - 2;
    std::uint8_t const operation = operation_of(*step, *op_value);
    if (operation != 0 && fast::apply_numbers(operation, *left, left[1])) {
        stack::cut_to(left + 1);
        goto* entry(++step);
    }
    if (program.contexts[step->context].kind == Context::Plain) goto operator_in_place;
    goto operator_top_not_applied;
}
operator_in_place:
    // A plain region's operator on the two top cells, called in place; nothing it does is to be repeated, but a
    // collection may have run, and the walk then reads the region again.
    switch (call_operator_in_place(program.constants[step->a], value_of(program, step->a))) {
    case Called::Next:
        if (!still_valid(run)) goto plain_fallback;
        goto* entry(++step);
    case Called::Pending:
        return false;
    default:
        goto plain_fallback;
    }
on_operator_apply:
    apply_operator_frame(run, step->a);
    if (stack::has_pending()) return false;
    if (!still_valid(run)) return take_over(run, scope, program.contexts[step->context].parent, step->d);
    goto* entry(++step);
on_tail:
    if (Cell const* const value = step->b ? &locals[step->a] : value_of(program, step->a);
        value && cell::type_of(*value) == type_ids::op)
        goto take_over_unless_plain;
    goto* entry(++step);
on_callee : {
    Cell const& word = program.constants[step->a];
    Cell const* const value = value_of(program, step->a);
    if (!value || cell::type_of(*value) != static_cast<TypeId>(step->c) || known_shape(*value) != step->d
        || (step->b && !known_callee(program, *step, *value)))
        goto callee_missed;
    Cell* const slot = stack::push(*value);
    if (cell::type_of(*slot) == type_ids::function)
        stack::push_call_frame_eval(word, function::context_of(*slot));
    else
        stack::push_native_frame_eval(word);
    callees[callee_count++] = slot;
    goto* entry(++step);
}
on_field_callee : {
    PathSite& site = program.paths[step->e];
    Cell const* const head = head_of(site, program, locals);
    if (!head || cell::type_of(*head) != type_ids::object) goto callee_missed;
    std::int32_t const field = field_slot(site, *head);
    if (field < 0) goto callee_missed;
    Cell const& value = *context::values_at(object::context_of(*head), static_cast<std::uint32_t>(field));
    if (cell::type_of(value) != type_ids::function || known_shape(value) != step->d) goto callee_missed;
    Cell* const slot = stack::push(value);
    stack::push_call_frame_eval(program.constants[step->a], function::context_of(*slot));
    callees[callee_count++] = slot;
    goto* entry(++step);
}
on_argument : {
    Cell* const slot = callees[callee_count - 1];
    TypeId const type = cell::type_of(stack::state.top[-1]);
    if (std::uint64_t const key = argument_key(*slot, type); key != step->op_key || step->site != gc::state.collections)
        [[unlikely]] {
        if (!typeset::has(known_descriptors(*slot)[step->a], type)) {
            ContextRecord const& record = program.contexts[step->context];
            fire_argument_type(*slot, program.constants[record.c], type, step->c);
        }
        step->op_key = key;
        step->site = gc::state.collections;
    }
    goto* entry(++step);
}
on_into_slot:
    stack::state.base[step->c] = stack::state.top[-1];
    stack::pop(1);
    goto* entry(++step);
on_refined_trailing:
    push_refined_trailing(*callees[callee_count - 1], program.refined[step->e]);
    goto* entry(++step);
on_invoke : {
    if (!invoke(run, scope, *step, callees[--callee_count], true)) return false;
    if (!still_valid(run)) return take_over(run, scope, step->context, step->position);
    goto* entry(++step);
}
on_invoke_refined : {
    Cell* const slot = callees[--callee_count];
    if (!(cell::type_of(*slot) == type_ids::function
                ? invoke_filled(run, scope, *step, slot)
                : run_built_in_call(slot, program.refined[step->e].refinements.data())))
        return false;
    if (!still_valid(run)) return take_over(run, scope, step->context, step->position);
    goto* entry(++step);
}
on_branch : {
    Cell const* const base = stack::state.base;
    std::int32_t const native = static_cast<std::int32_t>(step->a);
    if (native == natives::index_of("either")) {
        if (cell::type_of(base[0]) == type_ids::unset) fire_error(err::script::no_return);
        step = code + (logic::true_q(base[0]) ? step->c : step->d);
        goto* entry(step);
    }
    bool const wanted = native == natives::index_of("if");
    if (logic::true_q(base[0]) != wanted) {
        stack::set_only_result(none_value);
        step = code + step->e;
        goto* entry(step);
    }
    step = code + step->c;
    goto* entry(step);
}
on_enter_in_place:
    stack::drop_arguments();
    ++interp::state.runs;
    run.set_root(step->a) = interp::state.current_position;
    if (!run.library) interp::state.current_position = program.blocks[step->a].series;
    run.anchors[step->a] = stack::state.base;
    goto* entry(++step);
on_leave_in_place:
    interp::state.current_position = run.root(step->a);
    step = code + step->c;
    goto* entry(step);
on_branch_finish:
    finish_native_call(callees[--callee_count]);
    goto* entry(++step);
on_enter_paren:
    ++interp::state.runs;
    run.set_root(step->a) = interp::state.current_position;
    if (!run.library) interp::state.current_position = program.blocks[step->a].series;
    run.owns[step->a] = stack::state.base;
    scope.enter_frameless();
    stack::raise_base();
    run.anchors[step->a] = stack::state.base;
    goto* entry(++step);
on_leave_paren:
    stack::lower_base_keep(run.owns[step->a]);
    scope.leave_frameless();
    interp::state.current_position = run.root(step->a);
    goto* entry(++step);
on_set_local:
    locals[step->a] = stack::state.top[-1];
    goto* entry(++step);
on_set_word_frame : {
    Cell const& word = program.constants[step->a];
    stack::push_native_frame_eval(word);
    stack::push(word);
    goto* entry(++step);
}
on_set_word_finish : {
    Cell* const base = stack::state.base;
    if (step->b) {
        if (cell::type_of(base[1]) != type_ids::unset)
            if (Cell* const slot = set_slot_of(program, step->a)) {
                *slot = base[1];
                base[0] = base[1];
                stack::keep_first();
                stack::pop_frame_keep();
                goto* entry(++step);
            }
        // Another context's word whose change an owner hears, or no value: as the walk assigns it.
        eval_set_word_finish(code_of(run, step->block), step->position, base);
        if (!still_valid(run)) return take_over(run, scope, program.contexts[step->context].parent, step->position);
        goto* entry(++step);
    }
    if (cell::type_of(base[1]) == type_ids::unset) fire_error(err::script::need_value, base);
    locals[step->a] = base[1];
    base[0] = base[1];
    stack::keep_first();
    stack::pop_frame_keep();
    goto* entry(++step);
}
on_set_word : {
    Cell* const slot = set_slot_of(program, step->a);
    if (!slot) goto take_over_here;
    *slot = stack::state.top[-1];
    goto* entry(++step);
}
on_get_word : {
    Cell const* const value = value_of(program, step->a);
    if (!value) goto walk_expression;
    stack::push(*value);
    goto* entry(++step);
}
on_path : {
    if (Cell value; step->b && read_site(program.paths[step->c], program, locals, value)) {
        stack::push(value);
        // A map's look-up may have collected: a region's steps read on only while the program stands.
        if (step->b == path_in_region && !valid(program)) goto plain_fallback;
        goto* entry(++step);
    }
    if (step->b == path_in_region) goto plain_fallback;
    Cell const path = program.constants[step->a];
    std::uint32_t const after = eval_path(
        path, code_of(run, step->block), step->position + 1, { .mode = PathMode::Evaluate, .pushed = true });
    if (stack::has_pending()) return false;
    if (after != step->d || !still_valid(run)) return take_over(run, scope, step->context, after);
    goto* entry(++step);
}
on_set_path_frame:
    run.set_operator_root(step->c) = program.constants[step->a];
    stack::push_native_frame_eval(words::word_of(words::Word::set_path));
    goto* entry(++step);
on_set_path_finish:
    if (step->b == set_plain) {
        // A value read in place, with no frame around it: set by the site, or in the frame pushed then.
        if (!set_site<true>(program.paths[step->a], program, locals, program.constants[step->d])) {
            if (!set_path_in_frame(run, *step)) return false;
            if (!still_valid(run)) return take_over(run, scope, step->context, step->position);
        }
        goto* entry(++step);
    }
    if (step->b > 1 ? set_in_holder(*step, program, locals, run.operator_root(step->c))
                    : step->b && set_site<false>(program.paths[step->a], program, locals, run.operator_root(step->c))) {
        stack::keep_first();
        stack::pop_frame_keep();
        goto* entry(++step);
    }
    if (!finish_set_path(run, step->c, code_of(run, step->block))) return false;
    if (!still_valid(run)) return take_over(run, scope, program.contexts[step->context].parent, step->position);
    goto* entry(++step);
on_conditions_enter:
    stack::set_only_result(none_value);
    stack::drop_arguments();
    scope.enter_frameless();
    run.anchors[step->a] = stack::state.base;
    goto* entry(++step);
on_condition:
    if (logic::true_q(*stack::state.base) == static_cast<bool>(step->b)) {
        if (!step->b) stack::set_only_result(none_value);
        step = code + step->e;
        goto* entry(step);
    }
    if (!step->c)
        stack::drop_arguments();
    else if (step->b)
        stack::set_only_result(none_value);
    goto* entry(++step);
on_conditions_finish:
    scope.leave_frameless();
    finish_native_call(callees[--callee_count]);
    goto* entry(++step);
on_unevaluated:
    fetch_unevaluated(code_of(run, step->block), static_cast<ArgumentKind>(step->b), step->position);
    if (stack::has_pending()) return false;
    if (!still_valid(run)) return take_over(run, scope, step->context, step->position + 1);
    goto* entry(++step);
on_walk:
    if (step->b) build_shapes(program);
    goto walk_expression;
on_choose_branch : {
    int const chosen
        = choose_branch(program.branches[step->site], value_of(program, step->a), stack::state.top[-1], step->b);
    if (chosen < 0) goto plain_fallback;
    if (chosen == 2) {
        stack::state.top[-1] = none_value;
        step = code + step->e;
        goto* entry(step);
    }
    step = code + (chosen == 0 ? step->c : step->d);
    goto* entry(step);
}
on_branch_value : {
    Cell* const top = stack::state.top;
    top[-2] = top[-1];
    stack::cut_to(top - 1);
    step = code + step->c;
    goto* entry(step);
}
on_frame_branch : {
    // As the walk pushes the native's frame once the branch is chosen: its value where the condition was.
    // The native's arguments, the condition and the blocks, are not pushed: the branch run in place drops
    // them before anything could see them, and the branch site made room for them.
    Cell* const slot = stack::state.top - 1;
    *slot = *value_of(program, step->a);
    stack::push_native_frame_eval(program.constants[step->a]);
    callees[callee_count++] = slot;
    goto* entry(++step);
}
on_jump:
    step = code + step->c;
    goto* entry(step);
on_plain_conditions:
    if (!conditions_ready(program.branches[step->site], value_of(program, step->a), step->b, step->c))
        goto plain_fallback;
    goto* entry(++step);
on_plain_condition : {
    // As any and all test each value: the one whose truth ends the block answers for any, none! for all; at
    // the end, none! for any and the last value for all.
    Cell* const top = stack::state.top - 1;
    if (logic::true_q(*top) == static_cast<bool>(step->b)) {
        if (!step->b) *top = none_value;
        step = code + step->e;
        goto* entry(step);
    }
    if (!step->c)
        stack::cut_to(top);
    else if (step->b)
        *top = none_value;
    goto* entry(++step);
}
on_plain_call : {
    Cell const* const function = value_of(program, step->a);
    switch (answer_plain_call(program.plain_calls[step->d], function, step->c, step->b)) {
    case PlainAnswer::Given:
        stack::cut_to(stack::state.top - (step->c - 1));
        goto* entry(++step);
    case PlainAnswer::Call:
        if (step->b >= plain_nested) goto plain_fallback;
        if (!call_plain(program.constants[step->a], *function, step->c)) return false;
        // Nothing ran, but a collection may have: where the program no longer stands, the walk reads the
        // region again (the call has no effect to repeat).
        if (!still_valid(run)) goto plain_fallback;
        goto* entry(++step);
    default:
        goto plain_fallback;
    }
}
on_path_index:
    if (!select_in_place(program.paths[step->c], program, locals)) goto plain_fallback;
    goto* entry(++step);
on_path_step:
    if (!step_in_place(program.paths[step->c], program, locals)) goto plain_fallback;
    goto* entry(++step);
on_path_select:
    if (!select_by_top(program)) goto plain_fallback;
    goto* entry(++step);
on_predicate : {
    int const answer = predicate_answer(program, *step, locals);
    if (answer < 0) goto walk_expression;
    stack::push(logic::make(answer != 0));
    goto* entry(++step);
}
on_room:
    if (stack::state.top + step->c >= stack::state.limit) goto plain_fallback;
    goto* entry(++step);

on_end:
    if (run.loop) [[unlikely]] {
        if (!trace::state.on && between_iterations(run, scope, *run.loop, locals)) {
            step = code;
            goto* entry(step);
        }
    }
    return true;

callee_missed:
    // The word no longer holds what the program was read with: where that keeps happening, the program is read
    // again for what it holds now.
    if (program.callee_misses.note(interp::state.runs)) {
        program.stale = true;
        program.changes = ~std::uint64_t { 0 };
    }
    goto walk_expression;
walk_expression:
    if (program.contexts[step->context].kind == Context::Plain) goto plain_fallback;
    return walk_from(run, scope, step->block, step->position, step->context);
take_over_here:
    return take_over(run, scope, step->context, step->position);

take_over_unless_plain:
    // An operator step that did not apply its operator (its left operand the top cell), or a tail step that
    // met an op!: the walk takes over there, or from a plain region's start.
    if (program.contexts[step->context].kind == Context::Plain) goto plain_fallback;
    goto take_over_here;

plain_fallback : {
    // A plain paren's step found what it does not read: what the paren pushed is dropped, and the walk reads
    // it again with what holds it, as if it had not begun: a term from its start, a right operand with its
    // operator. (The walk finishes the statement: `step` is left alone, so that the steps' jumps keep their
    // entry's load folded into the jump.)
    // A region that keeps missing is left to the walk from its first step on.
    ContextRecord& region = program.contexts[step->context];
    if (region.misses.note(interp::state.runs)) {
        code[region.first].op = Op::Walk;
        code[region.first].entry = &&on_walk;
    }
    stack::cut_to(run.cell_at(region.block, region.depth));
    if (region.b) return take_over(run, scope, code[region.c].context, code[region.c].position);
    return walk_from(run, scope, region.block, region.a, region.parent);
}

operator_top_not_applied : {
    // An operator whose right operand was a plain paren, not applied: the paren's value is dropped and the
    // walk reads the paren again with the operator (and those after it).
    if (program.contexts[step->context].kind == Context::Plain) goto plain_fallback;
    stack::cut_to(stack::state.top - 1);
    Cell const* const op_value = value_of(program, step->a);
    if (!op_value || cell::type_of(*op_value) != type_ids::op
        || program.contexts[step->context].kind == Context::PlainSetValue)
        goto take_over_here;
    goto walked_operators;
}

walked_operators : {
    // The operator and those after it, by the walk's lookahead on the top cell; the program goes on after
    // them while it still stands.
    Cell const op = *word::find_value(program.constants[step->a]);
    std::uint32_t const after
        = eval_infix_deferred(code_of(run, step->block), step->position, stack::state.top - 1, op);
    if (stack::has_pending()) return false;
    if (after != step->d || !still_valid(run)) return take_over(run, scope, step->context, after);
    step = code + step->e;
    goto* entry(step);
}
}

// The beginning of a run of a program's statements, in a run made ready: counted, the position kept, the
// walk counted as a frame, the base raised above the arguments and locals. Answers the base the run found.
[[gnu::always_inline]] inline Cell* begin_statements(Run& run, RunScope& scope)
{
    ++interp::state.runs;
    Cell* const own = stack::state.base;
    scope.enter_frameless();
    stack::raise_base();
    run.anchors[0] = stack::state.base;
    if (!run.library) interp::state.current_position = run.program.blocks[0].series;
    return own;
}

// Its end: the value lands in the base the run found.
[[gnu::always_inline]] inline void end_statements(Run& run, RunScope& scope, Cell* own)
{
    if (trace::state.on) {
        Code const code = code_of(run, 0);
        trace::event(trace::exit, &code.series, static_cast<std::int32_t>(code.end), nullptr, stack::state.base);
    }
    stack::lower_base(own);
    scope.leave_frameless();
}

// One run of a program's statements (for a loop, those of its iterations that end inside execute). Answers
// false when a transfer is pending.
[[gnu::always_inline]] inline bool run_statements(Run& run, RunScope& scope, Cell* locals)
{
    Loop* const loop = run.loop;
    Cell* const own = begin_statements(run, scope);
    if (loop) loop->own = own;
    if (!execute(run, scope, locals, run.program.code.data())) return false;
    // Where the walk took over and ended a statement of the body, the program goes on from the next one.
    while (resume_at) [[unlikely]] if (!execute(run, scope, locals, std::exchange(resume_at, nullptr))) return false;
    if (loop && loop->ended) return true;
    end_statements(run, scope, loop ? loop->own : own);
    return true;
}

// The loop native's step between two iterations, once the one before has ended: false when the loop has
// ended. The iteration before and the native's step may have run code or collected: where the program no
// longer stands, its function's call is gone or tracing came on, the next iteration is the walk's.
[[gnu::always_inline]] inline bool next_iteration(Run& run, Loop& loop, Cell*& locals)
{
    if (loop.begun >= loop.times) return false;
    // Between iterations the loop's own position is the current one, as after a run.
    interp::state.current_position = run.position;
    if (!loop.advance(loop.data)) return false;
    ++loop.begun;
    if (trace::state.on || !valid(run.program) || !locals_of(run.program, locals)) {
        eval_loop_body_deferred(loop.body);
        return false;
    }
    return true;
}

// Between two iterations of a loop run in one execute, with tracing off: the iteration that ended ends as
// run_statements ends it, the loop native takes its step, and the next iteration begins as run_statements
// begins it. False once the loop has ended, its last iteration ended here (or walked, where the program no
// longer stands for the code, the function's call is gone or tracing came on).
[[gnu::always_inline]] inline bool between_iterations(Run& run, RunScope& scope, Loop& loop, Cell*& locals)
{
    end_statements(run, scope, loop.own);
    loop.ended = true;
    if (!next_iteration(run, loop, locals)) return false;
    loop.own = begin_statements(run, scope);
    loop.ended = false;
    return true;
}

// As the walk runs a function's body in its call frame (walk_framed for a body), in the run scope `scope`
// (a callee's is its caller's: the call undoes what it counts when a transfer passes it): the library's state
// set where it differs, the body's value in the frame's base.
[[gnu::always_inline]] inline bool run_in_scope(Program& program, RunScope& scope, Cell* locals)
{
    bool const library = program.blocks[0].library;
    if (library == series::library_state.running && !(library ? trace::state.on : trace::state.quieted)) [[likely]] {
        Run run(program, library);
        return run_statements(run, scope, locals);
    }
    trace::LibraryScope const quiet(library);
    Run run(program, library);
    return run_statements(run, scope, locals);
}
[[gnu::always_inline]] inline bool run_program(Program& program, Cell* locals)
{
    RunScope scope;
    return run_in_scope(program, scope, locals);
}

// A loop body's program, and the locals it reads, when it may run now: with tracing off, and its code the
// library's as the code around it is (the walk frames the body otherwise). A loop in a function's body reads
// and sets that function's arguments and locals by their slots, as its body does: they are the values of its
// current call (none when no call runs: the walk says so).
[[gnu::always_inline]] inline bool loop_program(Cell const& body, Program*& program, Cell*& locals)
{
    if (trace::state.on || series::library_state.setting_up) return false;
    std::uint32_t const flags = node::buffer(body.word2)->flags;
    if ((flags & series_flags::walked) || ((flags & series_flags::library) != 0) != series::library_state.running)
        return false;
    program = program_for(body, no_node, true);
    return program && locals_of(*program, locals);
}

}

void init()
{
    gc::add_callback(mark_roots);
}

bool run_loop_body(Cell const& body)
{
    Program* program;
    Cell* locals;
    if (!loop_program(body, program, locals)) return false;
    run_program(*program, locals);
    return true;
}

namespace {

// The iterations of run_loop_body_times once its program may run.
[[gnu::noinline]] void run_loop_times(Cell const& body, Program& program, Cell* locals, std::int32_t times,
    bool (*advance)(void*), void* data, std::int32_t& begun)
{
    bool const library = program.blocks[0].library;
    trace::LibraryScope const quiet(library);
    RunScope scope;
    Run run(program, library);
    Loop loop { .body = body, .times = times, .advance = advance, .data = data, .begun = begun };
    run.loop = &loop;
    // The iterations end inside execute unless tracing comes on: the rest are then taken here.
    while (run_statements(run, scope, locals) && !loop.ended && next_iteration(run, loop, locals)) { }
}

}

bool run_loop_body_times(Cell const& body, std::int32_t times, bool (*advance)(void*), void* data, std::int32_t& begun)
{
    Program* program;
    Cell* locals;
    if (!loop_program(body, program, locals)) return false;
    run_loop_times(body, *program, locals, times, advance, data, begun);
    return true;
}

bool run_body(Cell const& body)
{
    // Programs are made for the user's code and the library's as they run after start-up.
    if ((node::buffer(body.word2)->flags & series_flags::walked) || series::library_state.setting_up) return false;
    CallFrame const* const frame = stack::top_frame();
    if (!frame->is_function() || frame->function_context == no_node) return false;
    Program* const program = program_for(body, frame->function_context);
    if (!program) return false;
    run_program(*program, stack::state.base);
    return true;
}

}
