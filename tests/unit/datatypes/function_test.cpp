// function!, native!, action!, op! and routine!: spec rules with their exact errors, the locals of
// `function`, makers, reflection, form, mold and compare.

#include <string>

#include "objects_fixture.h"

using namespace xol;

namespace {

struct FunctionTest : ObjectsTest {
    // A function! of the spec and body (none! for none). May allocate.
    Cell make_function(Cell const& spec, Cell const& body, std::uint32_t flags = 0)
    {
        // The spec and body stay rooted for the whole call, because make_compiled may allocate
        // while it copies them.
        Rooted kept_spec(spec), kept_body(body);
        // make_compiled leaves its result on the stack instead of returning it; with no_node and
        // both entries 0, the compiled entry cell stays unset, as the copy test below checks.
        function::make_compiled(*kept_spec, *kept_body, no_node, 0, 0, flags);
        // The result is copied out before the pop, so the returned cell does not depend on the
        // stack slot that pop(1) frees.
        Cell const made = *stack::top();
        stack::pop(1);
        return made;
    }
    // /local is the refinement that splits arguments from locals in the specs built below.
    Cell local() { return refinement_of("local"); }
    // Builds a type block such as [integer!] from the datatype's name, so the block holds a word,
    // not a datatype value.
    Cell type_block(TypeId type) { return (Built() << word_of(datatype::name(type))).cell(); }
};

// Returns the per-type action table; the tests call its make, reflect and compare entries directly
// instead of going through the evaluator.
TypeActions const& actions_of(TypeId type)
{
    return datatype::actions(type);
}

}

// Every fault of the rules raises bad-func-def with the spec itself as its argument.
TEST_F(FunctionTest, SpecFaultsRaiseBadFuncDefWithTheSpec)
{
    // Runs check_spec on one spec and compares what it raised with the expected error; `what`
    // labels the failing case in the test output.
    auto const check = [&](char const* what, Cell const& spec, std::optional<ErrorId> expected) {
        Rooted kept(spec);
        // raised_by answers an empty optional when nothing was raised, so passing `ok` asserts
        // that the spec is accepted.
        EXPECT_EQ(raised_by([&] { function::check_spec(*kept); }), expected) << what;
        if (expected == err::script::bad_func_def) {
            // The error's first argument must equal the whole rooted spec, not the entry that
            // broke the rule.
            EXPECT_EQ(error_field(last_error(), error::Field::arg1), *kept) << what;
        }
    };
    // Default-constructed and therefore empty, so it stands for "no error raised".
    std::optional<ErrorId> const ok;
    ErrorId const bad = err::script::bad_func_def;
    // A leading block is read as the attribute block; it may hold words, as the flag test shows,
    // but a string inside it makes the whole spec bad.
    check("attribute block with a string", (Built() << (Built() << text("x")).cell() << word_of("a")).cell(), bad);
    // Once return: and its block have been read, a plain word is no longer accepted; the next case
    // shows that /local still is.
    check("a word after return:", (Built() << set("return") << type_block(type_ids::integer) << word_of("a")).cell(),
        bad);
    check("return: then /local",
        (Built() << word_of("a") << set("return") << type_block(type_ids::integer) << local() << word_of("b")).cell(),
        ok);
    check("return: given twice",
        (Built() << set("return") << type_block(type_ids::integer) << set("return") << type_block(type_ids::integer))
            .cell(),
        bad);
    // A refinement after return: is refused even though an ordinary argument came before the
    // return: entry.
    check("a refinement after return:",
        (Built() << word_of("a") << set("return") << type_block(type_ids::integer) << refinement_of("b")).cell(), bad);
    // return: must be followed at once by a type block.
    check("return: without a block", (Built() << set("return") << word_of("a")).cell(), bad);
    // return: is the only set-word the rules accept; any other name, here result:, fails even with
    // a valid block after it.
    check("another set-word", (Built() << set("result") << type_block(type_ids::integer)).cell(), bad);
    // The doc string sits between the word and the type block, so the block no longer follows an
    // argument and is refused.
    check("a doc string before the type block",
        (Built() << word_of("a") << text("doc") << type_block(type_ids::integer)).cell(), bad);
    // In these rules a refinement takes no type block of its own, unlike a word argument.
    check("a refinement followed by a block", (Built() << refinement_of("b") << type_block(type_ids::integer)).cell(),
        bad);
    // After /local a lit-word is refused, while a plain word with a type block is accepted, as the
    // next case shows.
    check("local then a lit-word", (Built() << local() << lit("a")).cell(), bad);
    check("local then a word with its type block",
        (Built() << local() << word_of("a") << type_block(type_ids::integer)).cell(), ok);
    // A spec entry that is not a word, string or block, such as the integer 1, is refused.
    check("an integer", (Built() << integer::make(1)).cell(), bad);
    // Every accepted kind of entry in an accepted order: function doc, a typed word with its doc,
    // a lit-word, a get-word, a refinement with its argument, a return type, and locals.
    check("a full spec",
        (Built() << text("doc") << word_of("a") << type_block(type_ids::integer) << text("arg doc") << lit("b")
                 << get("c") << refinement_of("d") << word_of("e") << set("return") << type_block(type_ids::block)
                 << local() << word_of("f"))
            .cell(),
        ok);
}

