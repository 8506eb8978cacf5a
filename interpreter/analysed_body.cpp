// Analysed loop bodies: reading a body of plain integer assignments once, and running it without the walk.

#include "interpreter/analysed_body.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "datatypes/context.h"
#include "datatypes/logic.h"
#include "datatypes/word.h"
#include "interpreter/evaluator.h"
#include "interpreter/fast_paths.h"
#include "interpreter/trace.h"
#include "runtime/collector.h"
#include "runtime/memory.h"
#include "runtime/operations.h"
#include "runtime/stack.h"

namespace xol::interp {

namespace {

using Instruction = AnalysedBodyState::Instruction;
using Kind = AnalysedBodyState::Kind;

// The value cell of a bound word whose context has values (as the infix lookahead reads words), or nullptr.
Cell* bound_value(Cell const& word)
{
    if (word.word1 == no_node || word.word3 == word::unresolved) return nullptr;
    if (!context::has_values(word.word1)) return nullptr;
    return context::value_cell(word.word1, word.word3);
}

// The slot a set-word writes straight into, or nullptr: an object's field (whose owner hears of the change)
// or a word without a slot takes the walk.
Cell* unwatched_slot(Cell const& word)
{
    if (word.word1 == no_node || word.word3 == word::unresolved || !context::has_values(word.word1)
        || context::kind_of(word.word1) == context::Kind::Object)
        return nullptr;
    return context::value_cell(word.word1, word.word3);
}

// Appends the instructions of a body while it stays within the forms the walk reads in place.
class Reader {
public:
    Reader(Instruction* code, AnalysedBodyState::Operator* operators, std::uint32_t capacity)
        : m_code(code)
        , m_operators(operators)
        , m_capacity(capacity)
    {
    }

    std::uint32_t count() const { return m_count; }
    std::uint32_t operator_count() const { return m_operator_count; }

    // Whether a statement stores into a word read as an operator: the program checks the operators once a
    // run, so its own stores must leave them alone.
    bool stores_operator() const
    {
        for (std::uint32_t i = 0; i < m_count; ++i) {
            Kind const kind = m_code[i].kind;
            if (kind != Kind::Store && kind != Kind::UpdateLiteral && kind != Kind::UpdateLeftWord) continue;
            for (std::uint32_t j = 0; j < m_operator_count; ++j)
                if (m_operators[j].slot == m_code[i].slot) return true;
        }
        return false;
    }

    // A statement: set-word, a first operand, then operator and operand pairs; answers the position after
    // it, or 0 when the statement is not one the program can hold.
    std::uint32_t statement(Cell const* cells, std::uint32_t position, std::uint32_t length)
    {
        if (cell::type_of(cells[position]) != type_ids::set_word) return 0;
        Cell* const target = unwatched_slot(cells[position]);
        if (!target) return 0;
        m_statement = position;
        m_first = m_count;
        ++position;
        if (position >= length) return 0;
        if (cell::type_of(cells[position]) == type_ids::paren) {
            if (!paren(cells[position], 0)) return 0;
        } else if (!term(false, cells[position], 0)) {
            return 0;
        }
        position = operators(cells, position + 1, length, 0, m_first);
        if (position == 0) return 0;
        // `i: i + 1` and `total: total + (...)`: the store joins the instruction that reads the target.
        Instruction& last = m_code[m_count - 1];
        if (last.slot == target && m_count == m_first + 1 && last.kind == Kind::LoadApplyLiteral) {
            last.kind = Kind::UpdateLiteral;
            return position;
        }
        if (last.slot == target && last.kind == Kind::ApplyLeftWord) {
            last.kind = Kind::UpdateLeftWord;
            return position;
        }
        if (!emit(Kind::Store)) return 0;
        m_code[m_count - 1].slot = target;
        return position;
    }

