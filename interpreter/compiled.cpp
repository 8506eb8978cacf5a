// Compiled bodies: the reading of a function's or a loop's body into a program, the program's run, and the
// walk's taking over where a step finds the code or a definition changed.

#include "interpreter/compiled.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "datatypes/context.h"
#include "datatypes/function.h"
#include "datatypes/logic.h"
#include "datatypes/map.h"
#include "datatypes/native.h"
#include "datatypes/object.h"
#include "datatypes/runtime_words.h"
#include "datatypes/typeset.h"
#include "datatypes/word.h"
#include "interpreter/calls.h"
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

// ---- Programs ------------------------------------------------------------------------------------------

enum class Op : std::uint8_t {
    Statement, // a later statement of block `a` at `position`: the arguments dropped, the position set
    Literal, // push constant `a`
    Local, // push the function's slot `a` (a value neither unset! nor callable)
    Word, // push the value of the word constant `a` (likewise)
    Operator, // the op word constant `a` on the top cell and a right operand read in place: `b` its kind,
              // `c` its constant or slot; `d`, `e`: the position and step after the operators of the chain
    OperatorFrame, // the op word constant `a`, its right operand read in its frame; `c`: its roots; `d`, `e`
    OperatorApply, // the operator whose roots are `a` applied to the two cells of its frame; `d`: after them
    OperatorTop, // the op word constant `a` applied to the two top cells, a plain paren's value on top; `d`, `e`
    Tail, // the word constant `a` (at `position`; with `b`, the function's slot `a`) must hold no op!
    Callee, // the word constant `a` holds a function of type `c` and call shape `d` (and with `b`, the
            // native `e`): pushed, its frame pushed
    FieldCallee, // the path site `e` reads a function! of call shape `d`, called by the name constant `a`:
                 // pushed, its frame pushed
    Argument, // the top cell checked against descriptor entry `a`, the argument numbered `c`
    Invoke, // the call of the word constant `a` (shape `d`) made, its arguments read
    Branch, // if, unless or either (native `a`) chooses: the steps of its blocks at `c` and `d`, `e` its end
    EnterParen, // block `a` run in no frame
    LeaveParen,
    EnterInPlace, // block `a` run in its native's frame
    LeaveInPlace, // to the branch's end at `c`
    BranchFinish, // the native's result takes its value's place, `a` cells above the block's anchor
    SetLocal, // the top cell is the function's slot `a` now
    SetWordFrame, // the set-word constant `a`'s frame pushed
    SetWordFinish, // the set-word's value checked and assigned to slot `a` (with `b`, to the word constant
                   // `a`), its frame popped
    SetWord, // the top cell assigned to the word constant `a` where it has a slot of its own; `position` after it
    GetWord, // push the value of the get-word constant `a` (where it has none, the walk reads it)
    Path, // the path constant `a` read (or called): its value pushed, the walk going on unless it ends at `d`;
          // with `b`, the path site `c` reads it when it can
    SetPathFrame, // the set-path's frame pushed
    SetPathFinish, // the set-path kept in root `c` set to the value in its frame, the frame popped; with `b`,
                   // the path site `a` sets it when it can
    ConditionsEnter, // the block `a` of any or all begins in the native's frame
    Condition, // the value in the base tested: its truth `b` ends the block; `c` for the last
    ConditionsFinish, // the value of any or all takes its function's place
    Walk, // the expression from `position` is the walk's, and what encloses it
    ChooseBranch, // the word constant `a` holds if, unless or either (the native `b`) taking the plain condition
                  // on top, as the branch site `site` knows it: its branch's steps at `c` (or `d`), a branch not
                  // taken ending at `e`
    BranchValue, // a plain branch's value takes the condition's place: the call ends, at `c`
    FrameBranch, // the native of the word constant `a` in the condition's place, its frame pushed with the
                 // condition and the literal blocks `c` (and `e` when `b` is 2)
    Jump, // to `c`
    Predicate, // the word constant `a` holds the type predicate of the predicate site `d`, called on an operand
               // read in place (`b` & 3 its kind, `c` its constant or slot) and followed by no operator (with
               // `b` & 4, the word constant `e`, or with `b` & 8 the slot `e`, must hold no op!): its answer
               // pushed
    End,
};

// A right operand read in place.
enum class Operand : std::uint8_t { Literal, Local, Word };

// Where a step stands, for the walk to take over from it: each context names its enclosing one.
enum class Context : std::uint8_t {
    Body,
    Paren,
    InPlace,
    Expression,
    Argument,
    RightOperand,
    SetValue,
    PlainSetValue,
    SetPathValue,
    BranchCall,
    Conditions,
    Plain
};

struct ContextRecord {
    Context kind;
    std::uint16_t block = 0; // the block whose anchor `depth` counts from
    std::uint32_t parent = 0;
    std::uint32_t depth = 0; // Expression: the value's cell; Argument, BranchCall: the function's; SetValue:
                             // the frame's; Plain: the paren's value's
    std::uint32_t a = 0; // Expression: 1 for a prefix reading; Argument: arguments done; RightOperand,
                         // SetPathValue: root; Conditions: 1 for any; Plain: a term's position
    std::uint32_t b = 0; // Expression: 1 for a statement; Argument: the call shape; RightOperand: the fast case;
                         // Conditions: the block of any or all; Plain: 1 for a right operand
    std::uint32_t c = 0; // Argument: the callee's word (constant); BranchCall, Conditions, Paren: the position
                         // after it; Plain: a right operand's OperatorTop step
};

struct Instruction {
    Op op;
    std::uint8_t b = 0;
    std::uint16_t block = 0;
    std::uint32_t a = 0;
    std::uint32_t c = 0;
    std::uint32_t d = 0;
    std::uint32_t e = 0;
    std::uint32_t position = 0; // in the block: where the step's expression (or operator, or tail) stands
    std::uint32_t context = 0;
    std::uint32_t site = 0; // ChooseBranch: its branch site
    struct Program* callee = nullptr; // Invoke: the program the callee's body had at the last call
};

// A block inlined into the program (the body is the first): its cells as read, to check they still stand.
struct Block {
    Cell series; // the block value run (its index where the code starts)
    std::uint32_t length = 0; // the cell count when read
    std::vector<Cell> cells;
    bool library = false;
};

// A path of a head word and one element, read or set in place where it can be: an object's field named by
// a word (`Field`), its slot kept from the last look-up in that object's context (found again after a
// collection, which may give the context's node to another); a block's item by an integer or a get-word's
// value (`Index`); a map's value by any of those as its key.
enum class SiteKind : std::uint8_t { Field, Index };
struct PathSite {
    SiteKind kind;
    bool local_head = false; // the head is the function's slot `head`, else the word constant `head`
    bool local_selector = false; // Index: the get-word is the function's slot `selector.word3`
    std::uint32_t head = 0;
    Cell selector; // the element
    NodeId context = no_node; // Field: the object context the slot was found in
    std::uint32_t slot = 0;
    std::uint32_t collections = 0;
};

// A type predicate's call site: the call shape read, and the routine the site last met with what it found of
// it (the typeset its spec gives the argument, its entry index), kept while no collection has run since: the
// same cells then name the same routine, whose record does not change.
struct PredicateSite {
    std::uint32_t shape = 0;
    Cell routine {};
    std::uint32_t collections = ~std::uint32_t { 0 };
    Cell argument_types {};
    std::int32_t index = -1;
};

// A plain branch call's site: the native it last found taking the condition and blocks as the walk's
// frameless call takes them, and the typeset its spec gives the condition, kept while no collection has
// run since (the same cells then name the same native).
struct BranchSite {
    Cell native {};
    std::uint32_t collections = ~std::uint32_t { 0 };
    Cell condition_types {};
};

struct ValueSlot {
    Cell* cell = nullptr;
    std::uint64_t moves = ~std::uint64_t { 0 }; // memory::state.moves when it was found: never at first
};

struct Program {
    NodeId context = no_node; // the function's context: words bound to it are its locals
    std::vector<Instruction> code;
    std::vector<Cell> constants;
    std::vector<ContextRecord> contexts;
    std::vector<Block> blocks;
    std::vector<PathSite> paths;
    std::vector<PredicateSite> predicates;
    std::vector<BranchSite> branches;
    // The paths the sites read and the parens read as plain numbers: their cells checked as the blocks' are.
    std::vector<Block> checked_cells;
    // Per constant, the value cell its word was last found at in a series, while no buffer has moved since.
    std::vector<ValueSlot> value_slots;
    std::uint32_t roots = 0; // root cells a run keeps at most
    std::uint64_t changes = 0; // series::code_changes when the cells were last found the same
    std::uint32_t collections = 0;
};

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