TEST_F(FunctionTest, DuplicateNamesAndBadTypeSpecs)
{
    // A repeated name raises dup_vars, not bad_func_def.
    Rooted twice((Built() << word_of("a") << word_of("b") << word_of("a")).cell());
    EXPECT_EQ(raised_by([&] { function::check_spec(*twice); }), err::script::dup_vars);
    Cell const duplicate = error_field(last_error(), error::Field::arg1);
    // The reported cell is the entry at index 2, that is, the later of the two `a` entries, not
    // the first one.
    EXPECT_EQ(duplicate, block::rs_head(*twice)[2]) << "the second entry of the name";

    // The names are matched without regard to case and across kinds: the refinement /A collides
    // with the word a.
    Rooted as_refinement((Built() << word_of("a") << refinement_of("A")).cell());
    EXPECT_EQ(raised_by([&] { function::check_spec(*as_refinement); }), err::script::dup_vars);
    // The reported duplicate is the refinement cell itself, so it molds with its slash.
    EXPECT_EQ(mold_text(error_field(last_error(), error::Field::arg1)), "/A");

    // The word gets an integer as its value, so looking it up inside the type block finds
    // something that is not a datatype.
    Cell holder = word_of("not-a-type");
    word::set(holder, integer::make(1));
    Rooted bad_type((Built() << word_of("a") << (Built() << word_of("not-a-type")).cell()).cell());
    EXPECT_EQ(raised_by([&] { function::check_spec(*bad_type); }), err::script::invalid_type_spec);
    // The error carries the offending word; its word2 holds the symbol, which is why spelling is
    // read from that field.
    EXPECT_EQ(symbol::spelling(error_field(last_error(), error::Field::arg1).word2), "not-a-type");
    Rooted literal_type((Built() << word_of("a") << (Built() << text("x")).cell()).cell());
    EXPECT_EQ(raised_by([&] { function::check_spec(*literal_type); }), err::script::invalid_type_spec);
    // A string inside a type block is refused, and the string itself is the error argument, as its
    // mold "\"x\"" shows.
    EXPECT_EQ(mold_text(error_field(last_error(), error::Field::arg1)), "\"x\"");
}

TEST_F(FunctionTest, AttributeFlags)
{
    Rooted traced((Built() << (Built() << word_of("trace")).cell() << word_of("a")).cell());
    // check_spec returns the flags taken from the attribute block; the word trace gives
    // trace_flag.
    EXPECT_EQ(function::check_spec(*traced), function::trace_flag);
    // The attribute block may be the only entry, and an unknown word such as other does not stop
    // both known flags from being set together.
    Rooted both((Built() << (Built() << word_of("no-trace") << word_of("other") << word_of("trace")).cell()).cell());
    EXPECT_EQ(function::check_spec(*both), function::trace_flag | function::no_trace_flag);
    // The flags passed to make_compiled end up in the header of the made function.
    Rooted made(make_function(*traced, Built().cell(), function::check_spec(*traced)));
    EXPECT_EQ(made->header & function::trace_flag, function::trace_flag);
}

