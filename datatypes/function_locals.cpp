// function!: the locals of the `function` native, collected from the body: every set-word, the words a
// foreach or remove-each sets, the counter of a repeat; never a word the spec already names, never a word
// listed after /extern, each name once in the order of its first appearance.

#include "datatypes/block.h"
#include "datatypes/function.h"
#include "datatypes/runtime_words.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "runtime/cycles.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/stack.h"

namespace xol::function {

namespace {

// Names are compared as resolved symbols throughout this walk.
SymbolId canonical(Cell const& word)
{
    return symbol::resolve(word.word2);
}

bool is_named(Cell const& value, TypeId type, SymbolId name)
{
    return cell::type_of(value) == type && canonical(value) == symbol::resolve(name);
}

std::uint32_t length_of(Cell const& block)
{
    // The length counts from the buffer's head whatever the block's index, so callers loop from
    // word 1 up to it.
    return node::buffer(block.word2)->length();
}
Cell cell_at(Cell const& block, std::uint32_t i)
{
    // The cell at `i` counted from the head, not from the block's index.
    return node::buffer(block.word2)->head_cell()[i];
}

bool contains_name(Cell const& list, SymbolId name)
{
    SeriesBuffer* buffer = node::buffer(list.word2);
    for (Cell const* item = buffer->head_cell(); item < buffer->tail_cell(); ++item)
        if (word::is_any_word(cell::type_of(*item)) && canonical(*item) == name) return true;
    return false;
}

// A word! copy of the name goes into both lists unless the ignore list has it. May allocate.
void collect(Cell const& list, Cell const& ignore, Cell const& name)
{
    // Because every collected word also goes into the ignore list, a name that appears twice is
    // collected only once.
    if (contains_name(ignore, canonical(name))) return;
    Cell copy = name;
    cell::set_type(copy, type_ids::word);
    cell::clear_new_line(copy);
    // The copy is rooted because each append may allocate.
    Rooted word(copy);
    block::rs_append(list, *word);
    block::rs_append(ignore, *word);
}

// The loop words whose next value names words the loop sets.
enum class Loop { None, Each, Repeat };

Loop loop_of(Cell const& value)
{
    // Only a plain word! can name a loop; foreach and remove-each take a block or a word, repeat a
    // word.
    if (cell::type_of(value) != type_ids::word) return Loop::None;
    SymbolId const name = canonical(value);
    if (name == symbol::resolve(words::symbol_of(words::Symbol::foreach))
        || name == symbol::resolve(words::symbol_of(words::Symbol::remove_each)))
        return Loop::Each;
    if (name == symbol::resolve(words::symbol_of(words::Symbol::repeat))) return Loop::Repeat;
    return Loop::None;
}

// The walk behind it: appends each collected word to `list` and to `ignore`, once. May allocate.
void collect_body_words(Cell const& given_list, Cell const& given_ignore, Cell const& given_body)
{
    Rooted list(given_list), ignore(given_ignore), body(given_body);
    // A body that holds itself is walked once.
    if (cycles::find(body->word2)) return;
    // The body's node is marked as walked while its contents are visited and unmarked when this
    // call returns.
    cycles::push(body->word2);
    struct Pop {
        ~Pop() { cycles::pop(); }
    } const pop;
    for (std::uint32_t i = body->word1; i < length_of(*body); ++i) {
        Rooted item(cell_at(*body, i));
        TypeId const type = cell::type_of(*item);
        // Nested blocks and parens are walked from their own index.
        if (type == type_ids::block || type == type_ids::paren) {
            collect_body_words(*list, *ignore, *item);
        } else if (type == type_ids::set_word) {
            collect(*list, *ignore, *item);
        } else if (Loop const loop = loop_of(*item); loop != Loop::None && i + 1 < length_of(*body)) {
            Rooted next(cell_at(*body, i + 1));
            TypeId const next_type = cell::type_of(*next);
            if (loop == Loop::Each && next_type == type_ids::block) {
                for (std::uint32_t j = next->word1; j < length_of(*next); ++j) {
                    Rooted name(cell_at(*next, j));
                    TypeId const name_type = cell::type_of(*name);
                    if (name_type == type_ids::word || name_type == type_ids::get_word
                        || name_type == type_ids::lit_word)
                        collect(*list, *ignore, *name);
                }
            } else if (next_type == type_ids::word || next_type == type_ids::set_word) {
                collect(*list, *ignore, *next);
            }
        }
    }
}

}

Cell collect_locals(Cell const& given_spec, Cell const& body)
{
    Rooted spec(given_spec);
    Rooted kept_body(body);
    // The locals block and the shallow spec clone are both pushed; once rooted their stack cells
    // are popped.
    Rooted locals(*block::push_new(8));
    Cell const* copied = block::clone(*spec, {});
    // The ignore list is copied before the spec is cut at /extern, so the words after /extern stay
    // in it and are never collected.
    Rooted ignore(cell::make(type_ids::block, 0, copied->word2, 0));
    stack::pop(2);

    SymbolId const extern_name = words::refinement_of(words::RefinementWord::extern_).word2;
    SymbolId const local_name = words::refinement_of(words::RefinementWord::local).word2;
    bool has_extern = false;
    for (std::uint32_t i = spec->word1; i < length_of(*spec); ++i) {
        if (!is_named(cell_at(*spec, i), type_ids::refinement, extern_name)) continue;
        has_extern = true;
        std::uint32_t j = i + 1;
        while (j < length_of(*spec) && cell::type_of(cell_at(*spec, j)) == type_ids::word) ++j;
        if (j < length_of(*spec) && is_named(cell_at(*spec, j), type_ids::refinement, local_name)) {
            for (++j; j < length_of(*spec); ++j) {
                Rooted item(cell_at(*spec, j));
                if (cell::type_of(*item) == type_ids::word) block::rs_append(*locals, *item);
            }
        }
        // The spec ends where /extern stood: [a /extern b c /local d] becomes [a], with d among
        // the locals and b, c, d in the ignore list.
        block::rs_set_tail_at(*spec, i);
        // Only the first /extern is handled.
        break;
    }

    // The ignore list holds the spec's names as plain words.
    for (std::uint32_t i = 0; i < length_of(*ignore); ++i) {
        Cell& item = node::buffer(ignore->word2)->head_cell()[i];
        TypeId const type = cell::type_of(item);
        if (type == type_ids::set_word || type == type_ids::lit_word || type == type_ids::get_word
            || type == type_ids::refinement) {
            // Refinements turn into words here too, so a spec with /local ignores a body's
            // `local:`.
            cell::set_type(item, type_ids::word);
        } else if (type != type_ids::word && type != type_ids::block && type != type_ids::string && has_extern) {
            fire_error(err::script::bad_func_extern, &item);
        }
    }

    collect_body_words(*locals, *ignore, *kept_body);

    if (length_of(*locals) > 0) {
        // A negative count means the spec has no /local, so one is appended before the collected
        // words.
        if (count_locals(spec->word2, spec->word1, true) < 0)
            block::rs_append(*spec, words::refinement_of(words::RefinementWord::local));
        for (std::uint32_t i = 0; i < length_of(*locals); ++i) {
            // The first collected word named local is removed, so the spec does not gain a word
            // spelled like its /local refinement.
            if (!is_named(cell_at(*locals, i), type_ids::word, local_name)) continue;
            Cell const removed = cell_at(*locals, i);
            block::remove_value(*locals, removed, true);
            break;
        }
        // The answer is the same locals block whose words were appended to the spec.
        block::append_cells(*spec, *locals);
    }
    return *locals;
}

}