bool is_number(TypeId type)
{
    return type == type_ids::integer || type == type_ids::float_;
}

// Whether a function of a known call shape takes `type` as its first fetched argument.
bool takes_first(Cell const& function, TypeId type)
{
    Cell const* const entries = known_descriptors(function);
    for (std::uint32_t i = 0; i < (known_shape(function) & call_shape_leading_mask); ++i)
        if (argument_kind(entries[i]) != ArgumentKind::NotFetched) return typeset::has(entries[i], type);
    return false;
}

// The slot of the object's field that a field site names, found again when the object's context is another
// or a collection has run since; -1 when the object has no such field.
[[gnu::always_inline]] inline std::int32_t field_slot(PathSite& site, Cell const& object)
{
    NodeId const context = object::context_of(object);
    if (context != site.context || site.collections != gc::state.collections) [[unlikely]] {
        std::int32_t const slot = object::path_slot(object, site.selector);
        if (slot < 0) return -1;
        site.context = context;
        site.slot = static_cast<std::uint32_t>(slot);
        site.collections = gc::state.collections;
    }
    return static_cast<std::int32_t>(site.slot);
}

// ---- Reading a body --------------------------------------------------------------------------------------

constexpr std::uint32_t max_blocks = 16;
constexpr std::uint32_t max_nesting = 8;
constexpr std::uint32_t max_roots = 32; // a program's blocks and twice its operators in frames at once
constexpr std::uint32_t max_callees = 16; // calls under way at once in one statement
constexpr std::uint32_t max_plain_nesting = 4; // parens within a plain paren

class Reader {
public:
    // A loop body's reader takes the context of the first word it meets whose values lie on the stack: the
    // function whose body holds the loop.
    Reader(Program& program, NodeId context, bool takes_context)
        : m_program(program)
        , m_context(context)
        , m_takes_context(takes_context)
    {
        m_program.context = context;
    }

    // The body's statements; false when it holds anything a program does not.
    bool body(Cell const& body)
    {
        std::uint32_t const context = add_context({ .kind = Context::Body });
        return statements(body, context) && m_program.blocks.size() + 2 * m_program.roots <= max_roots
            && m_max_callees <= max_callees;
    }

private:
    struct Place {
        std::uint16_t block;
        Cell const* cells; // the block's cells from its head
        std::uint32_t length;
    };

    std::uint32_t constant(Cell const& cell)
    {
        m_program.constants.push_back(cell);
        return static_cast<std::uint32_t>(m_program.constants.size() - 1);
    }

    std::uint32_t add_context(ContextRecord record)
    {
        m_program.contexts.push_back(record);
        return static_cast<std::uint32_t>(m_program.contexts.size() - 1);
    }

    std::uint32_t emit(Instruction instruction)
    {
        instruction.block = m_place.block;
        m_program.code.push_back(instruction);
        return static_cast<std::uint32_t>(m_program.code.size() - 1);
    }

    std::uint32_t here() const { return static_cast<std::uint32_t>(m_program.code.size()); }

    Cell const& at(std::uint32_t position) const { return m_place.cells[position]; }

    Cell const* operator_at(std::uint32_t position) const
    {
        return position < m_place.length ? operator_value(at(position)) : nullptr;
    }

    static Cell const* operator_value(Cell const& cell)
    {
        if (cell::type_of(cell) != type_ids::word) return nullptr;
        Cell const* value = word::find_value(cell);
        return value && cell::type_of(*value) == type_ids::op ? value : nullptr;
    }

    // What a program does not hold: the body is walked.
    bool refuse()
    {
        m_refused = true;
        return false;
    }

    // The expression from `start` (nothing of it read yet) is left to the walk, and with it the rest of its
    // block: the reading of the block ends there.
    bool walk_from(std::uint32_t start, std::uint32_t context)
    {
        emit({ .op = Op::Walk, .position = start, .context = context });
        return false;
    }

    // A block's statements, its cells kept; false when the body is refused. The expressions of the block of
    // any or all are each followed by their test.
    enum class Steps : std::uint8_t { Statements, Any, All };
    bool statements(Cell const& series, std::uint32_t context, Steps steps = Steps::Statements)
    {
        if (m_program.blocks.size() >= max_blocks || m_nesting >= max_nesting) return refuse();
        SeriesBuffer* const buffer = node::buffer(series.word2);
        std::uint32_t const length = buffer->cell_count();
        if (series.word1 >= length) return refuse();
        Block block;
        block.series = series;
        block.length = length;
        block.cells.assign(buffer->head_cell() + series.word1, buffer->head_cell() + length);
        block.library = (buffer->flags & series_flags::library) != 0;
        if (!m_program.blocks.empty() && block.library != m_program.blocks[0].library) return refuse();
        m_program.blocks.push_back(std::move(block));
        Place const saved = m_place;
        std::uint32_t const saved_depth = m_depth;
        std::uint32_t const saved_roots = m_roots;
        m_place = { static_cast<std::uint16_t>(m_program.blocks.size() - 1), buffer->head_cell(), length };
        if (steps == Steps::Statements)
            m_program.contexts[context].block = m_place.block;
        else
            m_program.contexts[context].b = m_place.block;
        ++m_nesting;
        std::uint32_t position = series.word1;
        bool first = true;
        bool fits = true;
        while (fits && position < length) {
            m_depth = 0;
            // The first statement's position is the block's own, set as the block begins (where a block run
            // in place also drops its native's arguments).
            if (!first && steps == Steps::Statements)
                emit({ .op = Op::Statement, .b = 1, .a = m_place.block, .position = position, .context = context });
            std::uint32_t const statement = add_context(
                { .kind = Context::Expression, .block = m_place.block, .parent = context, .depth = 0, .b = 1 });
            fits = expression(position, false, statement, position);
            if (fits && steps != Steps::Statements)
                emit({ .op = Op::Condition,
                    .b = static_cast<std::uint8_t>(steps == Steps::Any),
                    .c = position >= length,
                    .position = position,
                    .context = context });
            first = false;
        }
        --m_nesting;
        m_place = saved;
        m_depth = saved_depth;
        m_roots = saved_roots;
        return !m_refused;
    }

    // One expression from `position`, its value pushed; `position` moves past it. `context` is the
    // expression's own (its value's cell at the depth where it began).
    bool expression(std::uint32_t& position, bool prefix, std::uint32_t context, std::uint32_t start)
    {
        if (!term(position, context, start)) return false;
        if (prefix) return true;
        // A set-word whose value was read in place is assigned as the walk assigns it: the value's own tail
        // was the only look for an operator after it.
        bool const assigned = std::exchange(m_assigned_in_place, false);
        std::vector<std::uint32_t> chain;
        while (operator_at(position)) {
            std::uint32_t const op_position = position;
            std::uint32_t const word = constant(at(position));
            ++position;
            if (position >= m_place.length) return refuse();
            // A right operand read in place: a literal or a word; else its own expression in the operator's frame.
            Cell const& right = at(position);
            TypeId const right_type = cell::type_of(right);
            bool const literal
                = is_literal(right_type) && right_type != type_ids::block && right_type != type_ids::paren;
            bool const local = right_type == type_ids::word && is_local(right);
            bool const word_operand = right_type == type_ids::word && !local;
            if (literal || local
                || (word_operand && word::find_value(right) && is_plain_held(*word::find_value(right)))) {
                Operand const kind = literal ? Operand::Literal : local ? Operand::Local : Operand::Word;
                std::uint32_t const index = local ? right.word3 : constant(right);
                chain.push_back(emit({ .op = Op::Operator,
                    .b = static_cast<std::uint8_t>(kind),
                    .a = word,
                    .c = index,
                    .position = op_position,
                    .context = context }));
                ++position;
                continue;
            }
            if (right_type == type_ids::paren && fast::operation_code(*operator_at(op_position)) != 0
                && plain_paren(right)) {
                std::uint32_t const region = plain_region(context, 0);
                plain_steps(right, region);
                std::uint32_t const top
                    = emit({ .op = Op::OperatorTop, .a = word, .position = op_position, .context = context });
                m_program.contexts[region].b = 1;
                m_program.contexts[region].c = top;
                chain.push_back(top);
                --m_depth;
                ++position;
                continue;
            }
            std::uint32_t const root = m_roots++;
            chain.push_back(emit(
                { .op = Op::OperatorFrame, .a = word, .c = 2 * root, .position = op_position, .context = context }));
            m_program.roots = std::max(m_program.roots, m_roots);
            std::uint32_t const right_context = add_context({ .kind = Context::RightOperand,
                .block = m_place.block,
                .parent = context,
                .depth = m_depth - 1,
                .a = 2 * root });
            std::uint32_t const saved_depth = m_depth;
            if (!expression(position, true,
                    add_context({ .kind = Context::Expression,
                        .block = m_place.block,
                        .parent = right_context,
                        .depth = m_depth,
                        .a = 1 }),
                    position))
                return false;
            m_depth = saved_depth + 1;
            emit({ .op = Op::OperatorApply,
                .a = 2 * root,
                .d = position,
                .position = op_position,
                .context = right_context });
            --m_roots;
            m_depth = saved_depth;
        }
        for (std::uint32_t const step : chain) {
            m_program.code[step].d = position;
            m_program.code[step].e = here();
        }
        if (!assigned && position < m_place.length && cell::type_of(at(position)) == type_ids::word) {
            Cell const& next = at(position);
            bool const local = is_local(next);
            emit({ .op = Op::Tail,
                .b = local,
                .a = local ? next.word3 : constant(next),
                .position = position,
                .context = context });
        }
        return true;
    }