TEST_F(FunctionTest, MakeActionRefusesBadArguments)
{
    Cell const prototype = type_value(type_ids::function);
    // Three refused shapes: a non-block, a block holding only one block, and a block whose second
    // entry is an integer instead of a block.
    for (int shape = 0; shape < 3; ++shape) {
        Rooted kept(shape == 0 ? integer::make(1)
                : shape == 1   ? (Built() << Built().cell()).cell()
                               : (Built() << Built().cell() << integer::make(1)).cell());
        EXPECT_EQ(raised_by([&] { actions_of(type_ids::function).make(prototype, *kept, type_ids::function); }),
            err::script::bad_func_def);
        // Each refusal reports the whole argument it was given.
        EXPECT_EQ(error_field(last_error(), error::Field::arg1), *kept);
    }
    // make needs the first two entries to be the spec and body blocks; the trailing 9 does not
    // appear in the result's mold.
    Rooted made(
        actions_of(type_ids::function)
            .make(prototype,
                (Built() << (Built() << word_of("a")).cell() << (Built() << word_of("a")).cell() << integer::make(9))
                    .cell(),
                type_ids::function));
    EXPECT_EQ(mold_text(*made), "func [a][a]");
    Cell const body = function::record_cell(*made, function::body_cell);
    // The body's word `a` now has the function's context in word1, so make bound the body to the
    // argument frame.
    EXPECT_EQ(block::rs_head(body)[0].word1, function::context_of(*made)) << "the body is bound to the arguments";
    // The binding goes both ways: the context records the function that owns it.
    EXPECT_EQ(context::owner_of(function::context_of(*made)), *made);
}

TEST_F(FunctionTest, MakeCompiledCopiesSpecFromItsIndexAndTheBodyDeep)
{
    Rooted spec((Built() << text("doc") << word_of("a")).cell());
    // Setting word1 to 1 moves the spec's index past "doc", and the made spec then molds as [a].
    spec->word1 = 1;
    Rooted inner((Built() << word_of("a")).cell());
    Rooted body((Built() << *inner).cell());
    Rooted made(make_function(*spec, *body));
    // word2 holds the series node; a different node shows that a spec read from an index above 0
    // is copied rather than shared.
    EXPECT_NE(made->word2, spec->word2) << "a spec at an index above 0 is copied";
    EXPECT_EQ(mold_text(function::spec_block(*made)), "[a]");
    Cell const copied = function::record_cell(*made, function::body_cell);
    EXPECT_NE(copied.word2, body->word2);
    // The nested block inside the body also has a new node, so the body is copied deeply, not just
    // at its top level.
    EXPECT_NE(block::rs_head(copied)[0].word2, inner->word2) << "nested blocks are copied too";
    // With entries of 0 and no_node, no compiled entry is recorded.
    EXPECT_EQ(cell::type_of(function::record_cell(*made, function::compiled_entry_cell)), type_ids::unset);

    Rooted compiled(Cell {});
    // Here the body is none and the two entries are 77 and 78; make_compiled stores them as
    // integers in the record.
    function::make_compiled(*spec, none_value, no_node, 77, 78, 0);
    *compiled = *stack::top();
    stack::pop(1);
    EXPECT_EQ(integer::get(function::record_cell(*compiled, function::compiled_entry_cell)), 77);
    EXPECT_EQ(integer::get(function::record_cell(*compiled, function::second_entry_cell)), 78);
    // A none body molds as the word none after the spec.
    EXPECT_EQ(mold_text(*compiled), "func [a] none");
}

TEST_F(FunctionTest, ReflectFormMoldCompare)
{
    Rooted spec((Built() << word_of("a") << refinement_of("b")).cell());
    Rooted made(make_function(*spec, (Built() << word_of("a")).cell()));
    // The spec was at index 0, so it was not copied, and reflect answers that same block: word2
    // matches the original's node.
    EXPECT_EQ(actions_of(type_ids::function).reflect(*made, words::symbol_of(words::Symbol::spec)).word2, spec->word2)
        << "the spec itself";
    EXPECT_EQ(mold_text(actions_of(type_ids::function).reflect(*made, words::symbol_of(words::Symbol::body))), "[a]");
    // The words reflector lists arguments and refinements as plain words, with /b shown as b.
    Rooted bound(actions_of(type_ids::function).reflect(*made, words::symbol_of(words::Symbol::words)));
    EXPECT_EQ(mold_text(*bound), "[a b]");
    // Each listed word is bound to the function's context, here checked on the second word.
    EXPECT_EQ(block::rs_head(*bound)[1].word1, function::context_of(*made));
    // Any reflector other than spec, body and words, such as class, raises not_done.
    EXPECT_EQ(raised_by([&] { actions_of(type_ids::function).reflect(*made, symbol::make("class")); }),
        err::internal::not_done);
    // form gives only a placeholder, while mold rebuilds the func source from the spec and body.
    EXPECT_EQ(form_text(*made), "?function?");
    EXPECT_EQ(mold_text(*made), "func [a /b][a]");

    // other has the same spec and an equal body but its own record.
    Rooted other(make_function(*spec, (Built() << word_of("a")).cell()));
    EXPECT_EQ(actions_of(type_ids::function).compare(*made, *made, CompareOp::Equal), 0);
    EXPECT_NE(actions_of(type_ids::function).compare(*made, *other, CompareOp::Equal), 0)
        << "equal only when sharing one record";
    // Only equality is answered; an ordering such as Lesser, or a comparison with a non-function,
    // gives compare_incomparable.
    EXPECT_EQ(actions_of(type_ids::function).compare(*made, *other, CompareOp::Lesser), compare_incomparable);
    EXPECT_EQ(actions_of(type_ids::function).compare(*made, integer::make(1), CompareOp::Equal), compare_incomparable);
}

