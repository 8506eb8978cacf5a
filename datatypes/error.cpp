// error!: the catalogue objects, the makers, what the raising machinery needs of error!, the path step and
// compare.

#include "datatypes/error.h"

#include <string_view>

#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/datatype.h"
#include "datatypes/error_trace.h"
#include "datatypes/function.h"
#include "datatypes/integer.h"
#include "datatypes/none.h"
#include "datatypes/object.h"
#include "datatypes/runtime_words.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/unset.h"
#include "datatypes/word.h"
#include "runtime/collector.h"
#include "runtime/error_catalog.h"
#include "runtime/output.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/services.h"
#include "runtime/stack.h"

namespace xol::error {

// The one catalogue and standard error object every function here reads; init resets both and
// registers them with the collector, and adopt_catalogue may later replace `errors`.
ErrorState state;

namespace {

// Its order must match Field: build_prototype adds the fields in this order, so each slot number
// equals its Field value, which is what field and set_field index by.
constexpr std::string_view field_names[field_count]
    = { "code", "type", "id", "arg1", "arg2", "arg3", "near", "where", "stack", "files" };

SymbolId canonical(SymbolId symbol)
{
    return symbol::resolve(symbol);
}

// ---- The catalogue's templates, read from their source text ---------------------------------------------

// Reads the values of a template: strings in double quotes, get-words, words and one level of brackets.
// The catalogue is ours, so its text is trusted: the build checks that every template is well formed.
class TemplateReader {
public:
    // Holds only a view, so the text must outlive the reader.
    explicit TemplateReader(std::string_view text)
        : m_text(text)
    {
    }

    // The next value. May allocate.
    Cell read()
    {
        // The first character after the spaces picks the kind of value; anything that is neither a
        // quote nor a bracket is read as a word.
        skip_spaces();
        if (at('"')) return read_string();
        if (at('[')) return read_block();
        return read_word();
    }

private:
    bool at(char expected) const { return m_position < m_text.size() && m_text[m_position] == expected; }
    void skip_spaces()
    {
        while (m_position < m_text.size() && m_text[m_position] == ' ') ++m_position;
    }

    Cell read_string()
    {
        // No escapes are handled: the string runs to the next quote. For the text `"ab" x` from
        // position 0, end is 3, the text is "ab" and reading resumes at 4.
        std::size_t const end = m_text.find('"', m_position + 1);
        std::string_view const text = m_text.substr(m_position + 1, end - m_position - 1);
        m_position = end + 1;
        return string::from_utf8(text);
    }

    Cell read_block()
    {
        ++m_position;
        // The block is made on the stack, so the Rooted cell takes it before the pop removes the
        // stack slot that kept it alive.
        Rooted block(*block::push_new(4));
        stack::pop(1);
        // Each item goes through read again, so a nested bracket would be read the same way; the
        // loop stops at the first ']' met after spaces.
        for (skip_spaces(); !at(']'); skip_spaces()) {
            Rooted item(read());
            block::rs_append(*block, *item);
        }
        // Steps over the closing ']'.
        ++m_position;
        return *block;
    }