    // The site of a path of a head word and one element that a site serves (a word, an integer or a
    // get-word), its cells kept to be checked; else -1.
    std::int32_t path_site(Cell const& path)
    {
        SeriesBuffer* const buffer = node::buffer(path.word2);
        if (buffer->length() != path.word1 + 2) return -1;
        Cell const& head = buffer->head_cell()[path.word1];
        Cell const& element = buffer->head_cell()[path.word1 + 1];
        if (cell::type_of(head) != type_ids::word || head.word1 == no_node || head.word3 == word::unresolved) return -1;
        PathSite site;
        switch (cell::type_of(element)) {
        case type_ids::word:
            site.kind = SiteKind::Field;
            break;
        case type_ids::integer:
            site.kind = SiteKind::Index;
            break;
        case type_ids::get_word:
            if (element.word1 == no_node || element.word3 == word::unresolved) return -1;
            site.kind = SiteKind::Index;
            site.local_selector = is_local(element);
            break;
        default:
            return -1;
        }
        site.local_head = is_local(head);
        site.head = site.local_head ? head.word3 : constant(head);
        site.selector = element;
        check_cells(path);
        m_program.paths.push_back(site);
        return static_cast<std::int32_t>(m_program.paths.size() - 1);
    }

    // A series whose cells the program read besides its blocks: they are checked as the blocks' are.
    void check_cells(Cell const& series)
    {
        SeriesBuffer* const buffer = node::buffer(series.word2);
        Block checked;
        checked.series = series;
        checked.length = buffer->cell_count();
        checked.cells.assign(buffer->head_cell() + series.word1, buffer->head_cell() + checked.length);
        m_program.checked_cells.push_back(std::move(checked));
    }

    // ---- Plain parens: numbers computed in place ----
    // A paren whose content is one expression of number literals, the function's locals, words holding
    // numbers and such parens, with operators that have a fast case, runs as steps in the stacks' current
    // frame: nothing in it runs code, so it needs no frame (as the walk reads such a paren at once, without
    // counting it towards the frame limit). Where a step finds another type or its case fails, what it
    // pushed is dropped and the walk reads the paren again, as if it had not begun.

    // Whether a paren is plain.
    bool plain_paren(Cell const& paren, std::uint32_t nesting = 0)
    {
        if (nesting >= max_plain_nesting) return false;
        SeriesBuffer* const buffer = node::buffer(paren.word2);
        Cell const* const cells = buffer->head_cell();
        std::uint32_t const length = buffer->cell_count();
        std::uint32_t position = paren.word1;
        if (position >= length || !is_plain_operand(cells[position++], nesting)) return false;
        for (; position < length; position += 2) {
            Cell const* const op = operator_value(cells[position]);
            if (!op || fast::operation_code(*op) == 0 || position + 1 >= length
                || !is_plain_operand(cells[position + 1], nesting))
                return false;
        }
        return true;
    }

    bool is_plain_operand(Cell const& operand, std::uint32_t nesting)
    {
        switch (cell::type_of(operand)) {
        case type_ids::integer:
        case type_ids::float_:
            return true;
        case type_ids::word: {
            if (is_local(operand)) return true;
            Cell const* const value = word::find_value(operand);
            return value && is_number(cell::type_of(*value));
        }
        case type_ids::paren:
            return plain_paren(operand, nesting + 1);
        default:
            return false;
        }
    }

    // A plain paren's context: the paren's value's cell, and (for a term) where the walk takes it from.
    std::uint32_t plain_region(std::uint32_t parent, std::uint32_t start)
    {
        return add_context(
            { .kind = Context::Plain, .block = m_place.block, .parent = parent, .depth = m_depth, .a = start });
    }

    // The steps of a plain paren, its value pushed.
    void plain_steps(Cell const& paren, std::uint32_t region)
    {
        check_cells(paren);
        plain_run(paren, paren.word1, node::buffer(paren.word2)->cell_count(), region);
    }

    // The steps of the plain expression from `position` to `end` of the series' cells, its value pushed.
    void plain_run(Cell const& series, std::uint32_t position, std::uint32_t end, std::uint32_t region)
    {
        plain_operand(node::buffer(series.word2)->head_cell()[position++], region);
        while (position < end) {
            Cell const* const cells = node::buffer(series.word2)->head_cell();
            std::uint32_t const word = constant(cells[position]);
            Cell const& right = cells[position + 1];
            if (cell::type_of(right) == type_ids::paren) {
                plain_steps(right, region);
                emit({ .op = Op::OperatorTop, .a = word, .context = region });
                --m_depth;
            } else {
                bool const local = cell::type_of(right) == type_ids::word && is_local(right);
                Operand const kind = local                   ? Operand::Local
                    : cell::type_of(right) == type_ids::word ? Operand::Word
                                                             : Operand::Literal;
                emit({ .op = Op::Operator,
                    .b = static_cast<std::uint8_t>(kind),
                    .a = word,
                    .c = local ? right.word3 : constant(right),
                    .context = region });
            }
            position += 2;
        }
    }

    void plain_operand(Cell const& operand, std::uint32_t region)
    {
        if (cell::type_of(operand) == type_ids::paren) return plain_steps(operand, region);
        if (cell::type_of(operand) != type_ids::word)
            emit({ .op = Op::Literal, .a = constant(operand), .context = region });
        else if (is_local(operand))
            emit({ .op = Op::Local, .a = operand.word3, .context = region });
        else
            emit({ .op = Op::Word, .a = constant(operand), .context = region });
        ++m_depth;
    }

    // The value the field path of `site` reads now, or nullptr.
    static Cell const* field_now(Cell const& path, PathSite& site)
    {
        Cell const* const object = word::find_value(node::buffer(path.word2)->head_cell()[path.word1]);
        if (!object || cell::type_of(*object) != type_ids::object) return nullptr;
        std::int32_t const slot = field_slot(site, *object);
        return slot < 0 ? nullptr : context::values_at(object::context_of(*object), static_cast<std::uint32_t>(slot));
    }

    static bool is_literal(TypeId type)
    {
        switch (type) {
        case type_ids::word:
        case type_ids::set_word:
        case type_ids::get_word:
        case type_ids::lit_word:
        case type_ids::path:
        case type_ids::set_path:
        case type_ids::get_path:
        case type_ids::lit_path:
        case type_ids::paren:
        case type_ids::op:
        case type_ids::native:
        case type_ids::action:
        case type_ids::function:
        case type_ids::routine:
        case type_ids::issue:
        case type_ids::unset:
            return false;
        default:
            return true;
        }
    }

    // A word of the function's own context, read by its slot.
    bool is_local(Cell const& word)
    {
        if (m_takes_context && m_context == no_node && word.word1 != no_node && context::is_on_stack(word.word1))
            m_program.context = m_context = word.word1;
        return m_context != no_node && word.word1 == m_context && word.word3 != word::unresolved;
    }