TEST_F(FunctionTest, CountLocalsAndUnusedRefinements)
{
    Rooted plain((Built() << word_of("a") << word_of("b")).cell());
    // With the flag false and no /local in the spec, the answer is 0; with the flag true it is -1.
    EXPECT_EQ(function::count_locals(plain->word2, 0, false), 0);
    EXPECT_EQ(function::count_locals(plain->word2, 0, true), -1);
    Rooted with_locals((Built() << word_of("a") << local() << word_of("x") << text("doc") << word_of("y")).cell());
    // Three entries follow /local, the doc string among them, and the count is 3.
    EXPECT_EQ(function::count_locals(with_locals->word2, 0, true), 3);
    // Starting at index 2 skips a and /local, so the scan sees no /local and answers 0.
    EXPECT_EQ(function::count_locals(with_locals->word2, 2, false), 0) << "counted from the index";

    Cell* before = stack::state.top;
    // push_unused_refinement(n) pushes n cells; with n = 1 the single cell is false.
    function::push_unused_refinement(1);
    EXPECT_EQ(stack::state.top - before, 1);
    EXPECT_EQ(before[0], false_value);
    // With n = 3 the stack grows by three more cells, to four in all, and the last cell pushed is
    // none.
    function::push_unused_refinement(3);
    EXPECT_EQ(stack::state.top - before, 4);
    EXPECT_EQ(cell::type_of(before[3]), type_ids::none);
    // All four pushed cells are popped so the stack is back where the test found it.
    stack::pop(4);
}

TEST_F(FunctionTest, CollectLocals)
{
    // A paren inside the body; the set-word y: in it must still be collected.
    Rooted paren((Built(type_ids::paren) << set("y") << integer::make(2)).cell());
    // The body mixes a set-word used twice (x:), foreach with a word block, a paren, repeat with
    // its counter, and a set-word a: that names an argument.
    Rooted body((Built() << set("x") << integer::make(1) << word_of("foreach")
                         << (Built() << word_of("k") << word_of("v")).cell() << word_of("data") << Built().cell()
                         << *paren << set("x") << integer::make(3) << word_of("repeat") << word_of("i")
                         << integer::make(2) << set("a") << integer::make(0))
                    .cell());
    Rooted spec((Built() << word_of("a")).cell());
    Rooted locals(function::collect_locals(*spec, *body));
    // Names come back in order of first appearance; x appears only once, and a is left out because
    // it is already an argument.
    EXPECT_EQ(mold_text(*locals), "[x k v y i]");
    // collect_locals also changes the spec in place, adding /local and the names it collected.
    EXPECT_EQ(mold_text(*spec), "[a /local x k v y i]");

    Rooted extern_spec(
        (Built() << word_of("a") << refinement_of("extern") << word_of("z") << local() << word_of("w")).cell());
    Rooted extern_body((Built() << set("z") << integer::make(1) << set("q") << integer::make(2)).cell());
    // z is named after /extern and is not collected; q, which is set in the body, is.
    Rooted extern_locals(function::collect_locals(*extern_spec, *extern_body));
    EXPECT_EQ(mold_text(*extern_locals), "[w q]");
    // /extern and its words are dropped from the spec, and the existing local w stays ahead of the
    // new q.
    EXPECT_EQ(mold_text(*extern_spec), "[a /local w q]");

    Rooted refused((Built() << word_of("a") << integer::make(1) << refinement_of("extern") << word_of("z")).cell());
    // A spec holding the integer 1 before /extern raises bad_func_extern.
    EXPECT_EQ(raised_by([&] { function::collect_locals(*refused, Built().cell()); }), err::script::bad_func_extern);
    EXPECT_EQ(integer::get(error_field(last_error(), error::Field::arg1)), 1);

    Rooted nothing_new((Built() << word_of("a")).cell());
    // The body only reads a, so nothing is collected.
    Rooted none_collected(function::collect_locals(*nothing_new, (Built() << word_of("a")).cell()));
    // With nothing to collect, the spec is left as it was.
    EXPECT_EQ(mold_text(*nothing_new), "[a]") << "no /local without locals";
}