    Cell read_word()
    {
        TypeId type = type_ids::word;
        // A leading ':' makes a get-word. For `:arg1]` the symbol is `arg1` and reading stops
        // before the ']', leaving it for read_block.
        if (at(':')) {
            type = type_ids::get_word;
            ++m_position;
        }
        std::size_t const start = m_position;
        while (m_position < m_text.size() && m_text[m_position] != ' ' && m_text[m_position] != ']') ++m_position;
        SymbolId const symbol = symbol::make(m_text.substr(start, m_position - start));
        return cell::make(type, no_node, symbol, word::unresolved);
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

// Adds a field to an object made here; answers its slot. May allocate.
std::uint32_t add_field(Cell const& object, std::string_view name, Cell const& value)
{
    // Both are rooted because add_word and the later steps may allocate; the object's context is
    // looked up again after add_word rather than kept across it.
    Rooted kept(object);
    Rooted kept_value(value);
    Cell const word = cell::make(type_ids::word, no_node, symbol::make(name), word::unresolved);
    std::uint32_t const slot = context::add_word(object::context_of(*kept), word);
    *context::values_at(object::context_of(*kept), slot) = *kept_value;
    return slot;
}

// The catalogue's objects take fixed class ids below the run-time range, as start-up's own objects do:
// the standard error object the class of every error, `errors` the next one, each category its own.
constexpr std::uint32_t errors_class_id = class_id + 1;
// With class_id 1 this gives `errors` class 2 and the categories 3, 4 and so on in table order.
constexpr std::uint32_t first_category_class_id = class_id + 2;

// An object for the catalogue: a class of its own, no events. May allocate.
Cell make_catalogue_object(std::uint32_t capacity, std::uint32_t class_number)
{
    // The object's context is told its owner, so the context and the object cell refer to each
    // other.
    Rooted made(unset_value);
    object::make_empty(*made, capacity);
    made->word2 = class_number;
    context::owner_of(object::context_of(*made)) = *made;
    return *made;
}

void build_catalogue()
{
    Rooted errors(make_catalogue_object(error_catalog::category_count, errors_class_id));
    std::uint32_t position = 0;
    for (error_catalog::Category const& category : error_catalog::categories) {
        Rooted made(make_catalogue_object(
            static_cast<std::uint32_t>(category.ids.size()) + 2, first_category_class_id + position));
        // The code base is the table position times 100: the third category gets 200.
        add_field(*made, "code", integer::make(static_cast<std::int32_t>(position * 100)));
        Rooted title(string::from_utf8(category.title));
        add_field(*made, "type", *title);
        for (error_catalog::Entry const& entry : category.ids) {
            // Each id's value is its template read from the catalogue source: a string, a word or
            // a block of strings and argument words.
            Rooted template_(TemplateReader(entry.template_).read());
            add_field(*made, entry.id, *template_);
        }
        add_field(*errors, category.name, *made);
        ++position;
    }
    // `errors` gets one field per category in table order, so a category's slot in it equals its
    // table position.
    state.errors = *errors;
}

void build_prototype()
{
    // The standard error object uses class_id itself, and every field starts as none!.
    Rooted prototype(make_catalogue_object(field_count, class_id));
    for (std::string_view const name : field_names) add_field(*prototype, name, none_value);
    state.prototype = *prototype;
}

NodeId errors_context()
{
    return object::context_of(state.errors);
}

// The word-list entry of a catalogue context, as a plain word bound there.
Cell catalogue_word(NodeId context, std::uint32_t slot)
{
    // The stored entry may be of another word type; only the header is rewritten to word!, so the
    // copy keeps its binding to the catalogue context.
    Cell word = *context::word_at(context, slot);
    word.header = type_ids::word;
    return word;
}

// The slot of an id in its category (ids from 2), or -1.
std::int32_t id_slot(NodeId category, SymbolId name)
{
    // The final true is the case-blind flag; slots 0 and 1 are `code` and `type`, so a word naming
    // them is rejected as an id.
    std::int32_t const slot = context::find_word(category, name, true);
    return slot >= 2 ? slot : -1;
}

// A new error from the standard error object: every field none!. May allocate.
Cell new_error()
{
    Rooted made(unset_value);
    // The copy gets its own context; the cell is then rebuilt with the error! type and class_id,
    // and the context's owner is pointed at the new cell.
    object::copy_into(state.prototype, *made, false, nullptr, false);
    *made = Cell { type_id, object::context_of(*made), class_id, no_node };
    context::owner_of(object::context_of(*made)) = *made;
    return *made;
}

void set_field(Cell const& error, Field which, Cell const& value)
{
    *context::values_at(object::context_of(error), static_cast<std::uint32_t>(which)) = value;
}

// code, type and id of a catalogue position.
void set_identity(Cell const& error, std::uint32_t category, std::uint32_t slot)
{
    // For category 3 and slot 5 the code is 300 + 5 - 2 = 303; type and id become words bound to
    // the catalogue.
    set_field(error, Field::code, integer::make(static_cast<std::int32_t>(category * 100 + slot) - 2));
    set_field(error, Field::type, catalogue_word(errors_context(), category));
    set_field(error, Field::id, catalogue_word(category_context(category), slot));
}

[[noreturn]] void invalid_spec_field(words::Word which)
{
    // fire_error does not return, so callers need no code after it.
    Cell const word = words::word_of(which);
    fire_error(err::script::invalid_spec_field, &word);
}

// The category of a word, or -1.
std::int32_t category_of(Cell const& word)
{
    if (cell::type_of(word) != type_ids::word) return -1;
    // The answer is the category's slot in `errors`, which is also its table position.
    return context::find_word(errors_context(), word.word2, true);
}

Cell make_from_integer(Cell const& error, Cell const& spec)
{
    std::int32_t const code = integer::get(spec);
    // Negative codes give category -1 and are refused. Code 302 gives category 3 and slot 302 %
    // 100 + 2 = 4; code 150 gives slot 52, refused unless category 1 has that many words.
    std::int32_t const category = code < 0 ? -1 : code / 100;
    if (category < 0 || category >= static_cast<std::int32_t>(error_catalog::category_count))
        fire_error(err::script::out_of_range, &spec);
    std::uint32_t const slot = static_cast<std::uint32_t>(code % 100) + 2;
    if (slot >= context::word_count(category_context(static_cast<std::uint32_t>(category))))
        fire_error(err::script::out_of_range, &spec);
    set_identity(error, static_cast<std::uint32_t>(category), slot);
    return error;
}

Cell make_from_words(Cell const& error, Cell const& spec)
{
    // make calls this only when the block's first value is a word, so values[0] exists.
    Cell const* values = block::rs_head(spec);
    std::uint32_t const length = block::rs_length_q(spec);
    std::int32_t const category = category_of(values[0]);
    if (category < 0) invalid_spec_field(words::Word::type);
    // A block holding only a category word names no id.
    if (length < 2) invalid_spec_field(words::Word::id);
    Cell const id = values[1];
    if (cell::type_of(id) != type_ids::word) fire_error(err::script::invalid_arg, &id);
    std::int32_t const slot = id_slot(category_context(static_cast<std::uint32_t>(category)), id.word2);
    if (slot < 0) invalid_spec_field(words::Word::id);
    set_identity(error, static_cast<std::uint32_t>(category), static_cast<std::uint32_t>(slot));
    return error;
}

// The spec sets the fields itself; type and id must then name an entry of the catalogue.
Cell make_from_set_words(Cell const& given_error, Cell const& spec)
{
    Rooted error(given_error);
    // Binding to the error's own context makes each set-word in the spec assign the field of that
    // name; fields the spec leaves out stay none!.
    context::bind_block(spec, object::context_of(*error), false);
    services.eval_block(spec);
    Cell const type = *field(*error, Field::type);
    std::int32_t const category = category_of(type);
    if (category < 0) invalid_spec_field(words::Word::type);
    Cell const id = *field(*error, Field::id);
    // Only a word! id can name an entry; any other type, a get-word included, counts as no id.
    std::int32_t const slot = cell::type_of(id) == type_ids::word
        ? id_slot(category_context(static_cast<std::uint32_t>(category)), id.word2)
        : -1;
    if (slot < 0) invalid_spec_field(words::Word::id);
    // Overwrites code, type and id, so a code set by the spec is replaced by the one the catalogue
    // gives, and type and id are rebound to it.
    set_identity(*error, static_cast<std::uint32_t>(category), static_cast<std::uint32_t>(slot));
    return *error;
}

}

Cell from_code(std::int32_t code)
{
    // Same arithmetic as make_from_integer, but codes the catalogue lacks answer none! instead of
    // raising.
    std::int32_t const category = code < 0 ? -1 : code / 100;
    if (category < 0 || category >= static_cast<std::int32_t>(error_catalog::category_count)) return none_value;
    NodeId const context = category_context(static_cast<std::uint32_t>(category));
    std::uint32_t const slot = static_cast<std::uint32_t>(code % 100) + 2;
    if (context == no_node || slot >= context::word_count(context)) return none_value;
    Rooted error(new_error());
    set_identity(*error, static_cast<std::uint32_t>(category), slot);
    return *error;
}

// ---- What a raise needs of error! ----------------------------------------------------------------------

Cell make_raised(RaisedError const& raised)
{
    Cell const* arguments[3] = { nullptr, nullptr, nullptr };
    // At most three arguments are kept; any beyond arg3 are dropped.
    for (std::uint32_t i = 0; i < raised.argument_count && i < 3; ++i) arguments[i] = &raised.arguments[i];
    Rooted error(create(raised.id, arguments[0], arguments[1], arguments[2]));
    // The code being evaluated when the error was raised, from the expression that raised it.
    Cell const* position = services.current_position;
    // `near` is set only when the current position is a series of cells; otherwise it stays none!.
    if (series::is_cell_series(cell::type_of(*position))) set_field(*error, Field::near, *position);
    return *error;
}

bool has_where(Cell const& error)
{
    return cell::type_of(*field(error, Field::where)) != type_ids::none;
}

bool has_stack_block(Cell const& error)
{
    return cell::type_of(*field(error, Field::stack)) == type_ids::block;
}

void set_stack_position(Cell& error, std::uint32_t frame_position)
{
    // The integer stays here until capture_stack or capture_stack_text replaces it; trace_pending
    // tests for this integer.
    set_field(error, Field::stack, integer::make(static_cast<std::int32_t>(frame_position)));
}

void print_uncaught(Cell const& error)
{
    Rooted kept(error);
    Rooted text(string::make(256));
    // The largest 32-bit limit, so the text is not cut.
    form(*kept, *text, nullptr, 0x7FFFFFFF);
    output_hooks::run_value_printers(*text, true);
}

// ---- Set-up and fields ---------------------------------------------------------------------------------

void init()
{
    // Resetting first leaves the cells none! until the builds below fill them.
    state = ErrorState {};
    gc::add_root(&state.errors);
    gc::add_root(&state.prototype);
    // The catalogue is built before the prototype; new_error and create need both, so no error can
    // be made before init returns.
    build_catalogue();
    build_prototype();
}

namespace {

bool has_word(NodeId context, std::uint32_t slot, std::string_view spelling)
{
    // Compares spellings exactly, unlike the case-blind lookups elsewhere.
    return symbol::spelling(word::symbol_of(*context::word_at(context, slot))) == spelling;
}

}

bool adopt_catalogue(Cell const& errors)
{
    // Every check that fails answers false before state is touched, so a rejected object leaves
    // the current catalogue in use. Templates are not checked.
    if (cell::type_of(errors) != type_ids::object) return false;
    NodeId const list = object::context_of(errors);
    if (context::word_count(list) != error_catalog::category_count) return false;
    std::uint32_t position = 0;
    for (error_catalog::Category const& category : error_catalog::categories) {
        Cell const made = *context::values_at(list, position);
        if (!has_word(list, position, category.name) || cell::type_of(made) != type_ids::object) return false;
        NodeId const ids = object::context_of(made);
        // A category must hold exactly `code` at 0, `type` at 1 and then each id of the table in
        // table order.
        if (context::word_count(ids) != category.ids.size() + 2 || !has_word(ids, 0, "code")
            || !has_word(ids, 1, "type"))
            return false;
        for (std::uint32_t i = 0; i < category.ids.size(); ++i)
            if (!has_word(ids, i + 2, category.ids[i].id)) return false;
        ++position;
    }
    state.errors = errors;
    return true;
}

Cell* field(Cell const& error, Field which)
{
    // Relies on the field order set by build_prototype; callers must not hold the pointer across
    // an allocation.
    return context::values_at(object::context_of(error), static_cast<std::uint32_t>(which));
}

NodeId category_context(std::uint32_t category)
{
    // Past the last category answers no_node, which from_code and create test for.
    if (category >= context::word_count(errors_context())) return no_node;
    return object::context_of(*context::values_at(errors_context(), category));
}

Cell create(ErrorId id, Cell const* arg1, Cell const* arg2, Cell const* arg3)
{
    Cell const* given[3] = { arg1, arg2, arg3 };
    // The arguments are rooted before new_error allocates; `given` keeps which were passed, so a
    // nullptr leaves that field none!.
    Rooted arguments[3]
        = { Rooted(arg1 ? *arg1 : none_value), Rooted(arg2 ? *arg2 : none_value), Rooted(arg3 ? *arg3 : none_value) };
    // The id must be in the tables and its position must exist in the catalogue's category, which
    // may have been adopted from the library.
    bool const known = error_catalog::find(id) && category_context(id.category()) != no_node
        && id.position() < context::word_count(category_context(id.category()));
    Rooted error(new_error());
    if (!known) {
        set_identity(*error, err::internal::invalid_error.category(), err::internal::invalid_error.position());
        // The unknown id's code is kept in arg1; the given arguments are dropped.
        set_field(*error, Field::arg1, integer::make(id.code()));
        return *error;
    }
    set_identity(*error, id.category(), id.position());
    for (std::uint32_t i = 0; i < 3; ++i)
        if (given[i]) set_field(*error, static_cast<Field>(static_cast<std::uint32_t>(Field::arg1) + i), *arguments[i]);
    return *error;
}

void set_where(Cell const& error, Cell const& word)
{
    // Only the first word is stored, so the innermost function named at the raise keeps its place.
    if (cell::type_of(*field(error, Field::where)) == type_ids::none) set_field(error, Field::where, word);
}

SymbolId get_type(Cell const& error)
{
    Cell const& type = *field(error, Field::type);
    // Answers 0 when the type field is not a word of any kind.
    return word::is_any_word(cell::type_of(type)) ? type.word2 : 0;
}

Cell function_arg_word(std::uint32_t n)
{
    Cell const anonymous = words::word_of(words::Word::anon);
    // Walks from the newest frame down, skipping frames with no symbol and those named by the body
    // or anonymous symbol. The first other frame decides the answer; older frames are never looked
    // at.
    for (CallFrame* frame = stack::state.frame_top - 1; frame >= stack::state.frame_bottom; --frame) {
        if (frame->symbol == 0 || frame->symbol == stack::state.body_symbol
            || frame->symbol == stack::state.anonymous_symbol)
            continue;
        Cell const* value = stack::frame_word_value(*frame);
        if (!value) return anonymous;
        TypeId const type = cell::type_of(*value);
        // A frame whose word holds no function type names no arguments, so it answers <anon>.
        if (type != type_ids::native && type != type_ids::action && type != type_ids::op && type != type_ids::function
            && type != type_ids::routine)
            return anonymous;
        Cell word;
        return function::spec_word(value->word2, n, word) ? word : anonymous;
    }
    return anonymous;
}

namespace {

// The stack field holds the position the error was raised at until the trace is taken; false when it was
// taken already (or the value is no error).
bool trace_pending(Cell const& value)
{
    return cell::type_of(value) == type_id && cell::type_of(*field(value, Field::stack)) == type_ids::integer;
}

// How many frames a trace names: the stack-trace setting when it is a positive integer, else 1.
std::int32_t trace_depth()
{
    Cell const setting = services.stack_trace_setting();
    // A setting of 5 gives 5; 0, -3 or a non-integer give 1, so a captured trace always names at
    // least one frame.
    return cell::type_of(setting) == type_ids::integer && integer::get(setting) > 0 ? integer::get(setting) : 1;
}

}

void capture_stack(Cell const& value)
{
    // Once the trace is taken `stack` is no longer an integer, so a second call does nothing.
    if (!trace_pending(value)) return;
    Rooted error(value);
    std::int32_t const depth = trace_depth();
    auto const position = static_cast<std::uint32_t>(integer::get(*field(*error, Field::stack)));
    // Same push-then-pop pattern as read_block: the Rooted cell keeps the block after its stack
    // slot goes.
    Rooted trace(*block::push_new(20));
    stack::pop(1);
    stack::trace_words(depth, *trace, position);
    set_field(*error, Field::stack, *trace);
    // Outside every script file that do runs the list is empty: files stays none, and the report has no
    // Files line with nothing after it.
    Rooted files(services.source_files());
    if (cell::type_of(*files) == type_ids::block && block::rs_length_q(*files) > 0) {
        Cell const copied = block::copy(*files, nullptr, false, nullptr);
        set_field(*error, Field::files, copied);
    }
}

void capture_stack_text(Cell const& value)
{
    if (!trace_pending(value)) return;
    Rooted error(value);
    std::int32_t const depth = trace_depth();
    auto const position = static_cast<std::uint32_t>(integer::get(*field(*error, Field::stack)));
    Rooted text(string::make(64));
    // The text is taken with no limit, and later formed as it is.
    stack::trace_text(depth, position, *text, 0x7FFFFFFF);
    set_field(*error, Field::stack, *text);
}

namespace {

// ---- make ------------------------------------------------------------------------------------------------

Cell make(Cell const&, Cell const& given_spec, TypeId)
{
    Rooted spec(given_spec);
    TypeId const spec_type = cell::type_of(*spec);
    // A string makes a user message error with the string as arg1.
    if (spec_type == type_ids::string) return create(err::user::message, &*spec);
    if (spec_type != type_ids::integer && spec_type != type_ids::block) {
        Cell const type_value = datatype::make(type_id);
        fire_error(err::script::bad_make_arg, &type_value, &*spec);
    }
    Rooted error(new_error());
    if (spec_type == type_ids::integer) return make_from_integer(*error, *spec);
    // An empty block gives type 0, which matches neither case and ends in internal invalid-error.
    TypeId const first = block::rs_length_q(*spec) > 0 ? cell::type_of(block::rs_head(*spec)[0]) : TypeId { 0 };
    if (first == type_ids::word) return make_from_words(*error, *spec);
    if (first == type_ids::set_word) return make_from_set_words(*error, *spec);
    fire_error(err::internal::invalid_error);
}

// ---- The path step and compare ------------------------------------------------------------------------------

// The trace position is the raising machinery's: no path reads or writes it.
Cell eval_path(PathStep const& step)
{
    if (word::is_any_word(cell::type_of(step.element))
        && canonical(step.element.word2) == canonical(words::symbol_of(words::Symbol::stack))) {
        Cell const path = step.path ? *step.path : none_value;
        fire_error(err::script::invalid_path_set, &path);
    }
    return object::eval_path(step);
}

std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    // Only two errors compare; both copies are retyped to object! so the object compare handles
    // them by their fields.
    if (cell::type_of(value2) != type_id) return compare_incomparable;
    Cell first = value1;
    Cell second = value2;
    cell::set_type(first, object::type_id);
    cell::set_type(second, object::type_id);
    return object::compare(first, second, op);
}

}

// Its parent is object!; put and modify are refused, so an error's fields can't be changed through
// those actions.
constexpr DatatypeRecord record {
    .id = type_id,
    .parent = object::type_id,
    .name = "error!",
    .actions = {
        .make = make,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .put = refuse,
        .modify = refuse,
    },
};

}