    // A body that is one expression without a set-word (a while condition): whether the program can hold
    // it. Its value is the body's.
    bool expression(Cell const* cells, std::uint32_t position, std::uint32_t length)
    {
        m_statement = position;
        m_first = m_count;
        if (cell::type_of(cells[position]) == type_ids::paren) {
            if (!paren(cells[position], 0)) return false;
        } else if (!term(false, cells[position], 0)) {
            return false;
        }
        return operators(cells, position + 1, length, 0, m_first) == length;
    }

private:
    bool emit(Kind kind)
    {
        if (m_count == m_capacity) return false;
        m_code[m_count] = Instruction { kind, 0, 0, 0, m_statement, nullptr, nullptr, {} };
        ++m_count;
        return true;
    }

    // Records the operator word's value cell and the op! it holds, once for each cell.
    bool note_operator(Cell const* slot)
    {
        for (std::uint32_t i = 0; i < m_operator_count; ++i)
            if (m_operators[i].slot == slot) return true;
        if (m_operator_count == m_capacity) return false;
        m_operators[m_operator_count] = AnalysedBodyState::Operator { slot, *slot };
        ++m_operator_count;
        return true;
    }

    // An integer! literal or a bound word as a Load operand, or with `applied` an Apply operand.
    bool term(bool applied, Cell const& operand, std::uint8_t operation)
    {
        Cell* slot = nullptr;
        switch (cell::type_of(operand)) {
        case type_ids::integer:
        case type_ids::float_:
            if (applied && m_count > m_first && m_code[m_count - 1].kind == Kind::LoadWord) {
                // A word then an operator with a literal (`i and 127`): one instruction, the word's slot kept.
                slot = m_code[m_count - 1].slot;
                m_code[m_count - 1].kind = Kind::LoadApplyLiteral;
            } else if (!emit(applied ? Kind::ApplyLiteral : Kind::LoadLiteral)) {
                return false;
            }
            break;
        case type_ids::word:
            slot = bound_value(operand);
            if (!slot || !emit(applied ? Kind::ApplyWord : Kind::LoadWord)) return false;
            break;
        default:
            return false;
        }
        Instruction& instruction = m_code[m_count - 1];
        instruction.slot = slot;
        instruction.literal = operand;
        instruction.operation = operation;
        return true;
    }

    // The operator and operand pairs from `position` up to the end or the next set-word; answers the
    // position after them, 0 when one is not an operator with a fast case or an operand of the program's.
    // `first` is the expression's first instruction; parens nest up to AnalysedBodyState::paren_depth (the walk
    // reads them in place), `depth` counting those around the expression.
    std::uint32_t operators(
        Cell const* cells, std::uint32_t position, std::uint32_t length, std::uint32_t depth, std::uint32_t first)
    {
        while (position < length && cell::type_of(cells[position]) != type_ids::set_word) {
            if (cell::type_of(cells[position]) != type_ids::word) return 0;
            Cell const* const op_slot = bound_value(cells[position]);
            if (!op_slot) return 0;
            if (cell::type_of(*op_slot) != type_ids::op) return 0;
            std::uint8_t const operation = fast::operation_code(*op_slot);
            if (operation == 0 || position + 1 >= length || !note_operator(op_slot)) return 0;
            Cell const& right = cells[position + 1];
            bool const nested = cell::type_of(right) == type_ids::paren;
            if (nested && depth + 1 >= AnalysedBodyState::paren_depth) return 0;
            if (nested && m_count == first + 1
                && (m_code[first].kind == Kind::LoadWord || m_code[first].kind == Kind::LoadLiteral)) {
                // `total + (i and 127)`: the paren first, then the operator with the one operand before
                // it as its left (reading either runs nothing, so the order cannot be seen).
                Instruction const left = m_code[first];
                m_count = first;
                if (!paren(right, depth + 1)
                    || !emit(left.kind == Kind::LoadWord ? Kind::ApplyLeftWord : Kind::ApplyLeftLiteral))
                    return 0;
                Instruction& instruction = m_code[m_count - 1];
                instruction.slot = left.slot;
                instruction.literal = left.literal;
                instruction.operation = operation;
            } else if (nested) {
                if (!emit(Kind::Save)) return 0;
                m_code[m_count - 1].depth = static_cast<std::uint8_t>(depth);
                if (!paren(right, depth + 1) || !emit(Kind::ApplySaved)) return 0;
                Instruction& instruction = m_code[m_count - 1];
                instruction.operation = operation;
                instruction.depth = static_cast<std::uint8_t>(depth);
            } else if (!term(true, right, operation)) {
                return 0;
            }
            position += 2;
        }
        return position;
    }