// ---- native! and action! ---------------------------------------------------------------------------------

TEST_F(FunctionTest, MakeNativeAndActionRefuseEveryBadArgument)
{
    Cell const native_type = type_value(type_ids::native);
    Cell const action_type = type_value(type_ids::action);
    Rooted spec((Built() << word_of("a") << word_of("b")).cell());
    // Builds the [spec index] argument that make takes for natives and actions.
    auto const argument
        = [&](Cell const& first, std::int32_t index) { return (Built() << first << integer::make(index)).cell(); };
    // Calls make for the type and returns the made value when `accepted` is true; otherwise it
    // checks that bad_make_arg was raised with the prototype and the argument.
    auto const attempt = [&](Cell const& prototype, TypeId type, Cell const& given, bool accepted) {
        Rooted kept(given);
        Rooted made(unset_value);
        // The result is written through a rooted cell inside the lambda, so it survives until it
        // is returned.
        std::optional<ErrorId> const raised = raised_by([&] { *made = actions_of(type).make(prototype, *kept, type); });
        if (accepted) {
            EXPECT_EQ(raised, std::nullopt) << mold_text(*kept);
            return *made;
        }
        EXPECT_EQ(raised, err::script::bad_make_arg) << mold_text(*kept);
        EXPECT_EQ(error_field(last_error(), error::Field::arg1), prototype);
        EXPECT_EQ(error_field(last_error(), error::Field::arg2), *kept);
        return unset_value;
    };
    // Native indexes run from 1 to table_size; 0 and table_size + 1 are both refused.
    attempt(native_type, type_ids::native, argument(*spec, 0), false);
    attempt(native_type, type_ids::native, argument(*spec, native::table_size + 1), false);
    // Action indexes likewise run from 1 to action_count.
    attempt(action_type, type_ids::action, argument(*spec, action_count + 1), false);
    attempt(action_type, type_ids::action, argument(*spec, 0), false);
    // The argument must be exactly [block integer]: a bare integer, one entry, three entries, or a
    // string index are all refused.
    attempt(native_type, type_ids::native, integer::make(1), false);
    attempt(native_type, type_ids::native, (Built() << *spec).cell(), false);
    attempt(native_type, type_ids::native, (Built() << *spec << integer::make(1) << integer::make(1)).cell(), false);
    attempt(native_type, type_ids::native, (Built() << *spec << text("1")).cell(), false);
    attempt(native_type, type_ids::native, argument(integer::make(5), 1), false); // the spec must be a block
    // The upper bound table_size itself is accepted.
    Rooted made(attempt(native_type, type_ids::native, argument(*spec, native::table_size), true));
    EXPECT_EQ(cell::type_of(*made), type_ids::native);
    EXPECT_EQ(native::index_of(*made), native::table_size);
    // The made native shares the given spec's node and does not copy it.
    EXPECT_EQ(made->word2, spec->word2);
    // word3 points to a buffer whose first cell is a context and whose second is none.
    EXPECT_EQ(cell::type_of(node::buffer(made->word3)->head_cell()[0]), type_ids::context);
    EXPECT_EQ(cell::type_of(node::buffer(made->word3)->head_cell()[1]), type_ids::none);
    Rooted action(attempt(action_type, type_ids::action, argument(*spec, action_count), true));
    EXPECT_EQ(cell::type_of(*action), type_ids::action);
}

