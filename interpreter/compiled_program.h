// A compiled body's program: its instructions, the contexts a step's expression stands in (for the walk to
// take over from it), the blocks it read with their cells, and the sites its steps keep what they found in.
// The reader (compiled_reader.cpp) makes it; compiled.cpp runs it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "datatypes/object.h"
#include "interpreter/calls.h"
#include "interpreter/plain_calls.h"
#include "interpreter/routines.h"
#include "runtime/cell.h"
#include "runtime/collector.h"

namespace xol::interp::compiled {

// ---- Programs ------------------------------------------------------------------------------------------

enum class Op : std::uint8_t {
    Statement, // a later statement of block `a` at `position`: the arguments dropped, the position set
    Literal, // push constant `a`
    Local, // push the function's slot `a` (a value neither unset! nor callable)
    Word, // push the value of the word constant `a` (likewise)
    Operator, // the op word constant `a` on the top cell and a right operand read in place: `b` its kind,
              // `c` its constant or slot; `d`, `e`: the position and step after the operators of the chain
    OperatorLocal, // the same, the right operand the function's slot `c`
    OperatorLiteral, // the same, the right operand the constant `c`
    OperatorFrame, // the op word constant `a`, its right operand read in its frame; `c`: its roots; `d`, `e`
    OperatorApply, // the operator whose roots are `a` applied to the two cells of its frame; `d`: after them
    OperatorTop, // the op word constant `a` applied to the two top cells, a plain paren's value on top; `d`, `e`
    Tail, // the word constant `a` (at `position`; with `b`, the function's slot `a`) must hold no op!
    Callee, // the word constant `a` holds a function of type `c` and call shape `d` (with `b` 1, the native
            // `e`; with `b` 2, a function! whose spec reads as the refined site `e`): pushed, its frame pushed
    FieldCallee, // the path site `e` reads a function! of call shape `d`, called by the name constant `a`:
                 // pushed, its frame pushed
    Argument, // the top cell checked against descriptor entry `a`, the argument numbered `c`
    IntoSlot, // the top cell moved into the function!'s slot `c`, a refinement argument read above it
    RefinedTrailing, // a function!'s trailing cells pushed for the refined site `e`
    Invoke, // the call of the word constant `a` (shape `d`) made, its arguments read
    InvokeRefined, // the same, through the refinement path of refined site `e`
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
          // with `b`, the path site `c` reads it when it can (`b` path_in_region: or the region falls back)
    SetPathFrame, // the set-path's frame pushed
    SetPathFinish, // the set-path kept in root `c` set to the value in its frame, the frame popped; with `b` 1,
                   // the path site `a` sets it when it can (a paren's site by the paren's value, the top cell);
                   // with set_by_top_key or set_by_site, a path with a paren element, the value its elements
                   // before the last read on the stack; with set_plain, a value read in place with no frame
    ConditionsEnter, // the block `a` of any or all begins in the native's frame
    Condition, // the value in the base tested: its truth `b` ends the block; `c` for the last
    ConditionsFinish, // the value of any or all takes its function's place
    Walk, // the expression from `position` is the walk's, and what encloses it; with `b`, a call of a function
          // whose shape was not built when read (see Program::unshaped)
    PathIndex, // in a plain region, the top cell (a plain paren's value) replaced by what it selects of the value
               // the path site `c`'s head word holds: a block's item or a string's char, a map's value
    ChooseBranch, // the word constant `a` holds if, unless or either (the native `b`) taking the plain condition
                  // on top, as the branch site `site` knows it: its branch's steps at `c` (or `d`), a branch not
                  // taken ending at `e`
    BranchValue, // a plain branch's value takes the condition's place: the call ends, at `c`
    FrameBranch, // the native of the word constant `a` in the condition's place, its frame pushed (its
                 // arguments, which the branch run in place drops at once, left out)
    Jump, // to `c`
    PlainConditions, // the word constant `a` holds any or all (the native `b`) as the branch site `site` knows it,
                     // with room for the frames its walk pushes, within `c` such calls
    PlainCondition, // the top cell tested as any (`b` 1) or all tests it: its truth `b` ends the conditions at
                    // `e`, the value of any or all on top; `c` for the last
    PlainCall, // the word constant `a` holds the native or action of the plain call site `d`, answered in place
               // of its `c` arguments, the top cells (`b`: in_set_value, in_operand, plain_nested)
    Predicate, // the word constant `a` holds the type predicate of the predicate site `d`, called on an operand
               // read in place (`b` & 3 its kind, `c` its constant or slot) and followed by no operator (with
               // `b` & 4, the word constant `e`, or with `b` & 8 the slot `e`, must hold no op!): its answer
               // pushed (`b` & in_set_value, see there)
    Unevaluated, // the argument at `position` that the call takes unevaluated (`b`: its ArgumentKind) fetched as
                 // a call fetches a quoted paren, get-word or get-path
    PathStep, // in a plain region, the top cell (what a path with a paren element read so far) replaced by what the
              // path site `c`'s element selects in it
    PathSelect, // in a plain region, the cell below the top replaced by what the top cell (a paren element's
                // value) selects in it: a block's item or a string's char, a map's value
    Room, // in a plain region, before a call answered in place that pushes more than one cell: the region is the
          // walk's where fewer than `c` cells are left, so that the stack's edge is met where the walk meets it
          // rather than by the region's own pushes
    End,
};

// A PlainCall's or Predicate's flag: its answer is a set-word's value, assigned without the frame the walk
// pushes for the set-word; the walk, which then needs room for that frame and the word's cell, takes such a
// call on either stack's edge and raises the overflow there.
constexpr std::uint8_t in_set_value = 16;
// A PlainCall's flag: its answer is the right operand of a condition's operator, for which the walk pushes the
// branch native's frame and the operator's first (and their cells): the call is the walk's near either stack's
// edge, which then raises the overflow where it meets it.
constexpr std::uint8_t in_operand = 32;
// A PlainCall's count of the calls answered in place whose argument its answer is (`to integer! round x`), in
// units of plain_nested: the walk pushes each one's frame first. Such a call that needs its entry is the walk's,
// from the region's start, so that the entry runs inside the frames the walk gives it.
constexpr std::uint8_t plain_nested = 64;

// A SetPathFinish's `b` for a path with a paren element: the value the elements before the last read is on the
// stack, set by the last element, a paren's value on top of it (set_by_top_key) or the site `a`'s element.
constexpr std::uint8_t set_by_top_key = 2;
constexpr std::uint8_t set_by_site = 3;
// A SetPathFinish's `b` for a value read in place with no frame around it, the top cell: the site `a` sets it,
// or the walk's set does in the set-path's frame pushed then, the path constant `d` kept in root `c`.
constexpr std::uint8_t set_plain = 4;

// A Path step's `b` in a plain region: what its site does not read is the walk's from the region's start.
constexpr std::uint8_t path_in_region = 3;

// A right operand read in place.
enum class Operand : std::uint8_t { Literal, Local, Word };

// The operator step whose right operand, read in place, is of kind `kind`.
constexpr Op operator_op(Operand kind)
{
    return kind == Operand::Local ? Op::OperatorLocal : kind == Operand::Literal ? Op::OperatorLiteral : Op::Operator;
}

// Where a step stands, for the walk to take over from it: each context names its enclosing one.
enum class Context : std::uint8_t {
    Body,
    Paren,
    InPlace,
    Expression,
    Argument,
    RefinedArgument,
    RightOperand,
    SetValue,
    PlainSetValue,
    SetPathValue,
    BranchCall,
    Conditions,
    Plain
};

// Misses of a guard, counted while they come close together (within `miss_gap` block runs of each other):
// `miss_limit` of them in a row and what keeps missing is read again or left to the walk.
constexpr std::uint32_t miss_limit = 8;
constexpr std::uint64_t miss_gap = 64;
struct Misses {
    std::uint32_t count = 0;
    std::uint64_t last = 0; // the block runs counted at the last miss