    bool term(std::uint32_t& position, std::uint32_t context, std::uint32_t start)
    {
        if (position >= m_place.length) return refuse();
        Cell const& cell = at(position);
        TypeId const type = cell::type_of(cell);
        if (is_literal(type)) return literal(position, cell, context, start);
        switch (type) {
        case type_ids::lit_word:
            return literal(position, Cell { type_ids::word, cell.word1, cell.word2, cell.word3 }, context, start);
        case type_ids::lit_path:
            return literal(position, Cell { type_ids::path, cell.word1, cell.word2, 0 }, context, start);
        case type_ids::word: {
            if (is_local(cell)) {
                emit({ .op = Op::Local, .a = cell.word3, .position = start, .context = context });
                ++m_depth;
                ++position;
                return true;
            }
            Cell const* const value = word::find_value(cell);
            if (!value) return walk_from(start, context);
            switch (cell::type_of(*value)) {
            case type_ids::native:
            case type_ids::action:
            case type_ids::function:
            case type_ids::routine:
                return call(position, *value, context, start);
            case type_ids::unset:
            case type_ids::op:
                return walk_from(start, context);
            default:
                emit({ .op = Op::Word, .a = constant(cell), .position = start, .context = context });
                ++m_depth;
                ++position;
                return true;
            }
        }
        case type_ids::get_word:
            if (!word::find_value(cell)) return walk_from(start, context);
            emit({ .op = Op::GetWord, .a = constant(cell), .position = start, .context = context });
            ++m_depth;
            ++position;
            return true;
        case type_ids::path: {
            // Read, or called with the arguments after it: the program goes on only after a path read. A
            // site's path that holds a function now is read as that function's call.
            std::int32_t const site = path_site(cell);
            if (site >= 0) {
                PathSite& read = m_program.paths[static_cast<std::uint32_t>(site)];
                Cell const* const value = read.kind == SiteKind::Field ? field_now(cell, read) : nullptr;
                if (value && cell::type_of(*value) == type_ids::function)
                    return call(position, *value, context, start, site);
            }
            emit({ .op = Op::Path,
                .b = site >= 0,
                .a = constant(cell),
                .c = static_cast<std::uint32_t>(site),
                .d = position + 1,
                .position = position,
                .context = context });
            ++m_depth;
            ++position;
            return true;
        }
        case type_ids::paren: {
            if (plain_paren(cell)) {
                plain_steps(cell, plain_region(context, start));
                ++position;
                return true;
            }
            std::uint32_t const paren_context
                = add_context({ .kind = Context::Paren, .parent = context, .depth = m_depth, .c = position + 1 });
            std::uint32_t const enter = emit({ .op = Op::EnterParen, .position = start, .context = context });
            if (!statements(cell, paren_context)) return false;
            std::uint16_t const block = m_program.contexts[paren_context].block;
            m_program.code[enter].a = block;
            emit({ .op = Op::LeaveParen, .a = block, .position = position + 1, .context = context });
            ++m_depth;
            ++position;
            return true;
        }
        case type_ids::set_word:
            return set_word(position, context, start);
        case type_ids::set_path:
            return set_path(position, context, start);
        default:
            return walk_from(start, context);
        }
    }

    bool literal(std::uint32_t& position, Cell const& value, std::uint32_t context, std::uint32_t start)
    {
        emit({ .op = Op::Literal, .a = constant(value), .position = start, .context = context });
        ++m_depth;
        ++position;
        return true;
    }

    // A set-word and its value: a local's slot or another context's word.
    bool set_word(std::uint32_t& position, std::uint32_t context, std::uint32_t start)
    {
        Cell const& cell = at(position);
        bool const local = is_local(cell);
        if (cell.word1 == no_node || cell.word3 == word::unresolved || position + 1 >= m_place.length)
            return walk_from(start, context);
        std::uint32_t const word = constant(cell);
        ++position;
        // A value read in place needs no frame; any other is read in the set-word's frame.
        if (plain_shaped(position)) {
            std::uint32_t const value_context = add_context({ .kind = Context::PlainSetValue,
                .block = m_place.block,
                .parent = context,
                .depth = m_depth,
                .c = word });
            if (!expression(position, false, value_context, start)) return false;
            if (local)
                emit({ .op = Op::SetLocal, .a = cell.word3, .position = start, .context = context });
            else
                emit({ .op = Op::SetWord, .a = word, .position = position, .context = value_context });
            m_assigned_in_place = true;
            return true;
        }
        emit({ .op = Op::SetWordFrame, .a = word, .position = start, .context = context });
        std::uint32_t const frame_depth = m_depth;
        ++m_depth;
        std::uint32_t const value_context = add_context(
            { .kind = Context::SetValue, .block = m_place.block, .parent = context, .depth = frame_depth });
        if (!expression(position, false,
                add_context(
                    { .kind = Context::Expression, .block = m_place.block, .parent = value_context, .depth = m_depth }),
                position))
            return false;
        m_depth = frame_depth;
        emit({ .op = Op::SetWordFinish,
            .b = static_cast<std::uint8_t>(!local),
            .a = local ? cell.word3 : word,
            .position = position,
            .context = value_context });
        ++m_depth;
        return true;
    }

    // A set-path and its value, read in the set-path's frame; the path kept in a root while it is read.
    bool set_path(std::uint32_t& position, std::uint32_t context, std::uint32_t start)
    {
        if (position + 1 >= m_place.length) return walk_from(start, context);
        std::uint32_t const path = constant(at(position));
        std::int32_t const site = path_site(at(position));
        std::uint32_t const root = m_roots++;
        m_program.roots = std::max(m_program.roots, m_roots);
        emit({ .op = Op::SetPathFrame, .a = path, .c = 2 * root, .position = start, .context = context });
        ++position;
        std::uint32_t const frame_depth = m_depth;
        std::uint32_t const value_context = add_context({ .kind = Context::SetPathValue,
            .block = m_place.block,
            .parent = context,
            .depth = frame_depth,
            .a = 2 * root });
        if (!expression(position, false,
                add_context(
                    { .kind = Context::Expression, .block = m_place.block, .parent = value_context, .depth = m_depth }),
                position))
            return false;
        emit({ .op = Op::SetPathFinish,
            .b = site >= 0,
            .a = static_cast<std::uint32_t>(site),
            .c = 2 * root,
            .position = position,
            .context = value_context });
        --m_roots;
        m_depth = frame_depth + 1;
        return true;
    }

    // Whether the expression from `position` is a literal, a local, a word or a plain paren, and number
    // operators with such operands: read without running code. With operators, each operand is a number as
    // far as the reading can tell (a local's value is its current call's): an operator meeting another type
    // calls its function, which the walk does in the set-word's frame.
    bool plain_shaped(std::uint32_t position)
    {
        auto const operand = [this](std::uint32_t at_position, bool number) {
            if (at_position >= m_place.length) return false;
            Cell const& cell = at(at_position);
            TypeId const type = cell::type_of(cell);
            if (type == type_ids::paren) return plain_paren(cell);
            if (type == type_ids::word) {
                if (cell.word1 == m_context) return !number || local_may_be_number(cell);
                Cell const* value = word::find_value(cell);
                return value && (number ? is_number(cell::type_of(*value)) : is_plain_held(*value));
            }
            return number ? is_number(type) : is_literal(type);
        };
        bool const operators = operator_at(position + 1) != nullptr;
        if (!operand(position, operators)) return false;
        ++position;
        // An operator without a fast case (a function made an operator) takes its call: the value is read in
        // the set-word's frame, as the walk reads it from there.
        while (Cell const* const op = operator_at(position)) {
            if (fast::operation_code(*op) == 0 || !operand(position + 1, true)) return false;
            position += 2;
        }
        return true;
    }

    // Whether a local holds a number in the call under way, or no call's values are there to tell.
    bool local_may_be_number(Cell const& word) const
    {
        if (m_context == no_node || word.word3 == word::unresolved || !context::has_values(m_context)) return true;
        return is_number(cell::type_of(*context::value_cell(m_context, word.word3)));
    }

    // The natives whose literal blocks a program runs in place: the branches, and any and all (whose block
    // is their first argument).
    static bool is_inlined_native(Cell const& function)
    {
        if (cell::type_of(function) != type_ids::native) return false;
        std::int32_t const index = native::index_of(function);
        return index == natives::index_of("if") || index == natives::index_of("unless")
            || index == natives::index_of("either") || is_conditions(index);
    }

