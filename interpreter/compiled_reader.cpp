// The reading of a body into a program: each expression's steps, the contexts the walk takes over from,
// the parens and the literal blocks of if, unless, either, any and all read in place.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "datatypes/context.h"
#include "datatypes/native.h"
#include "datatypes/object.h"
#include "datatypes/typeset.h"
#include "datatypes/word.h"
#include "interpreter/calls.h"
#include "interpreter/compiled_program.h"
#include "interpreter/evaluator.h"
#include "interpreter/fast_paths.h"
#include "interpreter/natives/table.h"
#include "interpreter/routines.h"
#include "runtime/series.h"

namespace xol::interp::compiled {

namespace {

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
        if (!statements(body, context) || m_program.blocks.size() + 2 * m_program.roots > max_roots
            || m_max_callees > max_callees)
            return false;
        m_program.operator_roots = static_cast<std::uint32_t>(m_program.blocks.size());
        return true;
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

    // A Tail step for the word at `position` after a value read in place, which the walk would apply to that value
    // as an operator if it came to hold an op! (unless the step just emitted checks that word already).
    void tail_step(std::uint32_t position, std::uint32_t context)
    {
        if (position >= m_place.length || cell::type_of(at(position)) != type_ids::word) return;
        if (!m_program.code.empty()) {
            Instruction const& last = m_program.code.back();
            if (last.op == Op::Tail && last.position == position && last.block == m_place.block) return;
        }
        Cell const& word = at(position);
        bool const local = is_local(word);
        emit({ .op = Op::Tail,
            .b = local,
            .a = local ? word.word3 : constant(word),
            .position = position,
            .context = context });
    }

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