    // A miss at `runs` block runs: whether it is the one that reaches the limit.
    bool note(std::uint64_t runs)
    {
        if (runs - last > miss_gap) count = 0;
        last = runs;
        return ++count == miss_limit;
    }
};

struct ContextRecord {
    Context kind;
    std::uint16_t block = 0; // the block whose anchor `depth` counts from
    std::uint32_t parent = 0;
    std::uint32_t depth = 0; // Expression: the value's cell; Argument, BranchCall: the function's; SetValue:
                             // the frame's; Plain: the paren's value's
    std::uint32_t a = 0; // Expression: 1 for a prefix reading; Argument, RefinedArgument: arguments done;
                         // RightOperand, SetPathValue, a set-path's PlainSetValue: root; Conditions: 1 for any;
                         // Plain: a term's position
    std::uint32_t b = 0; // Expression: 1 for a statement; Argument: the call shape; RefinedArgument: the refined
                         // site; RightOperand: the fast case; Conditions: the block of any or all; Plain: 1 for
                         // a right operand; PlainSetValue: 1 for a set-path's
    std::uint32_t c = 0; // Argument, RefinedArgument: the callee's word (constant); PlainSetValue: the set-word or
                         // set-path (constant); BranchCall, Conditions, Paren: the position after it; Plain: a
                         // right operand's OperatorTop step
    std::uint32_t first = 0; // Plain: its first step
    Misses misses {}; // Plain: the fallbacks from its steps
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
    std::uint32_t site = 0; // ChooseBranch: its branch site; an operator step: the fast case of the op! of key
                            // `op_key`; Argument, Callee: the collections counted when it passed `op_key`
    std::uint64_t op_key = 0; // an operator step: the value its word held last (type, wrapped type, entry index);
                              // Argument: the callee and type it last passed (argument_key); Callee of a
                              // refined function!: the descriptors it last passed
    struct Program* callee = nullptr; // Invoke, or an operator step of a function!: the program the callee's
                                      // body had at the last call
    void* entry = nullptr; // where execute runs the op, set as the program first runs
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
// The most elements a path that sites serve has, a site for each.
constexpr std::uint32_t max_path_elements = 6;

struct PathSite {
    SiteKind kind;
    bool local_head = false; // the head is the function's slot `head`, else the word constant `head`
    bool local_selector = false; // Index: the get-word is the function's slot `selector.word3`
    bool chained = false; // an element after the first (`face/size/x`, `rows/:i/:j`): the site before this one
                          // serves the path up to it, the object's field or the block's item this site steps into
    std::uint32_t head = 0;
    Cell selector; // the element
    std::uint32_t selector_word = 0; // Index: the get-word's constant, where it is no local
    NodeId context = no_node; // Field: the object context the slot was found in
    std::uint32_t slot = 0;
    std::uint32_t collections = 0;
};

// A type predicate's call site: the call shape read, and the routine the site last met with what it found of
// it (the typeset its spec gives the argument, the datatype it tests or the word whose typeset it tests),
// kept while no collection has run since: the same cells then name the same routine, whose record does not
// change.
struct PredicateSite {
    std::uint32_t shape = 0;
    Cell routine {};
    std::uint32_t collections = ~std::uint32_t { 0 };
    Cell argument_types {};
    std::int32_t tested_type = -1;
    routines::GlobalSlot* typeset_word = nullptr; // where tested_type is -1
};

// A plain branch call's site: the native it last found taking the condition and blocks as the walk's
// frameless call takes them, and the typeset its spec gives the condition, kept while no collection has
// run since (the same cells then name the same native).
struct BranchSite {
    Cell native {};
    std::uint32_t collections = ~std::uint32_t { 0 };
    Cell condition_types {};
    bool takes_logic = false; // the typeset has logic!, the commonest condition
    std::uint8_t set_value = 0; // 1 for a set-word's value read without the set-word's frame: room for it too
};

// A call answered in place's site (fast::PlainCall): the native or action it last met, what it is and the
// typesets its spec gives the arguments, kept while no collection has run since.
struct PlainCallSite {
    Cell function {};
    std::uint32_t collections = ~std::uint32_t { 0 };
    fast::PlainCall call = fast::PlainCall::None;
    bool within_spec = false; // the spec takes every type the answer is given for (fast::answered_types)
    Cell argument_types[2] {};
};

// A call through a path of refinement words (RefinedSite) is read for the function the head word held. The
// Callee step guards it: a native or action by its type, entry and call shape, which alone give its spec; a
// function! by its descriptors, kept in the step (`op_key`, `site`) while no collection has run since (a
// function's descriptors are made once), else read again (read_refined_site) and found to read the same.
// The path's cells are checked as the blocks' are. No such site where the walk may read otherwise.
std::optional<RefinedSite> read_refined_site(Cell const& path, Cell const& function);

struct ValueSlot {
    Cell* cell = nullptr;
    std::uint64_t moves = ~std::uint64_t { 0 }; // memory::state.moves when it was found: never at first
};

struct Program {
    NodeId context = no_node; // the function's context: words bound to it are its locals
    std::vector<Instruction> code;
    std::vector<Cell> constants;
    // By a set-word constant whose slot is an object's field kept (see ValueSlot): the field's word-list entry,
    // marked changed at each assignment.
    std::vector<Cell*> field_entries;
    std::vector<ContextRecord> contexts;
    std::vector<Block> blocks;
    std::vector<PathSite> paths;
    std::vector<PredicateSite> predicates;
    std::vector<BranchSite> branches;
    std::vector<PlainCallSite> plain_calls;
    std::vector<RefinedSite> refined;
    std::vector<std::uint32_t> refined_paths; // by refined site, its path's constant
    // The word constants that held functions whose call shapes no call had built when the body was read: a
    // Walk step met at such a call builds them, and the program is read again at its next run.
    std::vector<std::uint32_t> unshaped;
    // The Statement steps of the body's statements after its first, in the order of their positions: where
    // the walk hands a body back after ending one of its statements (statement_at).
    std::vector<std::uint32_t> statements;
    // The paths the sites read and the parens read as plain numbers: their cells checked as the blocks' are.
    std::vector<Block> checked_cells;
    // Per constant, the value cell its word was last found at in a series, while no buffer has moved since.
    std::vector<ValueSlot> value_slots;
    std::uint32_t roots = 0; // root cells a run keeps at most
    std::uint32_t operator_roots = 0; // the first of the operators' root cells, after the blocks' own
    Misses callee_misses {}; // calls whose word no longer holds what was read: the program is then read again
    bool stale = false; // read again at its next run
    bool entered = false; // its steps' entries are set
    std::uint64_t changes = 0; // series::code_changes when the cells were last found the same
    std::uint32_t collections = 0;
    // The function record last found to hold the body, while no collection has run since (a record's body
    // never changes, but a collected record's node may name another).
    NodeId record = no_node;
    std::uint32_t record_collections = 0;
};

inline bool is_number(TypeId type)
{
    return type == type_ids::integer || type == type_ids::float_;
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

// ---- Limits ----------------------------------------------------------------------------------------------

constexpr std::uint32_t max_blocks = 16;
constexpr std::uint32_t max_nesting = 8;
constexpr std::uint32_t max_roots = 32; // a program's blocks and twice its operators in frames at once
constexpr std::uint32_t max_callees = 16; // calls under way at once in one statement
constexpr std::uint32_t max_plain_nesting = 4; // parens within a plain paren
// Calls answered in place as arguments of one, nested: as many as a PlainCall's flags count.
constexpr std::uint32_t max_plain_calls_nested = 3;
constexpr std::uint32_t max_unshaped = 64;
constexpr std::uint32_t max_conditions_nesting = 3; // any or all as conditions of any or all read in place

// Reads the body into the program (a function's, whose words bound to `context` are its locals; or, with
// `takes_context`, a loop body's, which takes the context of the function it runs in): false when the body
// holds anything a program does not. The program's End step is not added.
bool read_body(Program& program, NodeId context, bool takes_context, Cell const& body);

}