// make takes any spec; the shape check tells whether a made native's spec has its built-in spec's shape,
// or is to be called as the built-in one is.
TEST_F(FunctionTest, MadeNativeShapeAgainstTheBuiltIn)
{
    Rooted builtin((Built() << text("doc") << word_of("value") << type_block(type_ids::integer) << lit("name")
                            << refinement_of("only") << word_of("count"))
                       .cell());
    // Records a built-in spec for native index 5; matches_builtin later compares specs against
    // this stored shape.
    native::set_builtin_shape(type_ids::native, 5, *builtin);
    Cell const prototype = type_value(type_ids::native);
    auto const matches = [&](Cell const& spec) {
        Rooted kept(spec);
        Rooted argument((Built() << *kept << integer::make(5)).cell());
        EXPECT_FALSE(
            raised_by([&] { actions_of(type_ids::native).make(prototype, *argument, type_ids::native); }).has_value())
            << "make takes any spec";
        // make succeeded for any spec above; only matches_builtin tells whether the spec has the
        // stored shape.
        return native::matches_builtin(*kept, type_ids::native, 5);
    };
    EXPECT_TRUE(matches(*builtin));
    // Argument names and doc strings may differ from the built-in, and a trailing return: entry is
    // accepted.
    EXPECT_TRUE(matches((Built() << word_of("v") << type_block(type_ids::integer) << lit("n") << refinement_of("o")
                                 << word_of("c") << set("return") << type_block(type_ids::none))
                            .cell()))
        << "names and doc strings are free";
    // A word with no type block accepts any type, which is wider than [integer!], so the shape
    // does not match.
    EXPECT_FALSE(matches((Built() << word_of("v") << lit("n") << refinement_of("o") << word_of("c")).cell()))
        << "a wider type";
    EXPECT_FALSE(matches((Built() << word_of("v") << type_block(type_ids::integer) << lit("n")).cell())) << "fewer";
    // A word in place of the built-in lit-word is a different kind of argument and fails.
    EXPECT_FALSE(matches(
        (Built() << word_of("v") << type_block(type_ids::integer) << word_of("n") << refinement_of("o") << word_of("c"))
            .cell()))
        << "another kind";
    // Changing the made native's spec changes what reflection shows, not the built-in shape.
    Rooted argument((Built() << *builtin << integer::make(5)).cell());
    // A native made with the built-in spec itself.
    Rooted made(actions_of(type_ids::native).make(prototype, *argument, type_ids::native));
    Rooted shown(actions_of(type_ids::native).reflect(*made, words::symbol_of(words::Symbol::spec)));
    EXPECT_EQ(shown->word2, builtin->word2) << "spec-of answers the spec itself";
    // Appending to the reflected spec also changes the built-in block, since the two share one
    // node.
    block::rs_append(*shown, word_of("extra"));
    // The full five-entry shape still matches after the append, so set_builtin_shape must keep a
    // shape of its own rather than read the shared block.
    EXPECT_TRUE(matches(
        (Built() << word_of("v") << type_block(type_ids::integer) << lit("n") << refinement_of("o") << word_of("c"))
            .cell()));
}

TEST_F(FunctionTest, NativeReflectFormMoldCompare)
{
    Cell const prototype = type_value(type_ids::native);
    Rooted spec((Built() << word_of("a")).cell());
    Rooted if_native(
        actions_of(type_ids::native).make(prototype, (Built() << *spec << integer::make(7)).cell(), type_ids::native));
    Rooted other(
        actions_of(type_ids::native).make(prototype, (Built() << *spec << integer::make(9)).cell(), type_ids::native));
    Rooted twin(
        actions_of(type_ids::native).make(prototype, (Built() << *spec << integer::make(7)).cell(), type_ids::native));
    Rooted append_action(
        actions_of(type_ids::action)
            .make(type_value(type_ids::action), (Built() << *spec << integer::make(25)).cell(), type_ids::action));
    // For a native or an action, the body reflector answers its table index as an integer: 7 here
    // and 25 for the action.
    EXPECT_EQ(integer::get(actions_of(type_ids::native).reflect(*if_native, words::symbol_of(words::Symbol::body))), 7);
    EXPECT_EQ(
        integer::get(actions_of(type_ids::native).reflect(*append_action, words::symbol_of(words::Symbol::body))), 25);
    // The words reflector is not done for natives.
    EXPECT_EQ(
        raised_by([&] { actions_of(type_ids::native).reflect(*if_native, words::symbol_of(words::Symbol::words)); }),
        err::internal::not_done);
    EXPECT_EQ(form_text(*if_native), "?native?");
    EXPECT_EQ(form_text(*append_action), "?action?");
    // mold shows only the spec, so two natives with different indexes mold alike.
    EXPECT_EQ(mold_text(*if_native), "make native! [[a]]");
    EXPECT_EQ(mold_text(*append_action), "make action! [[a]]");
    // if_native and twin were made separately, but both have index 7 and compare equal.
    EXPECT_EQ(actions_of(type_ids::native).compare(*if_native, *twin, CompareOp::Equal), 0) << "one entry";
    EXPECT_NE(actions_of(type_ids::native).compare(*if_native, *other, CompareOp::Equal), 0);
    EXPECT_EQ(actions_of(type_ids::native).compare(*if_native, *other, CompareOp::Lesser), compare_incomparable);
    // A native and an action are incomparable even though both have the same spec.
    EXPECT_EQ(actions_of(type_ids::native).compare(*if_native, *append_action, CompareOp::Equal), compare_incomparable);
    // Actions and natives share one reflect function.
    EXPECT_EQ(datatype::actions(type_ids::action).reflect, datatype::actions(type_ids::native).reflect);
}