    static bool is_conditions(std::int32_t native)
    {
        return native == natives::index_of("any") || native == natives::index_of("all");
    }

    // The call of the function a word at `position` holds, or (`site` not -1) the function! that path site
    // reads, called by its element's name as a path call is.
    bool call(std::uint32_t& position, Cell const& function, std::uint32_t context, std::uint32_t start,
        std::int32_t site = -1)
    {
        std::uint32_t const shape = known_shape(function);
        TypeId const type = cell::type_of(function);
        if (!(shape & call_shape_simple) || (type == type_ids::routine && (shape & call_shape_trailing)))
            return walk_from(start, context);
        if (type == type_ids::routine && site < 0 && predicate(position, function, shape, context, start)) return true;
        std::uint32_t const word
            = constant(site < 0 ? at(position) : m_program.paths[static_cast<std::uint32_t>(site)].selector);
        std::uint32_t const slot_depth = m_depth;
        CalleeCount const counted(*this);
        bool const branch = is_inlined_native(function);
        std::int32_t const native = branch ? native::index_of(function) : -1;
        if (branch && !is_conditions(native) && site < 0 && plain_branch_call(position, native, word, context, start))
            return true;
        std::uint32_t const first_block = is_conditions(native) ? 0 : 1;
        emit({ .op = site < 0 ? Op::Callee : Op::FieldCallee,
            .b = static_cast<std::uint8_t>(branch),
            .a = word,
            .c = type,
            .d = shape,
            .e = static_cast<std::uint32_t>(site < 0 ? native : site),
            .position = start,
            .context = context });
        ++m_depth;
        ++position;
        std::uint32_t const leading = shape & call_shape_leading_mask;
        std::uint32_t argument = 0;
        std::vector<Cell> blocks;
        for (std::uint32_t i = 0; i < leading; ++i) {
            if (argument_kind(known_descriptors(function)[i]) == ArgumentKind::NotFetched) continue;
            if (position >= m_place.length) return refuse();
            bool const literal_block
                = branch && argument >= first_block && cell::type_of(at(position)) == type_ids::block;
            if (literal_block) blocks.push_back(at(position));
            std::uint32_t const argument_context = add_context({ .kind = Context::Argument,
                .block = m_place.block,
                .parent = context,
                .depth = slot_depth,
                .a = argument,
                .b = shape,
                .c = word });
            std::uint32_t const value_context = add_context(
                { .kind = Context::Expression, .block = m_place.block, .parent = argument_context, .depth = m_depth });
            bool const plain = plain_shaped(position);
            if (!expression(position, false, value_context, position)) return false;
            // The walk checks no value read in place against a function's spec that takes every type but
            // unset!, nor (the native being known) a branch's literal block.
            bool const unchecked
                = literal_block || (plain && type == type_ids::function && (shape & call_shape_unchecked));
            if (!unchecked)
                emit({ .op = Op::Argument, .a = i, .c = argument, .position = position, .context = argument_context });
            ++argument;
        }
        if (!branch || blocks.size() != (native == natives::index_of("either") ? 2u : 1u)) {
            emit({ .op = Op::Invoke, .a = word, .d = shape, .position = position, .context = context });
            m_depth = slot_depth + 1;
            return true;
        }
        if (is_conditions(native))
            return conditions(blocks[0], native == natives::index_of("any"), slot_depth, position, context);
        // The branches inlined: run in the native's frame, as the native runs them.
        std::uint32_t const branch_step = emit({ .op = Op::Branch,
            .a = static_cast<std::uint32_t>(native::index_of(function)),
            .position = position,
            .context = context });
        std::uint32_t const call_context = add_context({ .kind = Context::BranchCall,
            .block = m_place.block,
            .parent = context,
            .depth = slot_depth,
            .c = position });
        std::vector<std::uint32_t> leaves;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            (i == 0 ? m_program.code[branch_step].c : m_program.code[branch_step].d) = here();
            std::uint32_t const leave = branch_in_place(blocks[i], call_context, position);
            if (leave == 0) return false;
            leaves.push_back(leave);
        }
        std::uint32_t const finish
            = emit({ .op = Op::BranchFinish, .a = slot_depth, .position = position, .context = call_context });
        for (std::uint32_t const leave : leaves) m_program.code[leave].c = finish;
        m_program.code[branch_step].e = finish;
        m_depth = slot_depth + 1;
        return true;
    }

    // A branch's block run in its native's frame, as the native runs it: its steps between EnterInPlace and
    // LeaveInPlace, whose jump the caller sets. Answers the LeaveInPlace step, 0 where the block is not read.
    std::uint32_t branch_in_place(Cell const& block, std::uint32_t call_context, std::uint32_t position)
    {
        std::uint32_t const block_context = add_context({ .kind = Context::InPlace, .parent = call_context });
        std::uint32_t const enter = emit({ .op = Op::EnterInPlace, .position = position, .context = call_context });
        if (!statements(block, block_context)) return 0;
        std::uint16_t const index = m_program.contexts[block_context].block;
        m_program.code[enter].a = index;
        return emit({ .op = Op::LeaveInPlace, .a = index, .position = position, .context = call_context });
    }

    // The block of any or all, run in the native's frame as the native runs it: each expression's value in
    // the base, tested as it ends; the native's value then takes the function's place.
    bool conditions(
        Cell const& block, bool stop_when, std::uint32_t slot_depth, std::uint32_t position, std::uint32_t context)
    {
        std::uint32_t const call_context = add_context({ .kind = Context::Conditions,
            .block = m_place.block,
            .parent = context,
            .depth = slot_depth,
            .a = stop_when,
            .c = position });
        std::uint32_t const enter = emit({ .op = Op::ConditionsEnter, .position = position, .context = call_context });
        std::uint32_t const first = here();
        if (!statements(block, call_context, stop_when ? Steps::Any : Steps::All)) return false;
        std::uint32_t const finish
            = emit({ .op = Op::ConditionsFinish, .position = position, .context = call_context });
        std::uint16_t const inner = m_program.contexts[call_context].b;
        m_program.code[enter].a = inner;
        for (std::uint32_t i = first; i < finish; ++i)
            if (m_program.code[i].op == Op::Condition && m_program.code[i].block == inner) m_program.code[i].e = finish;
        m_depth = slot_depth + 1;
        return true;
    }

    // A datatype's or typeset's predicate (`number? a`, `block? b`) on one operand read in place, followed by
    // no operator: a Predicate step, which answers it as the walk does without a frame.
    bool predicate(
        std::uint32_t& position, Cell const& function, std::uint32_t shape, std::uint32_t context, std::uint32_t start)
    {
        Cell typeset = typeset::make();
        if (routines::tested_type(function) < 0 && !routines::tested_typeset(function, typeset)) return false;
        Cell const* const entries = known_descriptors(function);
        std::uint32_t const leading = shape & call_shape_leading_mask;
        if (leading == 0 || argument_kind(entries[0]) != ArgumentKind::Evaluated) return false;
        for (std::uint32_t i = 1; i < leading; ++i)
            if (argument_kind(entries[i]) != ArgumentKind::NotFetched) return false;
        if (position + 1 >= m_place.length || operator_at(position + 2)) return false;
        Cell const& operand = at(position + 1);
        TypeId const type = cell::type_of(operand);
        bool const literal = is_literal(type) && type != type_ids::block && type != type_ids::paren;
        bool const local = type == type_ids::word && is_local(operand);
        Cell const* const held = type == type_ids::word && !local ? word::find_value(operand) : nullptr;
        if (!literal && !local && !(held && is_plain_held(*held))) return false;
        std::uint8_t kind = static_cast<std::uint8_t>(literal ? Operand::Literal
                : local                                       ? Operand::Local
                                                              : Operand::Word);
        std::uint32_t next = 0;
        if (position + 2 < m_place.length && cell::type_of(at(position + 2)) == type_ids::word) {
            bool const next_local = is_local(at(position + 2));
            kind |= next_local ? 12 : 4;
            next = next_local ? at(position + 2).word3 : constant(at(position + 2));
        }
        m_program.predicates.push_back({ .shape = shape });
        emit({ .op = Op::Predicate,
            .b = kind,
            .a = constant(at(position)),
            .c = local ? operand.word3 : constant(operand),
            .d = static_cast<std::uint32_t>(m_program.predicates.size() - 1),
            .e = next,
            .position = start,
            .context = context });
        ++m_depth;
        position += 2;
        return true;
    }

    // if, unless or either whose condition is a plain expression and whose blocks are literal blocks, as the
    // walk runs such a call (call_branch_native): the condition read in place, the branch chosen before any
    // frame is pushed. A branch not taken by if or unless, or one that is a plain expression, gives its value
    // without a frame; any other runs in the native's frame, pushed then with the cells the call would have
    // given it. Where a step before that frame finds what it does not read, what the call pushed is dropped
    // and the walk reads the call again from its word, as if it had not begun.
    bool plain_branch_call(
        std::uint32_t& position, std::int32_t native, std::uint32_t word, std::uint32_t context, std::uint32_t start)
    {
        static_assert(native::table_size <= 0x100, "a native's index fits a step's byte");
        std::uint32_t const blocks = native == natives::index_of("either") ? 2 : 1;
        std::uint32_t const condition = position + 1;
        if (!plain_shaped(condition)) return false;
        std::uint32_t end = condition + 1;
        while (operator_at(end)) end += 2;
        if (end + blocks > m_place.length) return false;
        std::vector<Cell> branches;
        for (std::uint32_t i = 0; i < blocks; ++i) {
            if (cell::type_of(at(end + i)) != type_ids::block) return false;
            branches.push_back(at(end + i));
        }
        std::uint32_t const after = end + blocks;
        std::uint32_t const slot_depth = m_depth;
        std::uint32_t const region = plain_region(context, start);
        plain_run(m_program.blocks[m_place.block].series, condition, end, region);
        m_program.branches.emplace_back();
        std::uint32_t const choose = emit({ .op = Op::ChooseBranch,
            .b = static_cast<std::uint8_t>(native),
            .a = word,
            .position = start,
            .context = region,
            .site = static_cast<std::uint32_t>(m_program.branches.size() - 1) });
        std::uint32_t const call_context = add_context({ .kind = Context::BranchCall,
            .block = m_place.block,
            .parent = context,
            .depth = slot_depth,
            .c = after });
        std::vector<std::uint32_t> to_end;
        for (std::uint32_t i = 0; i < blocks; ++i) {
            (i == 0 ? m_program.code[choose].c : m_program.code[choose].d) = here();
            m_depth = slot_depth + 1;
            if (plain_paren(branches[i])) {
                plain_steps(branches[i], region);
                to_end.push_back(emit({ .op = Op::BranchValue, .context = region }));
                continue;
            }
            emit({ .op = Op::FrameBranch,
                .b = static_cast<std::uint8_t>(blocks),
                .a = word,
                .c = constant(branches[0]),
                .e = blocks == 2 ? constant(branches[1]) : 0,
                .position = start,
                .context = call_context });
            std::uint32_t const leave = branch_in_place(branches[i], call_context, after);
            if (leave == 0) return false;
            m_program.code[leave].c
                = emit({ .op = Op::BranchFinish, .a = slot_depth, .position = after, .context = call_context });
            to_end.push_back(emit({ .op = Op::Jump, .context = call_context }));
        }
        for (std::uint32_t const step : to_end) m_program.code[step].c = here();
        m_program.code[choose].e = here();
        m_depth = slot_depth + 1;
        position = after;
        return true;
    }

    // Counts the calls under way while a call's arguments are read.
    struct CalleeCount {
        explicit CalleeCount(Reader& reader)
            : m_reader(reader)
        {
            m_reader.m_max_callees = std::max(m_reader.m_max_callees, ++m_reader.m_callees);
        }
        ~CalleeCount() { --m_reader.m_callees; }
        Reader& m_reader;
    };

    Program& m_program;
    NodeId m_context;
    bool m_assigned_in_place = false; // the term just read was a set-word whose value was read in place
    bool m_takes_context;
    Place m_place {};
    std::uint32_t m_callees = 0;
    std::uint32_t m_max_callees = 0;
    std::uint32_t m_depth = 0;
    std::uint32_t m_roots = 0;
    std::uint32_t m_nesting = 0;
    bool m_refused = false;
};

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
    if (!same_cells(program.blocks) || !same_cells(program.checked_cells)) return false;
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
    if (!Reader(*program, context, loop).body(body)) {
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
    Cell& operator_root(std::uint32_t index) { return roots[program.blocks.size() + index]; }
    // The same, to be written.
    Cell& set_root(std::uint32_t block) { return write(block); }
    Cell& set_operator_root(std::uint32_t index)
    {
        return write(static_cast<std::uint32_t>(program.blocks.size()) + index);
    }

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

// ---- Path sites ----------------------------------------------------------------------------------------

// The value a path site's head word holds: the function's slot, or another context's word.
Cell const* head_of(PathSite const& site, Program& program, Cell const* locals)
{
    return site.local_head ? &locals[site.head] : value_of(program, site.head);
}

// The key a site's element gives a map: the word itself, or an index's integer or get-word's value; nullptr
// when it has none.
Cell const* key_of(PathSite const& site, Cell const* locals)
{
    if (site.kind == SiteKind::Field || cell::type_of(site.selector) == type_ids::integer) return &site.selector;
    return site.local_selector ? &locals[site.selector.word3] : word::find_value(site.selector);
}

// What a site's path reads into `value`, as the walk's path step reads it: an object's field, a block's item
// within the buffer, a map's value. False where the walk's step is needed: another kind of head, a missing
// field, an index outside the block, a value that is unset or is called. Only a map's look-up may allocate.
bool read_site(PathSite& site, Program& program, Cell const* locals, Cell& value)
{
    Cell const* const head = head_of(site, program, locals);
    if (!head) return false;
    switch (cell::type_of(*head)) {
    case type_ids::object: {
        if (site.kind != SiteKind::Field) return false;
        std::int32_t const slot = field_slot(site, *head);
        if (slot < 0) return false;
        value = *context::values_at(object::context_of(*head), static_cast<std::uint32_t>(slot));
        break;
    }
    case type_ids::block: {
        Cell const* const selector = key_of(site, locals);
        if (site.kind != SiteKind::Index || !selector || cell::type_of(*selector) != type_ids::integer) return false;
        std::int32_t const n = cell::integer_payload(*selector);
        SeriesBuffer* const buffer = node::buffer(head->word2);
        std::uint64_t const place = std::uint64_t { head->word1 } + static_cast<std::uint32_t>(n) - 1;
        if (n < 1 || place >= buffer->length()) return false;
        value = buffer->head_cell()[place];
        break;
    }
    case type_ids::map: {
        Cell const* const key = key_of(site, locals);
        if (!key || !map::valid_key_q(cell::type_of(*key))) return false;
        value = map::value_of(*head, *key, false);
        break;
    }
    default:
        return false;
    }
    return is_plain_held(value);
}

// A site's path set to the value in its frame's base, as the walk sets the field of an object without change
// handlers or a map's key; false, with nothing done, where the walk's path step is needed. `path` is the
// set-path, as a map's errors name it. A map's put may allocate.
bool set_site(PathSite& site, Program& program, Cell const* locals, Cell const& path)
{
    Cell const* const head = head_of(site, program, locals);
    if (!head) return false;
    if (cell::type_of(*head) == type_ids::map) {
        Cell const* const key = key_of(site, locals);
        if (!key || !map::valid_key_q(cell::type_of(*key))) return false;
        map::put(*head, *key, *stack::state.base, false, &path);
        return true;
    }
    if (site.kind != SiteKind::Field || cell::type_of(*head) != type_ids::object || object::events_of(*head) != no_node)
        return false;
    std::int32_t const slot = field_slot(site, *head);
    NodeId const context = object::context_of(*head);
    if (slot < 0 || !context::has_values(context)) return false;
    context::write_slot(context, static_cast<std::uint32_t>(slot), *stack::state.base);
    return true;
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
        case Context::RightOperand:
            apply_operator_frame(run, record.a);
            break;
        case Context::SetValue:
            position = eval_set_word_finish(code, position, run.cell_at(record.block, record.depth));
            break;
        case Context::PlainSetValue: {
            // As the walk goes on from a value read in place that an operator follows: the set-word's frame
            // around it, the lookahead, the assignment.
            Cell* const value = run.cell_at(record.block, record.depth);
            Cell const read = *value;
            stack::cut_to(value);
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

[[gnu::always_inline]] inline bool run_program(Program& program, Cell* locals);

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

// After a step that may have run code: whether the program still stands for the code, with tracing off.
inline bool still_valid(Run& run)
{
    return !trace::state.on && valid(run.program);
}

// A function! called from a program whose body has one: its frame pushed after the function value at
// `slot`, its arguments and locals in it. As the walk runs the body in the call frame (run_function_frame):
// the frame opened, the trace switch kept, a return or exit aimed at it taken. The result takes the
// function value's place, the new top cell. Answers false when a transfer is pending past it.
[[gnu::always_inline]] inline bool call_program(Program& callee, Cell* slot, Cell const& body)
{
    CallFrame* const frame = stack::top_frame();
    context::set_stack_values(function::context_of(*slot), stack::state.base);
    stack::set_top_frame_bit28(true);
    if (node::buffer(body.word2)->flags & series_flags::library) stack::flag_top_frame_library();
    bool const trace_was = trace::state.on;
    try {
        bool const finished = run_program(callee, stack::state.base);
        if (!finished) {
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
        trace::state.on = trace_was;
        bool const ours = stack::state.frame_top == frame + 1;
        if (!ours || (unwind.code != UnwindCode::Return && unwind.code != UnwindCode::Exit)) throw;
        stack::land(frame);
        stack::keep_first();
    } catch (...) {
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

// The call at `slot` whose arguments are all read and checked. Answers false when a transfer is pending.
[[gnu::always_inline]] inline bool invoke(Run& run, Instruction& step, Cell* slot)
{
    if (cell::type_of(*slot) != type_ids::function) return run_built_in_call(slot);
    std::uint32_t const shape = step.d;
    Cell const body = function::record_cell(*slot, function::body_cell);
    if (cell::type_of(body) == type_ids::block && !trace::state.quieted
        && !(slot->header & function::attribute_flags_mask)) {
        NodeId const context = function::context_of(*slot);
        Program* callee = step.callee;
        if (!callee || callee->context != context || callee->blocks[0].series.word2 != body.word2
            || callee->blocks[0].series.word1 != body.word1 || !valid(*callee))
            step.callee = callee = program_for(body, context);
        if (callee) {
            push_trailing(*slot, shape);
            return call_program(*callee, slot, body);
        }
    }
    Rooted name(run.program.constants[step.a]);
    finish_call_from(slot, *name, code_of(run, step.block), step.position, shape, ~std::uint32_t { 0 } >> 1);
    return !stack::has_pending();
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

// The branch a ChooseBranch step takes, the condition being its top cell, as the walk chooses it without a
// frame (call_branch_native): 0 or 1, 2 for none (if or unless not taken), or -1 where the walk's call is
// needed: the word no longer holds the native, its spec refuses the condition or the blocks, or either stack
// is full (the call then raises the overflow).
[[gnu::noinline]] int choose_branch(BranchSite& site, Cell const* value, Cell const& condition, std::int32_t native)
{
    std::uint32_t const blocks = native == natives::index_of("either") ? 2 : 1;
    if (!value || stack::state.frame_top >= stack::state.frame_limit
        || stack::state.top + blocks + 1 >= stack::state.limit)
        return -1;
    if (std::memcmp(value, &site.native, sizeof(Cell)) != 0 || site.collections != gc::state.collections) {
        // Another value, or a collection since: the native and its spec are checked again.
        site.collections = ~std::uint32_t { 0 };
        if (cell::type_of(*value) != type_ids::native || native::index_of(*value) != native
            || (known_shape(*value) & call_shape_leading_mask) != blocks + 1)
            return -1;
        Cell const* const entries = known_descriptors(*value);
        if (argument_kind(entries[0]) != ArgumentKind::Evaluated) return -1;
        for (std::uint32_t i = 0; i < blocks; ++i)
            if (argument_kind(entries[1 + i]) != ArgumentKind::Evaluated
                || !typeset::has(entries[1 + i], type_ids::block))
                return -1;
        site.native = *value;
        site.condition_types = entries[0];
        site.collections = gc::state.collections;
    }
    if (cell::type_of(condition) == type_ids::unset || !typeset::has(site.condition_types, cell::type_of(condition)))
        return -1;
    bool const truth = logic::true_q(condition);
    if (blocks == 2) return truth ? 0 : 1;
    return truth == (native == natives::index_of("if")) ? 0 : 2;
}

// A Predicate step's answer, as the walk answers a type predicate without a frame (call_type_predicate):
// 0 or 1, or -1 where the walk's call is needed: the word no longer holds such a predicate of the shape
// read, an operator follows the operand, the operand is not plain or is refused by the spec, or either stack
// is full (the call then raises the overflow).
[[gnu::noinline]] int predicate_answer(Program& program, Instruction const& step, Cell* locals)
{
    Cell const* const routine = value_of(program, step.a);
    if (!routine || stack::state.frame_top >= stack::state.frame_limit || stack::state.top + 2 >= stack::state.limit)
        return -1;
    PredicateSite& site = program.predicates[step.d];
    if (std::memcmp(routine, &site.routine, sizeof(Cell)) != 0 || site.collections != gc::state.collections) {
        // Another routine, or a collection since: what the site knows is found again.
        site.collections = ~std::uint32_t { 0 };
        if (cell::type_of(*routine) != type_ids::routine || known_shape(*routine) != site.shape) return -1;
        Cell const* const entries = known_descriptors(*routine);
        if (argument_kind(entries[0]) != ArgumentKind::Evaluated) return -1;
        for (std::uint32_t i = 1; i < (site.shape & call_shape_leading_mask); ++i)
            if (argument_kind(entries[i]) != ArgumentKind::NotFetched) return -1;
        site.routine = *routine;
        site.argument_types = entries[0];
        site.index = routines::entry_index(*routine);
        site.collections = gc::state.collections;
    }
    if (step.b & 4) {
        Cell const* const next = step.b & 8 ? &locals[step.e] : value_of(program, step.e);
        if (next && cell::type_of(*next) == type_ids::op) return -1;
    }
    Cell const* const operand = operand_of(program, static_cast<Operand>(step.b & 3), step.c, locals);
    if (!operand || !is_plain_held(*operand)) return -1;
    TypeId const type = cell::type_of(*operand);
    if (!typeset::has(site.argument_types, type)) return -1;
    if (std::int32_t const tested = routines::tested_type_at(site.index); tested >= 0) return type == tested;
    Cell typeset = typeset::make();
    if (!routines::tested_typeset_at(site.index, typeset)) return -1;
    return typeset::has(typeset, type);
}

// What an operator step's call of its function (call_operator) leaves to do.
enum class Called : std::uint8_t { Next, Pending, TakeOver, Walk };

// An operator step whose fast case did not apply, its left operand the top cell: the operator's function
// called on it and the right operand as the walk's lookahead calls it, where it takes two evaluated
// arguments and the operand reads as a value; else the walk's.
[[gnu::noinline]] Called call_operator(Run& run, Instruction const& step, Cell const& op_value, Cell* locals)
{
    Cell const* const right = right_operand(run.program, step, locals);
    Cell const function = unwrap_op(op_value);
    if (!right || !is_plain_held(*right) || !takes_two_operands(function)) return Called::Walk;
    Cell const operand = *right;
    if (!call_operator_on(function, run.program.constants[step.a], operand, code_of(run, step.block), step.position))
        return Called::Pending;
    return still_valid(run) ? Called::Next : Called::TakeOver;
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

// Runs the program's instructions from the first (for a loop, until its last iteration); answers false when
// a transfer is pending.
[[gnu::noinline]] bool execute(Run& run, RunScope& scope, Cell* locals)
{
    Program& program = run.program;
    Instruction* const code = program.code.data();
    // Each op's entry, in the order of Op: a step ends by jumping straight to the next step's entry.
    static void* const entries[] = { &&on_statement, &&on_literal, &&on_local, &&on_word, &&on_operator,
        &&on_operator_frame, &&on_operator_apply, &&on_operator_top, &&on_tail, &&on_callee, &&on_field_callee,
        &&on_argument, &&on_invoke, &&on_branch, &&on_enter_paren, &&on_leave_paren, &&on_enter_in_place,
        &&on_leave_in_place, &&on_branch_finish, &&on_set_local, &&on_set_word_frame, &&on_set_word_finish,
        &&on_set_word, &&on_get_word, &&on_path, &&on_set_path_frame, &&on_set_path_finish, &&on_conditions_enter,
        &&on_condition, &&on_conditions_finish, &&on_walk, &&on_choose_branch, &&on_branch_value, &&on_frame_branch,
        &&on_jump, &&on_predicate, &&on_end };
    static_assert(std::size(entries) == static_cast<std::size_t>(Op::End) + 1);
    auto const entry = [](Instruction const* at) { return entries[static_cast<std::uint8_t>(at->op)]; };
    Instruction* step = code;
    // The callees under way, innermost last: the cell each call's result replaces.
    Cell* callees[max_callees];
    std::uint32_t callee_count = 0;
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
on_operator : {
    Cell const* const op_value = value_of(program, step->a);
    if (!op_value || cell::type_of(*op_value) != type_ids::op) goto operator_not_applied;
    Cell* const left = stack::state.top - 1;
    std::uint8_t const operation = is_number(cell::type_of(*left)) ? fast::operation_code(*op_value) : 0;
    if (operation != 0) {
        Cell const* const right = right_operand(program, *step, locals);
        if (right && is_number(cell::type_of(*right)) && fast::apply_numbers(operation, *left, *right))
            goto* entry(++step);
    }
    // A set-word's value read in place goes on in the set-word's frame, as the walk's does.
    if (Context const kind = program.contexts[step->context].kind;
        kind == Context::PlainSetValue || kind == Context::Plain)
        goto operator_not_applied;
    switch (call_operator(run, *step, *op_value, locals)) {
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
    std::uint8_t const operation = is_number(left_type) ? fast::operation_code(*op_value) : 0;
    Cell const function = unwrap_op(*op_value);
    // The fast case, or a native's or action's call on the two (its first argument checked first, as the
    // walk checks it before reading the right operand).
    if ((operation != 0 && (left_type == type_ids::integer || fast::takes_floats(operation)))
        || (is_native_like(cell::type_of(function)) && takes_two_operands(function)
            && takes_first(function, left_type))) {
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
    if (!op_value || cell::type_of(*op_value) != type_ids::op) goto operator_top_not_applied;
    Cell* const left = stack::state.top - 2;
    std::uint8_t const operation = is_number(cell::type_of(*left)) ? fast::operation_code(*op_value) : 0;
    if (operation != 0 && is_number(cell::type_of(left[1])) && fast::apply_numbers(operation, *left, left[1])) {
        stack::cut_to(left + 1);
        goto* entry(++step);
    }
    goto operator_top_not_applied;
}
on_operator_apply:
    apply_operator_frame(run, step->a);
    if (stack::has_pending()) return false;
    if (!still_valid(run)) return take_over(run, scope, program.contexts[step->context].parent, step->d);
    goto* entry(++step);
on_tail:
    if (Cell const* const value = step->b ? &locals[step->a] : value_of(program, step->a);
        value && cell::type_of(*value) == type_ids::op)
        goto take_over_here;
    goto* entry(++step);
on_callee : {
    Cell const& word = program.constants[step->a];
    Cell const* const value = value_of(program, step->a);
    if (!value || cell::type_of(*value) != static_cast<TypeId>(step->c) || known_shape(*value) != step->d
        || (step->b && native::index_of(*value) != static_cast<std::int32_t>(step->e)))
        goto walk_expression;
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
    if (!head || cell::type_of(*head) != type_ids::object) goto walk_expression;
    std::int32_t const field = field_slot(site, *head);
    if (field < 0) goto walk_expression;
    Cell const& value = *context::values_at(object::context_of(*head), static_cast<std::uint32_t>(field));
    if (cell::type_of(value) != type_ids::function || known_shape(value) != step->d) goto walk_expression;
    Cell* const slot = stack::push(value);
    stack::push_call_frame_eval(program.constants[step->a], function::context_of(*slot));
    callees[callee_count++] = slot;
    goto* entry(++step);
}
on_argument : {
    Cell* const slot = callees[callee_count - 1];
    TypeId const type = cell::type_of(stack::state.top[-1]);
    if (!typeset::has(known_descriptors(*slot)[step->a], type)) [[unlikely]] {
        ContextRecord const& record = program.contexts[step->context];
        fire_argument_type(*slot, program.constants[record.c], type, step->c);
    }
    goto* entry(++step);
}
on_invoke : {
    if (!invoke(run, *step, callees[--callee_count])) return false;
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
        // Another context's word: assigned as the walk assigns it, which may tell an owner.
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
    Cell const& word = program.constants[step->a];
    bool field = false;
    Cell* const slot = direct_slot(word, field);
    if (!slot) goto take_over_here;
    *slot = stack::state.top[-1];
    if (field) context::mark_changed(word.word1, word.word3);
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
        goto* entry(++step);
    }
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
    if (step->b && set_site(program.paths[step->a], program, locals, run.operator_root(step->c))) {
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
on_walk:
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
    // As the walk pushes the native's frame once the branch is chosen: its value where the condition was,
    // the condition and the blocks its arguments.
    Cell* const slot = stack::state.top - 1;
    Cell const condition = *slot;
    *slot = *value_of(program, step->a);
    stack::push_native_frame_eval(program.constants[step->a]);
    stack::push(condition);
    stack::push(program.constants[step->c]);
    if (step->b == 2) stack::push(program.constants[step->e]);
    callees[callee_count++] = slot;
    goto* entry(++step);
}
on_jump:
    step = code + step->c;
    goto* entry(step);
on_predicate : {
    int const answer = predicate_answer(program, *step, locals);
    if (answer < 0) goto walk_expression;
    stack::push(logic::make(answer != 0));
    goto* entry(++step);
}

on_end:
    if (run.loop) [[unlikely]] {
        if (!trace::state.on && between_iterations(run, scope, *run.loop, locals)) {
            step = code;
            goto* entry(step);
        }
    }
    return true;

walk_expression:
    if (program.contexts[step->context].kind == Context::Plain) goto plain_fallback;
    return walk_from(run, scope, step->block, step->position, step->context);
take_over_here:
    return take_over(run, scope, step->context, step->position);

operator_not_applied:
    // An operator step that did not apply its operator, its left operand the top cell.
    if (program.contexts[step->context].kind == Context::Plain) goto plain_fallback;
    goto take_over_here;

plain_fallback : {
    // A plain paren's step found what it does not read: what the paren pushed is dropped, and the walk reads
    // it again with what holds it, as if it had not begun: a term from its start, a right operand with its
    // operator. (The walk finishes the statement: `step` is left alone, so that the steps' jumps keep their
    // table look-up folded into the jump.)
    ContextRecord const& region = program.contexts[step->context];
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

// One run of a program's statements, in a run made ready: counted, the position kept, the walk counted as a
// frame, the base raised above the arguments and locals; the value lands in the base the run found. Answers
// false when a transfer is pending.
// Answers the base the run found.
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

[[gnu::always_inline]] inline void end_statements(Run& run, RunScope& scope, Cell* own)
{
    if (trace::state.on) {
        Code const code = code_of(run, 0);
        trace::event(trace::exit, &code.series, static_cast<std::int32_t>(code.end), nullptr, stack::state.base);
    }
    stack::lower_base(own);
    scope.leave_frameless();
}

[[gnu::always_inline]] inline bool run_statements(Run& run, RunScope& scope, Cell* locals)
{
    Loop* const loop = run.loop;
    Cell* const own = begin_statements(run, scope);
    if (loop) loop->own = own;
    if (!execute(run, scope, locals)) return false;
    if (loop && loop->ended) return true;
    end_statements(run, scope, loop ? loop->own : own);
    return true;
}

// Between two iterations of a loop run in one execute, with tracing off: the iteration that ended ends as
// run_statements ends it, the loop native takes its step, and the next iteration begins as run_statements
// begins it. False once the loop has ended, its last iteration ended here (or walked, where the program no
// longer stands for the code, the function's call is gone or tracing came on).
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

[[gnu::always_inline]] inline bool between_iterations(Run& run, RunScope& scope, Loop& loop, Cell*& locals)
{
    end_statements(run, scope, loop.own);
    loop.ended = true;
    if (!next_iteration(run, loop, locals)) return false;
    loop.own = begin_statements(run, scope);
    loop.ended = false;
    return true;
}

// As the walk runs a function's body in its call frame (walk_framed for a body): the library's state set,
// the body's value in the frame's base.
[[gnu::always_inline]] inline bool run_program(Program& program, Cell* locals)
{
    bool const library = program.blocks[0].library;
    trace::LibraryScope const quiet(library);
    RunScope scope;
    Run run(program, library);
    return run_statements(run, scope, locals);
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