    // A paren whose whole content is an operand followed by operator and operand pairs: its value in the
    // running value.
    bool paren(Cell const& paren, std::uint32_t depth)
    {
        SeriesBuffer* const buffer = node::buffer(paren.word2);
        std::uint32_t const length = buffer->length();
        if (paren.word1 >= length) return false;
        Cell const* const cells = buffer->head_cell();
        std::uint32_t const first = m_count;
        if (!term(false, cells[paren.word1], 0)) return false;
        return operators(cells, paren.word1 + 1, length, depth, first) == length;
    }

    Instruction* m_code;
    AnalysedBodyState::Operator* m_operators;
    std::uint32_t m_capacity;
    std::uint32_t m_count = 0;
    std::uint32_t m_operator_count = 0;
    std::uint32_t m_statement = 0;
    std::uint32_t m_first = 0; // the statement's first instruction
};

// Two cells with the same bits: compared as two 64-bit halves.
bool same_cell(Cell const& a, Cell const& b)
{
    std::uint64_t a_half[2];
    std::uint64_t b_half[2];
    std::memcpy(a_half, &a, sizeof a_half);
    std::memcpy(b_half, &b, sizeof b_half);
    return ((a_half[0] ^ b_half[0]) | (a_half[1] ^ b_half[1])) == 0;
}

// The fast cases, numbered for the program's codes: the arithmetic and bitwise ones in MathOp order, then
// the comparisons in CompareOp order.
enum class Op : std::uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,
    Remainder,
    Or,
    And,
    Xor,
    Equal,
    NotEqual,
    StrictEqual,
    Lesser,
    LesserOrEqual,
    Greater,
    GreaterOrEqual
};
constexpr std::uint8_t op_count = 15;

constexpr Op op_of(std::uint8_t operation)
{
    return static_cast<Op>(operation - 1);
}

constexpr bool is_comparison(Op op)
{
    return op >= Op::Equal;
}

// A fast case on two 32-bit integers, the result in `out` (a comparison's as 0 or 1): false when the result
// is not an integer! or logic! (an overflow into float!, an inexact quotient) or the action refuses the
// division. The walk then computes it as it always does.
template <Op op> [[gnu::always_inline]] inline bool calculate(std::int32_t left, std::int32_t right, std::int32_t& out)
{
    if constexpr (op == Op::Add) return !__builtin_add_overflow(left, right, &out);
    if constexpr (op == Op::Subtract) return !__builtin_sub_overflow(left, right, &out);
    if constexpr (op == Op::Multiply) return !__builtin_mul_overflow(left, right, &out);
    if constexpr (op == Op::Divide) {
        if (right == 0 || (left == INT32_MIN && right == -1) || left % right != 0) return false;
        out = left / right;
    }
    if constexpr (op == Op::Remainder) {
        if (right == 0 || (left == INT32_MIN && right == -1)) return false;
        out = left % right;
    }
    if constexpr (op == Op::Or) out = left | right;
    if constexpr (op == Op::And) out = left & right;
    if constexpr (op == Op::Xor) out = left ^ right;
    if constexpr (op == Op::Equal || op == Op::StrictEqual) out = left == right;
    if constexpr (op == Op::NotEqual) out = left != right;
    if constexpr (op == Op::Lesser) out = left < right;
    if constexpr (op == Op::LesserOrEqual) out = left <= right;
    if constexpr (op == Op::Greater) out = left > right;
    if constexpr (op == Op::GreaterOrEqual) out = left >= right;
    return true;
}

// What the running value is, known when the body is read: an operand's cell as it was read (kept whole,
// its header flags with it), an operation's integer! or a comparison's logic!.
enum class Shape : std::uint8_t { Plain, Integer, Logic };

inline Cell integer_cell(std::int32_t number)
{
    return cell::make(type_ids::integer, 0, static_cast<std::uint32_t>(number), 0);
}

inline Cell shaped_cell(Shape shape, std::int32_t number, Cell const* plain)
{
    if (shape == Shape::Plain) return *plain;
    if (shape == Shape::Logic) return logic::make(number != 0);
    return integer_cell(number);
}

// One code a step: the kinds without an operator below the first 16, those with one at kind * 16 + Op.
constexpr std::uint8_t code_of(Kind kind)
{
    return static_cast<std::uint8_t>(kind);
}
constexpr std::uint8_t code_of(Kind kind, Op op)
{
    return static_cast<std::uint8_t>(16 * static_cast<unsigned>(kind) + static_cast<unsigned>(op));
}

// An integer! the registers can hold: one without a new-line marker, which the actions' arithmetic would
// carry on to its result (the fast cases leave such an operand to the action).
inline bool is_integer(Cell const& cell)
{
    return (cell.header & (cell::type_mask | cell::new_line_flag)) == type_ids::integer;
}

// A literal left operand with a new-line marker, which the registers cannot carry to the result.
inline bool is_marked_left(Instruction const& step)
{
    return (step.kind == Kind::LoadLiteral || step.kind == Kind::ApplyLeftLiteral) && cell::has_new_line(step.literal);
}

template <Op op> inline void store_result(Cell& target, std::int32_t number)
{
    target = is_comparison(op) ? logic::make(number != 0) : integer_cell(number);
}

// A step with an operator on integers, `kind` and `op` known where it is written: false, nothing of it
// done, where the value is not an integer! the registers hold or the result is not one.
template <Kind kind, Op op>
[[gnu::always_inline]] inline bool operator_step(
    Instruction const& step, std::int32_t& running, std::int32_t const* saved)
{
    std::int32_t const literal = cell::integer_payload(step.literal);
    bool const reads_slot = kind == Kind::ApplyWord || kind == Kind::ApplyLeftWord || kind == Kind::LoadApplyLiteral
        || kind == Kind::UpdateLiteral || kind == Kind::UpdateLeftWord;
    if (reads_slot && !is_integer(*step.slot)) return false;
    std::int32_t const word = reads_slot ? cell::integer_payload(*step.slot) : 0;
    switch (kind) {
    case Kind::ApplyWord:
        return calculate<op>(running, word, running);
    case Kind::ApplyLiteral:
        return calculate<op>(running, literal, running);
    case Kind::ApplyLeftWord:
        return calculate<op>(word, running, running);
    case Kind::ApplyLeftLiteral:
        return calculate<op>(literal, running, running);
    case Kind::ApplySaved:
        return calculate<op>(saved[step.depth], running, running);
    case Kind::LoadApplyLiteral:
        return calculate<op>(word, literal, running);
    case Kind::UpdateLiteral:
    case Kind::UpdateLeftWord:
        if (!calculate<op>(word, kind == Kind::UpdateLiteral ? literal : running, running)) return false;
        store_result<op>(*step.slot, running);
        return true;
    default:
        return false;
    }
}

// The operation byte (fast::operation_code) of a program's Op.
constexpr std::uint8_t operation_of(Op op)
{
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(op) + 1);
}