// ---- op! --------------------------------------------------------------------------------------------------

TEST_F(FunctionTest, OpsWrapTwoArgumentCallables)
{
    Cell const prototype = type_value(type_ids::op);
    Rooted add_action(actions_of(type_ids::action)
                          .make(type_value(type_ids::action),
                              (Built() << (Built() << text("doc") << word_of("value1") << word_of("value2")).cell()
                                       << integer::make(11))
                                  .cell(),
                              type_ids::action));
    // op::make wraps the action, which here has a doc string and two word arguments.
    Rooted add_op(op::make(prototype, *add_action, type_ids::op));
    // The header keeps the wrapped type in its upper 16 bits and op in its lower bits: (action <<
    // 16) + op.
    EXPECT_EQ(add_op->header, (std::uint32_t { type_ids::action } << 16) + type_ids::op);
    // word1 is taken from the wrapped action unchanged.
    EXPECT_EQ(add_op->word1, add_action->word1);
    EXPECT_EQ(form_text(*add_op), "?op?");
    EXPECT_EQ(mold_text(*add_op), "make op! [[\"doc\" value1 value2]]");
    // Reflecting the body through the native reflector reaches the wrapped action's index, 11.
    EXPECT_EQ(integer::get(actions_of(type_ids::native).reflect(*add_op, words::symbol_of(words::Symbol::body))), 11);

    auto const valid = [&](Cell const& spec) {
        Rooted kept(spec);
        return op::valid_spec_q(*kept);
    };
    // An op spec needs exactly two arguments, and the first must be a plain word.
    EXPECT_TRUE(valid((Built() << word_of("a") << word_of("b")).cell()));
    EXPECT_FALSE(valid((Built() << lit("a") << word_of("b")).cell())) << "a lit-word first";
    EXPECT_FALSE(valid((Built() << get("a") << word_of("b")).cell())) << "a get-word first";
    // The second argument may be a get-word.
    EXPECT_TRUE(valid((Built() << word_of("a") << get("b")).cell()));
    EXPECT_FALSE(valid((Built() << word_of("a") << word_of("b") << word_of("c")).cell())) << "a third argument";
    // Locals after /local are allowed, while any other refinement is refused.
    EXPECT_TRUE(valid((Built() << word_of("a") << word_of("b") << refinement_of("local") << word_of("c")).cell()));
    EXPECT_FALSE(valid((Built() << word_of("a") << word_of("b") << refinement_of("other")).cell()));
    // Type blocks and a return: entry do not count as arguments.
    EXPECT_TRUE(valid((Built() << word_of("a") << type_block(type_ids::integer) << word_of("b") << set("return")
                               << type_block(type_ids::integer))
                          .cell()));

    Rooted function_value(
        make_function((Built() << word_of("a") << word_of("b")).cell(), (Built() << word_of("a")).cell()));
    // A function! can be wrapped as well; op::wrapped_type then reads back function.
    Rooted function_op(op::make(prototype, *function_value, type_ids::op));
    EXPECT_EQ(op::wrapped_type(*function_op), type_ids::function);
    EXPECT_EQ(mold_text(*function_op), "make op! func [a b][a]");
    // Wrapping records the function in its own record's op_value_cell.
    EXPECT_EQ(function::record_cell(*function_value, function::op_value_cell), *function_value);
    EXPECT_EQ(
        mold_text(actions_of(type_ids::native).reflect(*function_op, words::symbol_of(words::Symbol::body))), "[a]");

    Rooted lit_first(make_function((Built() << lit("a") << word_of("b")).cell(), Built().cell()));
    // A function whose first argument is a lit-word cannot be an op and raises bad_op_spec.
    EXPECT_EQ(raised_by([&] { op::make(prototype, *lit_first, type_ids::op); }), err::script::bad_op_spec);
    // A value that is not callable raises invalid_type, with that value's datatype as the error
    // argument.
    EXPECT_EQ(raised_by([&] { op::make(prototype, integer::make(1), type_ids::op); }), err::script::invalid_type);
    EXPECT_EQ(mold_text(error_field(last_error(), error::Field::arg1)), "integer!");
    EXPECT_EQ(actions_of(type_ids::op).compare(*add_op, *add_op, CompareOp::Equal), 0);
    // Ops compare equal only to themselves and are incomparable under ordering.
    EXPECT_EQ(actions_of(type_ids::op).compare(*add_op, *function_op, CompareOp::Lesser), compare_incomparable);
}