    // Whether `count` more blocks can be inlined, one level deeper: else the body would be refused, and
    // walked whole.
    bool room_for_blocks(std::uint32_t count) const
    {
        return m_program.blocks.size() + count <= max_blocks && m_nesting < max_nesting;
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

    // The same for the call of a function no call has built the call shape of yet (met before its first
    // call): the words of the body that hold such functions are noted, for the Walk step to build their
    // shapes, after which the program is read again with their calls.
    bool walk_unshaped(std::uint32_t start, std::uint32_t context)
    {
        if (m_program.unshaped.empty()) note_unshaped(m_program.blocks[0].series, 0);
        emit({ .op = Op::Walk, .b = 1, .position = start, .context = context });
        return false;
    }
    void note_unshaped(Cell const& series, std::uint32_t nesting)
    {
        SeriesBuffer* const buffer = node::buffer(series.word2);
        for (std::uint32_t i = series.word1; i < buffer->cell_count(); ++i) {
            Cell const& cell = buffer->head_cell()[i];
            TypeId const type = cell::type_of(cell);
            if (type == type_ids::word) {
                note_if_unshaped(cell);
            } else if (type == type_ids::path && node::buffer(cell.word2)->cell_count() > cell.word1) {
                note_if_unshaped(node::buffer(cell.word2)->head_cell()[cell.word1]);
            } else if ((type == type_ids::block || type == type_ids::paren) && nesting < max_nesting) {
                note_unshaped(cell, nesting + 1);
            }
        }
    }
    void note_if_unshaped(Cell const& word)
    {
        if (cell::type_of(word) != type_ids::word || m_program.unshaped.size() >= max_unshaped) return;
        Cell const* const value = word::find_value(word);
        if (value && type_ids::is_function(cell::type_of(*value)) && cell::type_of(*value) != type_ids::op
            && known_shape(*value) == 0)
            m_program.unshaped.push_back(constant(word));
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
            if (!first && steps == Steps::Statements) {
                if (m_place.block == 0)
                    m_program.statements.push_back(static_cast<std::uint32_t>(m_program.code.size()));
                emit({ .op = Op::Statement, .b = 1, .a = m_place.block, .position = position, .context = context });
            }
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
                chain.push_back(emit({ .op = operator_op(kind),
                    .b = static_cast<std::uint8_t>(kind),
                    .a = word,
                    .c = index,
                    .position = op_position,
                    .context = context }));
                ++position;
                continue;
            }
            // A plain paren or a path its site reads (`n + b/:i`, `a/x * b/x`): its steps in a plain region,
            // the operator then applied to the two top cells.
            bool const paren = right_type == type_ids::paren && plain_paren(right);
            bool const parens_path = read_path_with_parens(right);
            // any or all of plain conditions (`1 + any [counts/:w 0]`), its block followed by no operator, which
            // would be its argument's.
            Cell const* const conditions
                = paren || parens_path || operator_at(position + 2) ? nullptr : plain_conditions(position);
            if ((paren || parens_path || conditions || readable_path(right))
                && fast::operation_code(*operator_at(op_position)) != 0) {
                std::uint32_t const region = plain_region(context, 0);
                if (paren) {
                    plain_steps(right, region);
                } else if (parens_path) {
                    paren_path_steps(right, path_elements(right), region);
                } else if (conditions) {
                    plain_conditions_steps(position, *conditions, region);
                    tail_step(position + 2, region);
                    ++position;
                } else {
                    site_steps(position, region);
                }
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
        if (!assigned) tail_step(position, context);
        return true;
    }

    // The kind of site an element of a path serves (a word, an integer or a bound get-word), if one does.
    static std::optional<SiteKind> element_kind(Cell const& element)
    {
        switch (cell::type_of(element)) {
        case type_ids::word:
            return SiteKind::Field;
        case type_ids::integer:
            return SiteKind::Index;
        case type_ids::get_word:
            if (element.word1 == no_node || element.word3 == word::unresolved) return std::nullopt;
            return SiteKind::Index;
        default:
            return std::nullopt;
        }
    }

    // The kind of site that serves a path of a bound head word and one element, if one does; or of a head
    // word and more elements, up to max_path_elements (`face/size/x`, `rows/:i/:j`, `game/player/pos/x`),
    // each value an element selects stepped into by the next.
    static std::optional<SiteKind> site_kind(Cell const& path)
    {
        std::uint32_t const elements = path_elements(path);
        if (elements < 2 || elements > max_path_elements + 1) return std::nullopt;
        Cell const* const cells = node::buffer(path.word2)->head_cell() + path.word1;
        if (!bound_head(cells[0])) return std::nullopt;
        for (std::uint32_t i = 1; i + 1 < elements; ++i)
            if (!element_kind(cells[i])) return std::nullopt;
        return element_kind(cells[elements - 1]);
    }

    // The cells of a path from its position: its head and elements.
    static std::uint32_t path_elements(Cell const& path)
    {
        SeriesBuffer* const buffer = node::buffer(path.word2);
        return buffer->length() - std::min(buffer->length(), path.word1);
    }

    // Whether a path's head is a word bound to a context.
    static bool bound_head(Cell const& head)
    {
        return cell::type_of(head) == type_ids::word && head.word1 != no_node && head.word3 != word::unresolved;
    }

    // A site of `kind` stepping from the value of the word `head` by `element`.
    PathSite site_of(Cell const& head, Cell const& element, SiteKind kind)
    {
        PathSite site { .kind = kind,
            .local_head = is_local(head),
            .local_selector = cell::type_of(element) == type_ids::get_word && is_local(element),
            .selector = element };
        site.head = site.local_head ? head.word3 : constant(head);
        if (cell::type_of(element) == type_ids::get_word && !site.local_selector)
            site.selector_word = constant(element);
        return site;
    }

    // The site of a path that a site serves (site_kind), its cells kept to be checked; else -1. A longer path
    // is served by a site for each element, each after the first chained to the one before it.
    std::int32_t path_site(Cell const& path)
    {
        std::optional<SiteKind> const kind = site_kind(path);
        if (!kind) return -1;
        Cell const* const cells = node::buffer(path.word2)->head_cell() + path.word1;
        std::uint32_t const last = path_elements(path) - 1;
        for (std::uint32_t i = 1; i <= last; ++i) {
            PathSite site = site_of(cells[0], cells[i], i == last ? *kind : *element_kind(cells[i]));
            site.chained = i > 1;
            m_program.paths.push_back(site);
        }
        check_cells(path);
        return static_cast<std::int32_t>(m_program.paths.size() - 1);
    }

    // The site of a path of a bound head word and a plain paren (`b/(i + 1)`, `m/(k)`), its cells kept to be
    // checked; else -1.
    std::int32_t paren_site(Cell const& path)
    {
        SeriesBuffer* const buffer = node::buffer(path.word2);
        if (buffer->length() != path.word1 + 2) return -1;
        Cell const* const cells = buffer->head_cell() + path.word1;
        if (!bound_head(cells[0]) || cell::type_of(cells[1]) != type_ids::paren
            || !(plain_paren(cells[1]) || plain_key(cells[1])))
            return -1;
        check_cells(path);
        m_program.paths.push_back(site_of(cells[0], cells[1], SiteKind::Index));
        return static_cast<std::int32_t>(m_program.paths.size() - 1);
    }

    // Whether a path of a bound head word and more than one element, one of them at least a paren that
    // paren_site would take, has elements that a site or such a paren serves (`g/(i - 1)/:j`, `m/(k)/name`).
    bool paren_path(Cell const& path)
    {
        std::uint32_t const elements = path_elements(path);
        if (elements < 3 || elements > max_path_elements + 1) return false;
        Cell const* const cells = node::buffer(path.word2)->head_cell() + path.word1;
        if (!bound_head(cells[0])) return false;
        bool paren = false;
        for (std::uint32_t i = 1; i < elements; ++i) {
            if (cell::type_of(cells[i]) != type_ids::paren) {
                if (!element_kind(cells[i])) return false;
            } else if (plain_paren(cells[i]) || plain_key(cells[i])) {
                paren = true;
            } else {
                return false;
            }
        }
        return paren;
    }

    // A path (not a set-path) that paren_path takes.
    bool read_path_with_parens(Cell const& cell) { return cell::type_of(cell) == type_ids::path && paren_path(cell); }

    // The steps of a paren_path's head word and its first `elements` - 1 elements, each selecting in what those
    // before it read, the last value read on top.
    void paren_path_steps(Cell const& path, std::uint32_t elements, std::uint32_t region)
    {
        check_cells(path);
        Cell const head = node::buffer(path.word2)->head_cell()[path.word1];
        plain_operand(head, region);
        for (std::uint32_t i = 1; i < elements; ++i) {
            Cell const element = node::buffer(path.word2)->head_cell()[path.word1 + i];
            if (cell::type_of(element) == type_ids::paren) {
                plain_steps(element, region);
                emit({ .op = Op::PathSelect, .context = region });
                --m_depth;
                continue;
            }
            emit({ .op = Op::PathStep, .c = element_site(path, i), .context = region });
        }
    }

    // The site of a paren_path's element `i`, not a paren: it selects in the value the elements before it read.
    std::uint32_t element_site(Cell const& path, std::uint32_t i)
    {
        Cell const* const cells = node::buffer(path.word2)->head_cell() + path.word1;
        m_program.paths.push_back(site_of(cells[0], cells[i], *element_kind(cells[i])));
        return static_cast<std::uint32_t>(m_program.paths.size() - 1);
    }

    // A paren of one string or word (`m/("k")`, `m/(name)`): a key read in place as a plain operand is, which a
    // word's Word step leaves to the walk where its value is called or unset.
    static bool plain_key(Cell const& paren)
    {
        SeriesBuffer* const buffer = node::buffer(paren.word2);
        if (buffer->cell_count() != paren.word1 + 1) return false;
        TypeId const type = cell::type_of(buffer->head_cell()[paren.word1]);
        return type == type_ids::string || type == type_ids::word;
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
        return add_context({ .kind = Context::Plain,
            .block = m_place.block,
            .parent = parent,
            .depth = m_depth,
            .a = start,
            .first = here() });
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
        for (; position < end; position += 2) {
            Cell const* const cells = node::buffer(series.word2)->head_cell();
            plain_right_operand(cells[position], cells[position + 1], region);
        }
    }

    // An operator and its plain right operand, applied to the top cell.
    void plain_right_operand(Cell const& op_word, Cell const& right, std::uint32_t region)
    {
        std::uint32_t const word = constant(op_word);
        if (cell::type_of(right) == type_ids::paren) {
            plain_steps(right, region);
            emit({ .op = Op::OperatorTop, .a = word, .context = region });
            --m_depth;
            return;
        }
        bool const local = cell::type_of(right) == type_ids::word && is_local(right);
        Operand const kind = local                   ? Operand::Local
            : cell::type_of(right) == type_ids::word ? Operand::Word
                                                     : Operand::Literal;
        emit({ .op = operator_op(kind),
            .b = static_cast<std::uint8_t>(kind),
            .a = word,
            .c = local ? right.word3 : constant(right),
            .context = region });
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
        if (site.chained) return nullptr;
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
            // A function's own word is read from its slot, as a word is (the body is read before the call's
            // values stand): a value the word would call or refuse is the walk's, which reads the get-word.
            if (is_local(cell)) {
                emit({ .op = Op::Local, .a = cell.word3, .position = start, .context = context });
            } else {
                if (!word::find_value(cell)) return walk_from(start, context);
                emit({ .op = Op::GetWord, .a = constant(cell), .position = start, .context = context });
            }
            ++m_depth;
            ++position;
            return true;
        case type_ids::path: {
            if (Cell const* const function = refined_callee(cell)) {
                if (known_shape(*function) == 0) return walk_unshaped(start, context);
                if (known_shape(*function) & call_shape_simple)
                    if (std::optional<RefinedSite> site = read_refined_site(cell, *function))
                        return refined_call(position, cell, *function, std::move(*site), context, start);
            }
            if (std::int32_t const site = paren_site(cell); site >= 0) {
                // `b/(i + 1)`: the paren's steps, then the value it selects, in a plain region.
                std::uint32_t const region = plain_region(context, start);
                plain_steps(node::buffer(cell.word2)->head_cell()[cell.word1 + 1], region);
                emit({ .op = Op::PathIndex, .c = static_cast<std::uint32_t>(site), .context = region });
                ++position;
                return true;
            }
            if (paren_path(cell)) {
                // `g/(i - 1)/:j`: the head word's value, then what each element selects in turn, in a plain region.
                paren_path_steps(cell, path_elements(cell), plain_region(context, start));
                ++position;
                return true;
            }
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
            if (!room_for_blocks(1)) return walk_from(start, context);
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
        // A value read in place needs no frame, nor does a call answered in place, a type predicate or paths and
        // calls read in place (site_or_call_end, a region the walk reads again from the set-word on a miss):
        // nothing in them can fail or run code. Any other is read in the set-word's frame.
        bool const plain = plain_value_end(position) != 0;
        std::uint32_t const site_or_call = plain ? 0 : site_or_call_end(position);
        bool const branch = !plain && site_or_call == 0 && plain_branch_value_end(position) != 0;
        if (plain || site_or_call != 0 || branch) {
            std::uint32_t const value_context = add_context({ .kind = Context::PlainSetValue,
                .block = m_place.block,
                .parent = context,
                .depth = m_depth,
                .c = word });
            std::uint32_t const first = here();
            if (plain) {
                if (!expression(position, false, value_context, start)) return false;
            } else if (!region_value_steps(position, site_or_call, value_context, start)) {
                return refuse();
            }
            count_set_frame(first);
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

    // The steps of a set-word's or set-path's value read in place in plain regions, which the walk reads again
    // from the set-word or set-path (`start`) on a miss: what site_or_call_steps reads up to `end`, or (`end` 0)
    // a branch call on plain values. False where the branch call is refused.
    bool region_value_steps(
        std::uint32_t& position, std::uint32_t end, std::uint32_t value_context, std::uint32_t start)
    {
        if (end == 0) {
            std::int32_t const native = native::index_of(*word::find_value(at(position)));
            return plain_branch_call(position, native, constant(at(position)), value_context, start);
        }
        std::uint32_t const region = plain_region(value_context, start);
        site_or_call_steps(m_program.blocks[m_place.block].series, position, end, region);
        tail_step(end, region);
        position = end;
        return true;
    }

    // The steps from `first` read a value in place where the walk reads it in a set-word's or set-path's frame:
    // those that check the room the walk needs count that frame (and the set-word's cell).
    void count_set_frame(std::uint32_t first)
    {
        for (std::uint32_t i = first; i < here(); ++i) {
            Instruction& step = m_program.code[i];
            if (step.op == Op::PlainCall || step.op == Op::Predicate)
                step.b |= in_set_value;
            else if (step.op == Op::ChooseBranch)
                m_program.branches[step.site].set_value = 1;
            else if (step.op == Op::PlainConditions)
                ++step.c; // room for the frame as for one more call around
        }
    }

    // A set-path and its value, read in the set-path's frame; the path kept in a root while it is read.
    bool set_path(std::uint32_t& position, std::uint32_t context, std::uint32_t start)
    {
        if (position + 1 >= m_place.length) return walk_from(start, context);
        Cell const path_cell = at(position);
        std::uint32_t const path = constant(path_cell);
        std::int32_t const paren = paren_site(path_cell);
        bool const parens = paren < 0 && paren_path(path_cell);
        std::int32_t const site = paren >= 0 ? paren : parens ? -1 : path_site(path_cell);
        std::uint32_t const root = m_roots++;
        m_program.roots = std::max(m_program.roots, m_roots);
        if (site >= 0 && paren < 0) {
            // A value read in place in a plain region needs no frame around it, as a set-word's does not:
            // nothing in it can fail or run code. A miss in it is the walk's from the set-path on.
            std::uint32_t const value = position + 1;
            bool const single = plain_operand_at(value, false) && !operator_at(value + 1);
            std::uint32_t const end = single ? value + 1 : site_or_call_end(value);
            bool const branch = end == 0 && plain_branch_value_end(value) != 0;
            if (end != 0 || branch) {
                std::uint32_t const value_context = add_context({ .kind = Context::PlainSetValue,
                    .block = m_place.block,
                    .parent = context,
                    .depth = m_depth,
                    .a = 2 * root,
                    .b = 1,
                    .c = path });
                std::uint32_t const first = here();
                position = value;
                if (!region_value_steps(position, end, value_context, start)) return refuse();
                count_set_frame(first);
                emit({ .op = Op::SetPathFinish,
                    .b = set_plain,
                    .a = static_cast<std::uint32_t>(site),
                    .c = 2 * root,
                    .d = path,
                    .position = position,
                    .context = context });
                --m_roots;
                m_assigned_in_place = true;
                return true;
            }
        }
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
        // `b/(i + 1): v`: the paren's steps after the value, as the walk reads the path after it, in a plain
        // region that falls back to the walk's set from the value on.
        // `g/(i - 1)/:j: v` alike: the value its elements before the last read, then a last paren's value.
        std::uint32_t region = 0;
        std::uint8_t how = site >= 0;
        std::int32_t by = site;
        if (paren >= 0) {
            region = plain_region(value_context, 0);
            plain_steps(node::buffer(path_cell.word2)->head_cell()[path_cell.word1 + 1], region);
        } else if (parens) {
            region = plain_region(value_context, 0);
            std::uint32_t const elements = path_elements(path_cell);
            paren_path_steps(path_cell, elements - 1, region);
            Cell const last = node::buffer(path_cell.word2)->head_cell()[path_cell.word1 + elements - 1];
            if (cell::type_of(last) == type_ids::paren) {
                plain_steps(last, region);
                how = set_by_top_key;
            } else {
                by = static_cast<std::int32_t>(element_site(path_cell, elements - 1));
                how = set_by_site;
            }
        }
        std::uint32_t const finish = emit({ .op = Op::SetPathFinish,
            .b = how,
            .a = static_cast<std::uint32_t>(by),
            .c = 2 * root,
            .position = position,
            .context = value_context });
        if (paren >= 0 || parens) {
            m_program.contexts[region].b = 1;
            m_program.contexts[region].c = finish;
        }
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
        bool const operators = operator_at(position + 1) != nullptr;
        if (!plain_operand_at(position, operators)) return false;
        ++position;
        // An operator without a fast case (a function made an operator) takes its call: the value is read in
        // the set-word's frame, as the walk reads it from there.
        while (Cell const* const op = operator_at(position)) {
            if (fast::operation_code(*op) == 0 || !plain_operand_at(position + 1, true)) return false;
            position += 2;
        }
        return true;
    }

    // Whether the cell at `position` is an operand of a plain expression: a plain paren, a literal or a word
    // holding a value neither unset! nor callable, or (with `number`) a number as far as the reading can tell.
    bool plain_operand_at(std::uint32_t position, bool number)
    {
        if (position >= m_place.length) return false;
        Cell const& cell = at(position);
        TypeId const type = cell::type_of(cell);
        if (type == type_ids::paren) return plain_paren(cell);
        if (type == type_ids::word) {
            if (cell.word1 == m_context) return !number || local_may_be_number(cell);
            Cell const* value = word::find_value(cell);
            return value && (number ? is_number(cell::type_of(*value)) : is_plain_held(*value));
        }
        return number ? is_number(type) : is_literal(type);
    }

    // A condition read in place that a plain expression does not cover, as the walk would read it without
    // running code where each step finds what it was read for: its first operand a path that a site reads
    // (`b/:i`, `o/x`), its operands values of any type (`s = "abc"`, `c = #"a"`), or its last right operand a
    // call answered in place (`i <= length? s`, `b/:i > pick b n + 1 - i`); its other operands plain ones or
    // paths that sites read (`g/:i/:j + g/:i/:k`), and its operators with fast cases (one that meets other types
    // makes its call in place). Where it ends, or 0.
    std::uint32_t site_or_call_end(std::uint32_t position)
    {
        if (position >= m_place.length) return 0;
        bool const path = readable_path(at(position)) || read_path_with_parens(at(position));
        if (!path && !plain_operand_at(position, false)) return 0;
        std::uint32_t const first = position++;
        while (Cell const* const op = operator_at(position)) {
            if (fast::operation_code(*op) == 0) return 0;
            if (!plain_operand_at(position + 1, false) && !path_operand_at(position + 1))
                return plain_call_end(position + 1);
            position += 2;
        }
        return path || position > first + 1 ? position : 0;
    }

    // Whether the cell at `position` is a path that its site reads now (readable_path).
    bool path_operand_at(std::uint32_t position) { return position < m_place.length && readable_path(at(position)); }

    // The step of the path at `position` that its site reads in a plain region, the value pushed.
    void site_steps(std::uint32_t position, std::uint32_t region)
    {
        Cell const& path = at(position);
        emit({ .op = Op::Path,
            .b = path_in_region,
            .a = constant(path),
            .c = static_cast<std::uint32_t>(path_site(path)),
            .d = position + 1,
            .position = position,
            .context = region });
        ++m_depth;
    }

    // Its steps, the value pushed: the path read by its site, or the plain operand; the operators; the call.
    void site_or_call_steps(Cell const& series, std::uint32_t position, std::uint32_t end, std::uint32_t region)
    {
        Cell const& first = at(position);
        if (readable_path(first))
            site_steps(position, region);
        else if (read_path_with_parens(first))
            paren_path_steps(first, path_elements(first), region);
        else
            plain_operand(first, region);
        for (++position; position < end; position += 2) {
            if (!plain_operand_at(position + 1, false) && path_operand_at(position + 1)) {
                site_steps(position + 1, region);
                emit({ .op = Op::OperatorTop, .a = constant(at(position)), .context = region });
                --m_depth;
                continue;
            }
            if (!plain_operand_at(position + 1, false)) {
                std::uint32_t const call = here();
                plain_call_steps(series, position + 1, region);
                for (std::uint32_t i = call; i < here(); ++i)
                    if (Instruction& step = m_program.code[i]; step.op == Op::PlainCall) step.b |= in_operand;
                emit({ .op = Op::OperatorTop, .a = constant(at(position)), .context = region });
                --m_depth;
                return;
            }
            plain_right_operand(at(position), at(position + 1), region);
        }
    }

    // Whether a path that a site serves reads, now, what the site reads without the walk: a block's item, an
    // object's field that holds no function, a map's value, a coordinate (a block's item that a longer path
    // steps into is known only as it runs).
    bool readable_path(Cell const& path)
    {
        if (cell::type_of(path) != type_ids::path) return false;
        std::optional<SiteKind> const kind = site_kind(path);
        if (!kind) return false;
        Cell const* const cells = node::buffer(path.word2)->head_cell() + path.word1;
        std::uint32_t const last = path_elements(path) - 1;
        Cell const& head = cells[0];
        Cell const* value = is_local(head)
            ? (context::has_values(m_context) ? context::value_cell(m_context, head.word3) : nullptr)
            : word::find_value(head);
        for (std::uint32_t i = 1; value && i < last; ++i) {
            if (cell::type_of(cells[i]) != type_ids::word) return cell::type_of(*value) == type_ids::block;
            value = field_value(*value, cells[i]);
        }
        if (!value) return false;
        TypeId const type = cell::type_of(*value);
        if (type == type_ids::map || type == type_ids::pair || type == type_ids::point2d || type == type_ids::point3d)
            return true;
        if (*kind == SiteKind::Index) return type == type_ids::block;
        Cell const* const field = field_value(*value, cells[last]);
        return field && is_plain_held(*field);
    }

    // The field of `value`, an object, that `word` names; nullptr for none.
    static Cell const* field_value(Cell const& value, Cell const& word)
    {
        if (cell::type_of(value) != type_ids::object) return nullptr;
        std::int32_t const slot = object::path_slot(value, word);
        return slot < 0 ? nullptr : object::value_at(value, static_cast<std::uint32_t>(slot));
    }

    // Whether a local may hold a number in the call under way: it holds one, or none (a local the call has not
    // set yet, as a body is read before its first statement runs), or no call's values are there to tell.
    bool local_may_be_number(Cell const& word) const
    {
        if (m_context == no_node || word.word3 == word::unresolved || !context::has_values(m_context)) return true;
        TypeId const type = cell::type_of(*context::value_cell(m_context, word.word3));
        return is_number(type) || type == type_ids::none;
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

    // The native, action or function! a path's head word holds, where the path may be its call through
    // refinements (`copy/part`, `f/only`): a word of another context than the function's, and at least one
    // element after it.
    Cell const* refined_callee(Cell const& path)
    {
        SeriesBuffer* const buffer = node::buffer(path.word2);
        if (buffer->length() < path.word1 + 2) return nullptr;
        Cell const& head = buffer->head_cell()[path.word1];
        if (cell::type_of(head) != type_ids::word || head.word1 == no_node || head.word3 == word::unresolved
            || is_local(head))
            return nullptr;
        Cell const* const value = word::find_value(head);
        if (!value || !(is_native_like(cell::type_of(*value)) || cell::type_of(*value) == type_ids::function)
            || is_inlined_native(*value))
            return nullptr;
        return value;
    }

    // The call of a function through a path of its refinements (read_refined_site): the function the head
    // word holds is guarded as a call by name guards it (a function! by its spec too), its arguments read in
    // order and checked, a function!'s trailing cells pushed after its leading arguments and each refinement
    // argument moved into its slot, and it is called.
    bool refined_call(std::uint32_t& position, Cell const& path, Cell const& function, RefinedSite site,
        std::uint32_t context, std::uint32_t start)
    {
        std::uint32_t const word = constant(node::buffer(path.word2)->head_cell()[path.word1]);
        std::uint32_t const shape = known_shape(function);
        bool const function_like = cell::type_of(function) == type_ids::function;
        std::uint32_t const slot_depth = m_depth;
        CalleeCount const counted(*this);
        check_cells(path);
        auto const index = static_cast<std::uint32_t>(m_program.refined.size());
        m_program.refined.push_back(std::move(site));
        m_program.refined_paths.push_back(constant(path));
        emit({ .op = Op::Callee,
            .b = static_cast<std::uint8_t>(function_like ? 2 : 1),
            .a = word,
            .c = cell::type_of(function),
            .d = shape,
            .e = function_like ? index : static_cast<std::uint32_t>(native::index_of(function)),
            .position = start,
            .context = context,
            .site = ~std::uint32_t { 0 } });
        ++m_depth;
        ++position;
        std::uint32_t const leading = m_program.refined[index].leading;
        // Read by index: reading an argument may add sites of its own.
        for (std::uint32_t argument = 0; argument < m_program.refined[index].arguments.size(); ++argument) {
            if (position >= m_place.length) return refuse();
            bool const into_slot = function_like && argument >= leading;
            if (function_like && argument == leading) trailing(index, position, context);
            std::uint32_t const argument_context = add_context({ .kind = Context::RefinedArgument,
                .block = m_place.block,
                .parent = context,
                .depth = slot_depth,
                .a = argument,
                .b = index,
                .c = word });
            std::uint32_t const value_context = add_context(
                { .kind = Context::Expression, .block = m_place.block, .parent = argument_context, .depth = m_depth });
            if (!expression(position, false, value_context, position)) return false;
            RefinedArgument const read = m_program.refined[index].arguments[argument];
            emit({ .op = Op::Argument,
                .a = read.entry,
                .c = read.slot,
                .position = position,
                .context = argument_context,
                .site = ~std::uint32_t { 0 } });
            if (into_slot) {
                emit({ .op = Op::IntoSlot, .c = read.slot, .position = position, .context = argument_context });
                --m_depth;
            }
        }
        if (function_like && m_program.refined[index].arguments.size() == leading) trailing(index, position, context);
        emit({ .op = Op::InvokeRefined, .a = word, .d = shape, .e = index, .position = position, .context = context });
        m_depth = slot_depth + 1;
        return true;
    }

    // A function!'s trailing cells, pushed before the refinement arguments at `position` are read.
    void trailing(std::uint32_t index, std::uint32_t position, std::uint32_t context)
    {
        emit({ .op = Op::RefinedTrailing, .e = index, .position = position, .context = context });
        m_depth += m_program.refined[index].trailing;
    }

    // Whether a call shape counts all the function's leading arguments: one that is not simple (it takes
    // some unevaluated) may have more than it counts.
    static bool counts_leading(Cell const& function, std::uint32_t shape)
    {
        if (shape & call_shape_simple) return true;
        SeriesBuffer* const entries = node::buffer(function::record_cell(function, 1).word2);
        std::uint32_t const leading = shape & call_shape_leading_mask;
        return leading >= entries->cell_count() || cell::type_of(entries->head_cell()[leading]) != type_ids::typeset;
    }

    // An argument the call takes unevaluated (`kind`: a :word or 'word in its spec, as `foreach` and `repeat`
    // take their word), the cell at `position` (or past the block's end, where a quoted one may be left out):
    // pushed as the call fetches it, the cell as it stands, a quoted paren, get-word or get-path by
    // fetch_unevaluated, unset! for none.
    void unevaluated_argument(std::uint32_t& position, ArgumentKind kind, std::uint32_t context)
    {
        if (position >= m_place.length) {
            emit({ .op = Op::Literal,
                .a = constant(cell::make(type_ids::unset)),
                .position = position,
                .context = context });
        } else if (TypeId const type = cell::type_of(at(position)); kind == ArgumentKind::Quoted
                   && (type == type_ids::paren || type == type_ids::get_word || type == type_ids::get_path)) {
            emit({ .op = Op::Unevaluated,
                .b = static_cast<std::uint8_t>(kind),
                .position = position,
                .context = context });
            ++position;
        } else {
            emit({ .op = Op::Literal, .a = constant(at(position)), .position = position, .context = context });
            ++position;
        }
        ++m_depth;
    }

    // The call of the function a word at `position` holds, or (`site` not -1) the function! that path site
    // reads, called by its element's name as a path call is.
    bool call(std::uint32_t& position, Cell const& function, std::uint32_t context, std::uint32_t start,
        std::int32_t site = -1)
    {
        std::uint32_t const shape = known_shape(function);
        TypeId const type = cell::type_of(function);
        if (shape == 0) return site < 0 ? walk_unshaped(start, context) : walk_from(start, context);
        if (!counts_leading(function, shape) || (type == type_ids::routine && (shape & call_shape_trailing)))
            return walk_from(start, context);
        if (type == type_ids::routine && site < 0 && predicate(position, function, shape, context, start)) return true;
        if (site < 0 && plain_call(position, context, start)) return true;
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
            Cell const types = known_descriptors(function)[i];
            ArgumentKind const kind = argument_kind(types);
            if (kind == ArgumentKind::NotFetched) continue;
            bool const evaluated = kind == ArgumentKind::Evaluated;
            bool const past_end = position >= m_place.length;
            if (past_end && !may_be_left_out(types)) return refuse();
            bool const literal_block
                = branch && !past_end && argument >= first_block && cell::type_of(at(position)) == type_ids::block;
            if (literal_block) blocks.push_back(at(position));
            std::uint32_t const argument_context = add_context({ .kind = Context::Argument,
                .block = m_place.block,
                .parent = context,
                .depth = slot_depth,
                .a = argument,
                .b = shape,
                .c = word });
            bool plain = false;
            if (evaluated) {
                std::uint32_t const value_context = add_context({ .kind = Context::Expression,
                    .block = m_place.block,
                    .parent = argument_context,
                    .depth = m_depth });
                plain = plain_shaped(position);
                if (!expression(position, false, value_context, position)) return false;
            } else {
                unevaluated_argument(position, kind, argument_context);
            }
            // The walk checks no value read in place against a function's spec that takes every type but
            // unset!, nor (the native being known) a branch's literal block.
            bool const unchecked = evaluated
                && (literal_block || (plain && type == type_ids::function && (shape & call_shape_unchecked)));
            if (!unchecked)
                emit({ .op = Op::Argument,
                    .a = i,
                    .c = argument,
                    .position = position,
                    .context = argument_context,
                    .site = ~std::uint32_t { 0 } });
            ++argument;
        }
        // Where no more blocks can be inlined, the native is called with its blocks, as any other.
        if (!branch || blocks.size() != (native == natives::index_of("either") ? 2u : 1u)
            || !room_for_blocks(static_cast<std::uint32_t>(blocks.size()))) {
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
        if (!predicate_shaped(position, function, shape)) return false;
        Cell const& operand = at(position + 1);
        TypeId const type = cell::type_of(operand);
        bool const literal = is_literal(type) && type != type_ids::block && type != type_ids::paren;
        bool const local = type == type_ids::word && is_local(operand);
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

    // Whether the call at `position` of `function`, a routine of call shape `shape`, is a type predicate on one
    // operand read in place (a literal, a local, a word holding a plain value), followed by no operator.
    bool predicate_shaped(std::uint32_t position, Cell const& function, std::uint32_t shape)
    {
        if (!is_type_predicate(function, shape) || position + 1 >= m_place.length || operator_at(position + 2))
            return false;
        Cell const& operand = at(position + 1);
        TypeId const type = cell::type_of(operand);
        if (type != type_ids::word) return is_literal(type) && type != type_ids::block && type != type_ids::paren;
        if (is_local(operand)) return true;
        Cell const* const held = word::find_value(operand);
        return held && is_plain_held(*held);
    }

    // The type predicate a word at `position` holds, of a simple call shape; else nullptr.
    Cell const* predicate_at(std::uint32_t position)
    {
        if (cell::type_of(at(position)) != type_ids::word || is_local(at(position))) return nullptr;
        Cell const* const value = word::find_value(at(position));
        if (!value || cell::type_of(*value) != type_ids::routine) return nullptr;
        std::uint32_t const shape = known_shape(*value);
        return (shape & call_shape_simple) && !(shape & call_shape_trailing) ? value : nullptr;
    }

    // Where the plain expression from `position` ends.
    std::uint32_t plain_end(std::uint32_t position) const
    {
        ++position;
        while (operator_at(position)) position += 2;
        return position;
    }

    // Where a call answered in place (fast::PlainCall) at `position` ends, each of its arguments a plain
    // expression (`negative? r`, `max 3 i % 10`, `absolute a - b`) or, up to max_plain_calls_nested calls deep,
    // such a call (`to integer! round x`); else 0.
    std::uint32_t plain_call_end(std::uint32_t position, std::uint32_t nesting = 0)
    {
        if (position >= m_place.length || cell::type_of(at(position)) != type_ids::word || is_local(at(position)))
            return 0;
        Cell const* const function = word::find_value(at(position));
        if (!function || !is_native_like(cell::type_of(*function))) return 0;
        fast::PlainCall const call = fast::plain_call_of(*function);
        std::uint32_t const arity = fast::arity_of(call);
        if (call == fast::PlainCall::None || !takes_evaluated_unrefined(*function, known_shape(*function), arity))
            return 0;
        std::uint32_t end = position + 1;
        for (std::uint32_t i = 0; i < arity; ++i) {
            if (plain_shaped(end))
                end = plain_end(end);
            else if (std::uint32_t const inner
                = nesting < max_plain_calls_nested ? plain_call_end(end, nesting + 1) : 0)
                end = inner;
            else
                return 0;
        }
        return end;
    }

    // The steps of a call answered in place at `position` of the series' cells, in the plain region: each
    // argument's value pushed (a word after it checked, which the walk would take as an operator if it came to
    // hold one), then the call answered in their place. Where it ends.
    std::uint32_t plain_call_steps(
        Cell const& series, std::uint32_t position, std::uint32_t region, std::uint32_t nesting = 0)
    {
        std::uint32_t const arity = fast::arity_of(fast::plain_call_of(*word::find_value(at(position))));
        std::uint32_t const word = constant(at(position));
        if (nesting == 0) room_for_call(position, region);
        std::uint32_t argument = position + 1;
        for (std::uint32_t i = 0; i < arity; ++i) {
            if (!plain_shaped(argument)) {
                // A call as the argument: its last argument's word after it is checked already.
                argument = plain_call_steps(series, argument, region, nesting + 1);
                continue;
            }
            std::uint32_t const end = plain_end(argument);
            plain_run(series, argument, end, region);
            tail_step(end, region);
            argument = end;
        }
        m_program.plain_calls.emplace_back();
        emit({ .op = Op::PlainCall,
            .b = static_cast<std::uint8_t>(nesting * plain_nested),
            .a = word,
            .c = arity,
            .d = static_cast<std::uint32_t>(m_program.plain_calls.size() - 1),
            .context = region });
        m_depth -= arity - 1;
        return argument;
    }

    // A Room step before the call answered in place at `position` where it pushes more than one cell, which
    // the walk pushes after the values of the calls (and set-word) around them: room for the cells its
    // arguments push (at most their cells, parens' contents counted in) and for what the walk would push around
    // them. (Frames are pushed by neither before the calls' own checks, which count the walk's.)
    void room_for_call(std::uint32_t position, std::uint32_t region)
    {
        std::uint32_t const end = plain_call_end(position);
        std::uint32_t cells = 0;
        std::uint32_t calls = 0;
        std::uint32_t arguments = 0;
        for (std::uint32_t i = position; i < end; ++i) {
            cells += cells_within(at(i));
            if (cell::type_of(at(i)) == type_ids::word && plain_call_end(i) != 0) {
                ++calls;
                arguments += fast::arity_of(fast::plain_call_of(*word::find_value(at(i))));
            }
        }
        if (arguments == 1) return; // pushed where the walk pushes it: the call's own check suffices
        constexpr std::uint32_t around = 4; // a set-word's or a condition's cells
        emit({ .op = Op::Room, .c = cells + 2 * calls + around, .context = region });
    }

    // The cells of `cell`, with those of a paren's contents at any depth.
    static std::uint32_t cells_within(Cell const& cell)
    {
        if (cell::type_of(cell) != type_ids::paren) return 1;
        SeriesBuffer* const buffer = node::buffer(cell.word2);
        std::uint32_t count = 1;
        for (std::uint32_t i = cell.word1; i < buffer->cell_count(); ++i) count += cells_within(buffer->head_cell()[i]);
        return count;
    }

    // A call answered in place as a term: its steps in a plain region of their own, which the walk reads again
    // from the call's word on a miss.
    bool plain_call(std::uint32_t& position, std::uint32_t context, std::uint32_t start)
    {
        std::uint32_t const end = plain_call_end(position);
        if (end == 0) return false;
        plain_call_steps(m_program.blocks[m_place.block].series, position, plain_region(context, start));
        position = end;
        return true;
    }

    // Where a plain value from `position` of the cells read ends (a condition, a set-word's value): a plain
    // expression, a call answered in place, or a type predicate on an operand read in place; 0 for any other.
    std::uint32_t plain_value_end(std::uint32_t position)
    {
        if (plain_shaped(position)) return plain_end(position);
        if (std::uint32_t const end = plain_call_end(position)) return end;
        Cell const* const routine = predicate_at(position);
        return routine && predicate_shaped(position, *routine, known_shape(*routine)) ? position + 2 : 0;
    }

    // Where a condition read in place from `position` ends: a plain value, an expression of paths and calls
    // read in place (site_or_call_end), or any or all on a block of such conditions (plain_conditions); 0 for
    // any other.
    std::uint32_t plain_condition_end(std::uint32_t position)
    {
        if (std::uint32_t const end = plain_value_end(position)) return end;
        if (std::uint32_t const end = site_or_call_end(position)) return end;
        return plain_conditions(position) && !operator_at(position + 2) ? position + 2 : 0;
    }

    // The steps of the condition from `position` to `end` of the series' cells (plain_condition_end), its value
    // pushed.
    void condition_steps(Cell const& series, std::uint32_t position, std::uint32_t end, std::uint32_t region)
    {
        if (plain_shaped(position))
            plain_run(series, position, end, region);
        else if (plain_call_end(position))
            plain_call_steps(series, position, region);
        else if (Cell const* const routine = predicate_at(position);
                 routine && predicate_shaped(position, *routine, known_shape(*routine)))
            predicate(position, *routine, known_shape(*routine), region, position);
        else if (site_or_call_end(position))
            site_or_call_steps(series, position, end, region);
        else
            plain_conditions_steps(position, *plain_conditions(position), region);
    }

    // Runs `read` on the cells of another series (the block of any or all read as a plain condition): the
    // steps it emits still stand in the block being read, whose context and fallback they take.
    template <typename Read> bool in_cells(Cell const& series, Read read)
    {
        Place const saved = m_place;
        SeriesBuffer* const buffer = node::buffer(series.word2);
        m_place.cells = buffer->head_cell();
        m_place.length = buffer->cell_count();
        bool const result = read();
        m_place = saved;
        return result;
    }

    // any or all at `position` on a literal block of plain conditions (`all [number? a number? b]`,
    // `any [a - r = a r + b = b]`, `any [n = 3 all [n = 2 alive]]`), the block's code the library's where the
    // body's is: its block, else nullptr. Nothing in such a call runs code, fails or allocates, so it is read as
    // a plain condition. Such calls nest up to max_conditions_nesting deep (a block may hold itself).
    Cell const* plain_conditions(std::uint32_t position)
    {
        if (position + 1 >= m_place.length || cell::type_of(at(position)) != type_ids::word
            || m_conditions_nesting >= max_conditions_nesting)
            return nullptr;
        Cell const* const native = word::find_value(at(position));
        if (!native || cell::type_of(*native) != type_ids::native || !is_conditions(native::index_of(*native)))
            return nullptr;
        Cell const& block = at(position + 1);
        if (cell::type_of(block) != type_ids::block) return nullptr;
        SeriesBuffer* const buffer = node::buffer(block.word2);
        if (block.word1 >= buffer->cell_count()
            || ((buffer->flags & series_flags::library) != 0) != m_program.blocks[0].library)
            return nullptr;
        ++m_conditions_nesting;
        bool const plain = in_cells(block, [&] {
            for (std::uint32_t at_position = block.word1; at_position < m_place.length;) {
                at_position = plain_condition_end(at_position);
                if (at_position == 0) return false;
            }
            return true;
        });
        --m_conditions_nesting;
        return plain ? &block : nullptr;
    }

    // The steps of plain_conditions' call at `position`, in the plain region: the native checked, then each
    // condition's value pushed and tested as the native tests it; the value of any or all is left pushed. A
    // word after a condition is checked before its test: the walk would apply it to the value if it came to
    // hold an op!, even where that value ends the block.
    void plain_conditions_steps(std::uint32_t position, Cell const& block, std::uint32_t region)
    {
        std::int32_t const native = native::index_of(*word::find_value(at(position)));
        bool const any = native == natives::index_of("any");
        m_program.branches.emplace_back();
        emit({ .op = Op::PlainConditions,
            .b = static_cast<std::uint8_t>(native),
            .a = constant(at(position)),
            .c = m_conditions_nesting,
            .context = region,
            .site = static_cast<std::uint32_t>(m_program.branches.size() - 1) });
        check_cells(block);
        std::vector<std::uint32_t> tests;
        ++m_conditions_nesting;
        in_cells(block, [&] {
            for (std::uint32_t at_position = block.word1; at_position < m_place.length;) {
                std::uint32_t const end = plain_condition_end(at_position);
                condition_steps(block, at_position, end, region);
                bool const last = end >= m_place.length;
                tail_step(end, region);
                tests.push_back(emit({ .op = Op::PlainCondition, .b = any, .c = last, .context = region }));
                if (!last) --m_depth;
                at_position = end;
            }
            return true;
        });
        --m_conditions_nesting;
        for (std::uint32_t const test : tests) m_program.code[test].e = here();
    }

    // Whether a block holds one value the walk reads without running code (besides the numbers a plain paren
    // reads): a string, block or char, or a word holding a value neither unset! nor callable.
    bool single_value(Cell const& block)
    {
        SeriesBuffer* const buffer = node::buffer(block.word2);
        if (block.word1 + 1 != buffer->cell_count()) return false;
        Cell const& cell = buffer->head_cell()[block.word1];
        switch (cell::type_of(cell)) {
        case type_ids::string:
        case type_ids::block:
        case type_ids::char_:
            return true;
        case type_ids::word: {
            if (is_local(cell)) return true;
            Cell const* const value = word::find_value(cell);
            return value && is_plain_held(*value);
        }
        default:
            return false;
        }
    }

    // if, unless or either whose condition is a plain expression and whose blocks are literal blocks, as the
    // walk runs such a call (call_branch_native): the condition read in place, the branch chosen before any
    // frame is pushed (a call answered in place, a type predicate, paths and calls read in place
    // (site_or_call_end), or any or all on such conditions, are such conditions too). A
    // branch not taken by if or unless, or one that is a plain expression or a single value (`["odd"]`,
    // `[none]`), gives its value without a frame; any other runs in the native's frame, pushed then with the
    // cells the call would have given it. Where a step before that frame finds what it does not read, what the
    // call pushed is dropped and the walk reads the call again from its word, as if it had not begun.
    bool plain_branch_call(
        std::uint32_t& position, std::int32_t native, std::uint32_t word, std::uint32_t context, std::uint32_t start)
    {
        static_assert(native::table_size <= 0x100, "a native's index fits a step's byte");
        std::uint32_t const blocks = native == natives::index_of("either") ? 2 : 1;
        if (!room_for_blocks(blocks)) return false;
        std::uint32_t const condition = position + 1;
        std::uint32_t const end = plain_condition_end(condition);
        if (end == 0 || end + blocks > m_place.length) return false;
        std::vector<Cell> branches;
        for (std::uint32_t i = 0; i < blocks; ++i) {
            if (cell::type_of(at(end + i)) != type_ids::block) return false;
            branches.push_back(at(end + i));
        }
        std::uint32_t const after = end + blocks;
        if (operator_at(after)) return false;
        std::uint32_t const slot_depth = m_depth;
        std::uint32_t const region = plain_region(context, start);
        condition_steps(m_program.blocks[m_place.block].series, condition, end, region);
        // The last block is an argument, which takes the infix lookahead.
        tail_step(after, region);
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
            if (plain_paren(branches[i]) || single_value(branches[i])) {
                plain_steps(branches[i], region);
                to_end.push_back(emit({ .op = Op::BranchValue, .context = region }));
                continue;
            }
            emit({ .op = Op::FrameBranch, .a = word, .position = start, .context = call_context });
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

    // Where if, unless or either at `position` ends when plain_branch_call reads it with branches that are
    // plain values (`either j = 1 [size] [j - 1]`), so that it pushes no frame at all; else 0.
    std::uint32_t plain_branch_value_end(std::uint32_t position)
    {
        if (cell::type_of(at(position)) != type_ids::word || is_local(at(position))) return 0;
        Cell const* const function = word::find_value(at(position));
        if (!function || !is_inlined_native(*function) || is_conditions(native::index_of(*function))) return 0;
        std::uint32_t const shape = known_shape(*function);
        if (shape == 0 || !counts_leading(*function, shape)) return 0;
        std::uint32_t const blocks = native::index_of(*function) == natives::index_of("either") ? 2 : 1;
        if (!room_for_blocks(blocks)) return 0;
        std::uint32_t const end = plain_condition_end(position + 1);
        if (end == 0 || end + blocks > m_place.length || operator_at(end + blocks)) return 0;
        for (std::uint32_t i = 0; i < blocks; ++i) {
            Cell const& block = at(end + i);
            if (cell::type_of(block) != type_ids::block || !(plain_paren(block) || single_value(block))) return 0;
        }
        return end + blocks;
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
    std::uint32_t m_conditions_nesting = 0; // the any or all calls read in place around the one being read
};

}

std::optional<RefinedSite> read_refined_site(Cell const& path, Cell const& function)
{
    // As the walk's call reads it (fetch_refinements): nothing where the walk may read otherwise or raise an
    // error, an element not a word naming one of its refinements, named twice, or taking an argument not
    // evaluated.
    bool const function_like = cell::type_of(function) == type_ids::function;
    std::uint32_t const shape = known_shape(function);
    SeriesBuffer* const descriptors = node::buffer(function::record_cell(function, 1).word2);
    Cell const* const entries = descriptors->head_cell();
    std::uint32_t const total = descriptors->cell_count();
    std::uint32_t const leading = shape & call_shape_leading_mask;
    RefinedSite site;
    site.refinements.fill(-1);
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < leading; ++i)
        if (argument_kind(entries[i]) != ArgumentKind::NotFetched) site.arguments.push_back({ i, slot++ });
    site.leading = static_cast<std::uint32_t>(site.arguments.size());
    if (function_like) {
        // As push_trailing pushes them: each refinement's flag and fetched argument, then the locals.
        for (std::uint32_t i = leading; i < total; ++i) {
            TypeId const type = cell::type_of(entries[i]);
            if (type == type_ids::refinement
                || (type == type_ids::typeset && argument_kind(entries[i]) != ArgumentKind::NotFetched))
                ++site.trailing;
            else if (type == type_ids::integer)
                site.trailing += static_cast<std::uint32_t>(std::max(integer::get(entries[i]), 0));
        }
    }
    SeriesBuffer* const elements = node::buffer(path.word2);
    for (std::uint32_t index = path.word1 + 1; index < elements->length(); ++index) {
        Cell const& element = elements->head_cell()[index];
        if (cell::type_of(element) != type_ids::word) return std::nullopt;
        std::optional<RefinementPlace> const place = refinement_place(descriptors, element);
        if (!place) return std::nullopt;
        std::uint32_t const entry = place->entry;
        slot = place->slot;
        if (function_like) {
            if (std::find(site.flags.begin(), site.flags.end(), slot) != site.flags.end()) return std::nullopt;
            site.flags.push_back(slot);
        } else {
            std::uint32_t const ordinal = entries[entry].word3;
            if (ordinal == 0 || ordinal > max_native_refinements || site.refinements[ordinal - 1] != -1)
                return std::nullopt;
            site.refinements[ordinal - 1] = static_cast<std::int32_t>(site.arguments.size());
        }
        for (std::uint32_t i = entry + 1; i < total && cell::type_of(entries[i]) == type_ids::typeset; ++i) {
            ArgumentKind const kind = argument_kind(entries[i]);
            if (kind == ArgumentKind::NotFetched) continue;
            if (kind != ArgumentKind::Evaluated) return std::nullopt;
            site.arguments.push_back({ i, ++slot });
        }
    }
    return site;
}

bool read_body(Program& program, NodeId context, bool takes_context, Cell const& body)
{
    return Reader(program, context, takes_context).body(body);
}

}