inline bool is_number(Cell const& cell)
{
    TypeId const type = cell::type_of(cell);
    return type == type_ids::integer || type == type_ids::float_;
}

// A fast case on two number cells, the result in `out` as the action gives it (an overflow into
// float!, an inexact quotient, a float! taking part): false, nothing changed, for what the action must do
// itself (another type, a refused division, bitwise on a float!).
template <Op op> [[gnu::always_inline]] inline bool calculate_cells(Cell const& left, Cell const& right, Cell& out)
{
    // `out` may be either operand: each case reads both before it writes.
    TypeId const type = cell::type_of(left);
    if constexpr (!is_comparison(op)) {
        if (fast::marked(left)) [[unlikely]]
            return false;
    }
    if (type == cell::type_of(right)) {
        // The commonest cases first: two integers that stay one, two floats in doubles.
        if (type == type_ids::integer) {
            std::int32_t result = 0;
            if (calculate<op>(cell::integer_payload(left), cell::integer_payload(right), result)) {
                out = is_comparison(op) ? logic::make(result != 0) : integer_cell(result);
                return true;
            }
        } else if (type == type_ids::float_) {
            double const a = cell::float_payload(left);
            double const b = cell::float_payload(right);
            if constexpr (op == Op::Add || op == Op::Subtract || op == Op::Multiply || op == Op::Divide) {
                double const result = op == Op::Add ? a + b
                    : op == Op::Subtract            ? a - b
                    : op == Op::Multiply            ? a * b
                                                    : a / b;
                out = cell::make(type_ids::float_);
                cell::set_float_payload(out, result);
                return true;
            }
            if constexpr (op == Op::Lesser || op == Op::LesserOrEqual || op == Op::Greater
                || op == Op::GreaterOrEqual) {
                bool const result = op == Op::Lesser ? a < b
                    : op == Op::LesserOrEqual        ? a <= b
                    : op == Op::Greater              ? a > b
                                                     : a >= b;
                out = logic::make(result);
                return true;
            }
        }
    }
    Cell result = left;
    if (!fast::apply_numbers(operation_of(op), result, right)) return false;
    out = result;
    return true;
}