// ---- routine! ---------------------------------------------------------------------------------------------

TEST_F(FunctionTest, RoutinesCountTheirWordArguments)
{
    Rooted spec((Built() << word_of("a") << word_of("b") << type_block(type_ids::integer) << text("doc") << lit("c")
                         << refinement_of("d"))
                    .cell());
    // routine::make leaves its result on the stack and returns a pointer to it, so the cell is
    // copied into a root before the pop.
    Rooted made(*routine::make(*spec, none_value, 12, type_ids::logic, false));
    stack::pop(1);
    // Only the plain words a and b count; the lit-word 'c, the refinement /d and the integer! word
    // inside the type block do not.
    EXPECT_EQ(routine::arg_count(*made), 2u) << "words only, not lit-words, refinements or type words";
    // The last argument to make decides variant_flag; false leaves it clear.
    EXPECT_EQ(made->header & routine::variant_flag, 0u);
    // The two numbers given to make are stored as integers in the compiled and second entry cells.
    EXPECT_EQ(integer::get(function::record_cell(*made, function::compiled_entry_cell)), 12);
    EXPECT_EQ(integer::get(function::record_cell(*made, function::second_entry_cell)), type_ids::logic);
    EXPECT_EQ(form_text(*made), "?routine?");
    EXPECT_EQ(mold_text(*made), "routine [a b [integer!] \"doc\" 'c /d] none");
    // The words reflector, unlike arg_count, lists the lit-word and the refinement too.
    EXPECT_EQ(
        mold_text(actions_of(type_ids::function).reflect(*made, words::symbol_of(words::Symbol::words))), "[a b c d]");

    // An empty spec gives zero arguments; passing true sets variant_flag, and the body block is
    // kept and molded.
    Rooted empty(*routine::make(Built().cell(), (Built() << word_of("x")).cell(), 1, -1, true));
    stack::pop(1);
    EXPECT_EQ(routine::arg_count(*empty), 0u);
    EXPECT_EQ(empty->header & routine::variant_flag, routine::variant_flag);
    EXPECT_EQ(mold_text(*empty), "routine [][x]");

    // A copy of the cell shares the record, so it compares equal to the original.
    Rooted sharing(*made);
    EXPECT_EQ(actions_of(type_ids::routine).compare(*made, *sharing, CompareOp::Equal), 0);
    EXPECT_NE(actions_of(type_ids::routine).compare(*made, *empty, CompareOp::Equal), 0);
    // Different routines are not equal, and an ordering between them is incomparable.
    EXPECT_EQ(actions_of(type_ids::routine).compare(*made, *empty, CompareOp::Greater), compare_incomparable);

    // 32 words cannot be recorded in five bits: the maker refuses rather than touch the new-line marker.
    Built wide;
    // Thirty-two plain words, one more than five bits can count (at most 31).
    for (int i = 0; i < 32; ++i) wide << word_of("w" + std::to_string(i));
    Rooted wide_spec(wide.cell());
    // The maker raises limit_hit and reports the count, 32, as the error argument.
    EXPECT_EQ(raised_by([&] { routine::make(*wide_spec, none_value, 1, -1, false); }), err::internal::limit_hit);
    EXPECT_EQ(integer::get(error_field(last_error(), error::Field::arg1)), 32);
}