// A step with an operator on number cells, as the one above is on integers.
template <Kind kind, Op op>
[[gnu::always_inline]] inline bool operator_step(Instruction const& step, Cell& running, Cell const* saved)
{
    switch (kind) {
    case Kind::ApplyWord:
        return calculate_cells<op>(running, *step.slot, running);
    case Kind::ApplyLiteral:
        return calculate_cells<op>(running, step.literal, running);
    case Kind::ApplyLeftWord:
        return calculate_cells<op>(*step.slot, running, running);
    case Kind::ApplyLeftLiteral:
        return calculate_cells<op>(step.literal, running, running);
    case Kind::ApplySaved:
        return calculate_cells<op>(saved[step.depth], running, running);
    case Kind::LoadApplyLiteral:
        return calculate_cells<op>(*step.slot, step.literal, running);
    case Kind::UpdateLiteral:
    case Kind::UpdateLeftWord:
        if (!calculate_cells<op>(*step.slot, kind == Kind::UpdateLiteral ? step.literal : running, running))
            return false;
        *step.slot = running;
        return true;
    default:
        return false;
    }
}

// The operators of the steps that have one, and the kinds of those steps, for the tables of entries below.
#define XOL_ANALYSED_OPS(X)                                                                                            \
    X(Add)                                                                                                             \
    X(Subtract)                                                                                                        \
    X(Multiply)                                                                                                        \
    X(Divide)                                                                                                          \
    X(Remainder)                                                                                                       \
    X(Or)                                                                                                              \
    X(And)                                                                                                             \
    X(Xor)                                                                                                             \
    X(Equal)                                                                                                           \
    X(NotEqual)                                                                                                        \
    X(StrictEqual)                                                                                                     \
    X(Lesser)                                                                                                          \
    X(LesserOrEqual)                                                                                                   \
    X(Greater)                                                                                                         \
    X(GreaterOrEqual)
#define XOL_OPERATOR_KINDS(X, op)                                                                                      \
    X(ApplyWord, op)                                                                                                   \
    X(ApplyLiteral, op)                                                                                                \
    X(ApplyLeftWord, op)                                                                                               \
    X(ApplyLeftLiteral, op)                                                                                            \
    X(ApplySaved, op)                                                                                                  \
    X(LoadApplyLiteral, op)                                                                                            \
    X(UpdateLiteral, op)                                                                                               \
    X(UpdateLeftWord, op)

#define XOL_ANALYSED_ENTRY(kind, op) entries[code_of(Kind::kind, Op::op)] = &&kind##_##op;
#define XOL_ANALYSED_ENTRIES(op) XOL_OPERATOR_KINDS(XOL_ANALYSED_ENTRY, op)

// Each step ends by jumping straight to the next one's entry.
#define XOL_ANALYSED_NEXT()                                                                                            \
    if (++instruction == end) return nullptr;                                                                          \
    goto* entries[instruction->code]

// Runs the program once, leaving its running value in `running`; answers nullptr, or the instruction that
// could not run (nothing of its statement done). Reads and writes only the slots the program holds:
// allocates nothing. On 32-bit integers in registers (`Value` std::int32_t), or on number cells (`Value`
// Cell): the running value and the operands are then integer! or float! cells (a comparison's logic! at the
// end of an expression), the results as the actions give them. The number cells run the program of a body
// with float! literals, and any program once its integers have met a float! or overflowed: what returns an
// instruction (nothing of its statement done) is what the actions would refuse or treat otherwise.
template <typename Value>
[[gnu::noinline]] Instruction const* execute(
    Instruction const* instruction, Instruction const* const end, Value& running)
{
    constexpr bool on_cells = std::is_same_v<Value, Cell>;
    Value saved[AnalysedBodyState::paren_depth]; // each read follows the Save that writes it
    // The steps' entries by code, filled at the first call: a code no step has refuses.
    static void* entries[256];
    if (!entries[code_of(Kind::LoadWord)]) [[unlikely]] {
        for (void*& entry : entries) entry = &&refuse;
        entries[code_of(Kind::LoadWord)] = &&load_word;
        entries[code_of(Kind::LoadLiteral)] = &&load_literal;
        entries[code_of(Kind::Save)] = &&save;
        entries[code_of(Kind::Store)] = &&store;
        XOL_ANALYSED_OPS(XOL_ANALYSED_ENTRIES)
    }
    if (instruction == end) return nullptr;
    goto* entries[instruction->code];
load_word:
    if constexpr (on_cells) {
        if (!is_number(*instruction->slot)) return instruction;
        running = *instruction->slot;
    } else {
        if (!is_integer(*instruction->slot)) return instruction;
        running = cell::integer_payload(*instruction->slot);
    }
    XOL_ANALYSED_NEXT();
load_literal:
    if constexpr (on_cells)
        running = instruction->literal;
    else
        running = cell::integer_payload(instruction->literal);
    XOL_ANALYSED_NEXT();
save:
    saved[instruction->depth] = running;
    XOL_ANALYSED_NEXT();
store:
    if constexpr (on_cells)
        *instruction->slot = running;
    else
        *instruction->slot = shaped_cell(static_cast<Shape>(instruction->operation), running, instruction->source);
    XOL_ANALYSED_NEXT();
#define XOL_ANALYSED_STEP(kind, op)                                                                                    \
    kind##_##op : if (!operator_step<Kind::kind, Op::op>(*instruction, running, saved)) return instruction;            \
    XOL_ANALYSED_NEXT();
#define XOL_ANALYSED_STEPS(op) XOL_OPERATOR_KINDS(XOL_ANALYSED_STEP, op)
    XOL_ANALYSED_OPS(XOL_ANALYSED_STEPS)
#undef XOL_ANALYSED_STEPS
#undef XOL_ANALYSED_STEP
refuse:
    return instruction;
}

#undef XOL_ANALYSED_NEXT
#undef XOL_ANALYSED_ENTRIES
#undef XOL_ANALYSED_ENTRY
#undef XOL_OPERATOR_KINDS
#undef XOL_ANALYSED_OPS

// The first instruction of the statement `instruction` belongs to: the program restarts a statement there
// on number cells, nothing of it having been done.
Instruction const* statement_start(Instruction const* first, Instruction const* instruction)
{
    while (instruction != first && (instruction - 1)->position == instruction->position) --instruction;
    return instruction;
}

// Gives each instruction its code, following what the running value is: an operator applied to a
// comparison's logic! always takes the walk (its action refuses a logic!), so such a body is not read.
// Answers the shape of the body's value and, when plain, the cell it is read from.
bool assign_codes(Instruction* code, std::uint32_t count, Shape& shape, Cell const*& plain)
{
    shape = Shape::Plain;
    plain = nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        Instruction& step = code[i];
        Op const op = op_of(step.operation);
        switch (step.kind) {
        case Kind::LoadWord:
        case Kind::LoadLiteral:
            step.code = code_of(step.kind);
            shape = Shape::Plain;
            plain = step.kind == Kind::LoadWord ? step.slot : &step.literal;
            continue;
        case Kind::Save:
            if (shape == Shape::Logic) return false;
            step.code = code_of(step.kind);
            continue;
        case Kind::Store:
            step.code = code_of(step.kind);
            step.operation = static_cast<std::uint8_t>(shape);
            step.source = plain;
            continue;
        case Kind::LoadApplyLiteral:
        case Kind::UpdateLiteral:
            break;
        default:
            if (shape == Shape::Logic) return false;
            break;
        }
        if (step.operation == 0 || static_cast<std::uint8_t>(op) >= op_count) return false;
        step.code = code_of(step.kind, op);
        shape = is_comparison(op) ? Shape::Logic : Shape::Integer;
    }
    return true;
}

}

Cell* AnalysedBody::direct_slot(Cell const& word)
{
    return unwatched_slot(word);
}

namespace {

bool analyse(AnalysedBodyState& analysed, Cell const& body)
{
    analysed.m_count = 0;
    analysed.m_operator_count = 0;
    if (trace::state.on || !state.specialise) return false;
    SeriesBuffer* const buffer = node::buffer(body.word2);
    std::uint32_t const length = buffer->length();
    std::uint32_t position = body.word1;
    if (position >= length) return false;
    Cell const* const cells = buffer->head_cell();
    Reader reader(analysed.m_code, analysed.m_operators, AnalysedBodyState::capacity);
    if (cell::type_of(cells[position]) != type_ids::set_word) {
        // Only as the whole body: after a statement, a word could be an operator the walk would apply to it.
        if (!reader.expression(cells, position, length)) return false;
    } else {
        while (position < length) {
            std::uint32_t const after = reader.statement(cells, position, length);
            // A body read in part is the compiled program's, which runs all of it.
            if (after == 0) return false;
            position = after;
            if (position < length && cell::type_of(cells[position]) != type_ids::set_word) return false;
        }
    }
    if (reader.stores_operator()) return false;
    Shape shape = Shape::Plain;
    Cell const* plain = nullptr;
    if (!assign_codes(analysed.m_code, reader.count(), shape, plain)) return false;
    analysed.m_shape = static_cast<std::uint8_t>(shape);
    analysed.m_plain = plain;
    analysed.m_count = reader.count();
    for (std::uint32_t i = 0; i < analysed.m_count; ++i)
        if (cell::type_of(analysed.m_code[i].literal) == type_ids::float_ || is_marked_left(analysed.m_code[i]))
            analysed.m_numbers = true;
    analysed.m_operator_count = reader.operator_count();
    analysed.m_runs = state.runs;
    analysed.m_epoch = memory::epoch();
    analysed.m_collections = gc::state.collections;
    return true;
}

bool reads_operator_from(AnalysedBodyState const& analysed, Cell const* slot)
{
    for (std::uint32_t i = 0; i < analysed.m_operator_count; ++i)
        if (analysed.m_operators[i].slot == slot) return true;
    return false;
}

void walk_from(AnalysedBodyState& analysed, Cell const& body, Instruction const* instruction)
{
    // The statement that could not run here, and those after it, take the walk: nothing of it is done yet.
    // What made it fail (a float!, an operator redefined) would most likely fail again: the loop walks on.
    analysed.m_state = AnalysedBodyState::State::Walk;
    Cell rest = body;
    rest.word1 = instruction->position;
    eval_loop_body_deferred(rest);
}

}

[[gnu::always_inline]] inline bool AnalysedBody::valid() const
{
    if (m_epoch != memory::epoch() || m_collections != gc::state.collections || trace::state.on) return false;
    if (m_runs != state.runs) return false;
    for (std::uint32_t i = 0; i < m_operator_count; ++i)
        if (!same_cell(*m_operators[i].slot, m_operators[i].value)) return false;
    return true;
}

[[gnu::always_inline]] inline bool AnalysedBody::ready(Cell const& body)
{
    if (m_state == State::Ready && valid()) {
        m_reads = 0;
        return true;
    }
    // A body read again at every run (code between its runs, a loop's native that allocates) costs more
    // than it saves.
    if (m_reads < max_reads && analyse(*this, body)) {
        ++m_reads;
        m_state = State::Ready;
        return true;
    }
    m_state = State::Walk;
    return false;
}

[[gnu::always_inline]] inline Instruction const* AnalysedBody::execute_once(std::int32_t& running, Cell& value)
{
    Instruction const* const end = m_code + m_count;
    if (m_numbers) return execute(m_code, end, value);
    Instruction const* const failed = execute(m_code, end, running);
    if (!failed) return nullptr;
    // A float! met or an integer! overflowed: the statement starts again on number cells, and the program
    // keeps to them from now on.
    m_numbers = true;
    return execute(statement_start(m_code, failed), end, value);
}

void AnalysedBody::run_analysed(Cell const& body)
{
    if (!ready(body)) {
        eval_loop_body_deferred(body);
        return;
    }
    std::int32_t running = 0;
    Cell value;
    Instruction const* const failed = execute_once(running, value);
    if (failed) {
        walk_from(*this, body, failed);
        return;
    }
    stack::set_only_result(m_numbers ? value : shaped_cell(static_cast<Shape>(m_shape), running, m_plain));
}

void AnalysedBody::run_times(Cell const& body, std::int32_t times, Next const& next, std::int32_t& begun)
{
    begun = 1;
    if (m_state == State::Walk || !ready(body)) {
        eval_loop_body_deferred(body);
        return;
    }
    // The loop word's slot is written between iterations: never one the program reads an operator from.
    if (next.word_slot == nullptr ? next.counter || next.cursor : reads_operator_from(*this, next.word_slot)) times = 1;
    // Nothing allocates while the program runs: the cursor's buffer stays where it is.
    Cell* const word_slot = next.word_slot;
    Cell* const counter = next.counter;
    Cell* const cursor = next.cursor;
    SeriesBuffer* const values = cursor ? node::buffer(cursor->word2) : nullptr;
    Instruction const* const end = m_code + m_count;
    std::int32_t running = 0;
    Cell value;
    std::int32_t iteration = 0;
    // After an iteration: whether another begins, the loop word set for it.
    auto const advance = [&] {
        ++iteration;
        if (iteration >= times) return false;
        if (counter) {
            ++counter->word2; // unsigned: as the native steps it
            *word_slot = *counter;
        } else if (values) {
            std::uint32_t const index = cursor->word1;
            if (index >= values->length()) return false;
            *word_slot = values->head_cell()[index];
            cursor->word1 = index + 1;
        }
        return true;
    };
    // The iterations from `from` on, on integers or on number cells: answers the instruction the walk takes
    // over from, or nullptr once they are done.
    auto const iterate = [&](auto numbers, Instruction const* from) -> Instruction const* {
        for (;;) {
            Instruction const* failed = nullptr;
            if constexpr (decltype(numbers)::value)
                failed = execute(from, end, value);
            else
                failed = execute(from, end, running);
            if (failed) return failed;
            if (!advance()) return nullptr;
            from = m_code;
        }
    };
    Instruction const* failed = m_numbers ? iterate(std::true_type {}, m_code) : iterate(std::false_type {}, m_code);
    if (failed && !m_numbers) {
        // As in execute_once: the statement starts again on number cells, and the iterations go on so.
        m_numbers = true;
        failed = iterate(std::true_type {}, statement_start(m_code, failed));
    }
    if (failed) {
        begun = iteration + 1;
        walk_from(*this, body, failed);
        return;
    }
    begun = iteration;
    stack::set_only_result(m_numbers ? value : shaped_cell(static_cast<Shape>(m_shape), running, m_plain));
}

}
