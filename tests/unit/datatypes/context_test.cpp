// Contexts: look-up, growth, binding (case-blind), the global context's shared case variants, self,
// stack-valued contexts and the runtime word tables.

#include <functional>
#include <string>
#include <vector>

#include "names_fixture.h"
#include "runtime/collector.h"

using namespace xol;

namespace {

// Adds nothing to NamesTest; the separate name only groups these tests in the report.
struct ContextTest : NamesTest { };

// Shorthand for the symbol of a spelling. The tests compare its result with the word2 of words
// made elsewhere, so the same spelling must always give the same id.
SymbolId sym(char const* name)
{
    return symbol::make(name);
}

// A word! of the name bound to nothing in particular: the context and the slot are the test's.
Cell bare_word(char const* name, NodeId context = no_node, TypeId type = type_ids::word)
{
    // Word cells keep their context in word1, their symbol in word2 and their slot in word3, as
    // the look-ups below check. word::unresolved in word3 means no slot has been found yet.
    return cell::make(type, context, sym(name), word::unresolved);
}

// The context starts at a capacity of 2, so three hundred additions make it grow many times. A
// collection then runs before any look-up, so every slot, value and entry must survive both the
// growth and the collection.
TEST_F(ContextTest, LookUpAddAndGrowKeepEverySlot)
{
    RootedNode context(context::make(2, {}, no_node, context::Kind::Object));
    for (int i = 0; i < 300; ++i) {
        std::string const name = "field-" + std::to_string(i);
        Cell const word = cell::make(type_ids::word, no_node, symbol::make(name), word::unresolved);
        // add_word answers the slot it used. Each name is new, so slots follow the order of
        // addition, from 0 to 299.
        EXPECT_EQ(context::add_word(*context, word), static_cast<std::uint32_t>(i));
        *context::value_cell(*context, static_cast<std::uint32_t>(i)) = integer::make(i);
    }
    // The RootedNode keeps the context alive through this collection, which runs between filling
    // the slots and reading them back.
    gc::collect();
    EXPECT_EQ(context::word_count(*context), 300u);
    for (int i = 0; i < 300; ++i) {
        // The upper-case spelling differs from the one added, so only the case-blind look-up
        // (third argument true) finds slot i. The exact look-up answers -1.
        SymbolId const symbol = symbol::make("FIELD-" + std::to_string(i));
        std::int32_t const slot = context::find_word(*context, symbol, true);
        ASSERT_EQ(slot, i);
        EXPECT_EQ(context::find_word(*context, symbol, false), -1);
        EXPECT_EQ(integer::make(i), *context::value_cell(*context, static_cast<std::uint32_t>(slot)));
        // Each entry in the word table is itself a word cell, bound to its own context and
        // carrying its own slot in word3.
        Cell const* entry = context::word_at(*context, static_cast<std::uint32_t>(i));
        EXPECT_EQ(entry->word1, *context);
        EXPECT_EQ(entry->word3, static_cast<std::uint32_t>(i));
    }
}

// bind_word rewrites the word cell it is given. On success, word1 becomes the context and word3
// the slot. On failure it answers -1 and the cell is left exactly as it was, still global.
TEST_F(ContextTest, BindingIsCaseBlindAndExactLookUpIsNot)
{
    RootedNode context(context::make(4, { .self = true }, no_node, context::Kind::Object));
    context::add_word(*context, bare_word("foo"));
    // The spelling differs in case from the entry, so the bind succeeds only because bind_word
    // matches case-blind.
    Cell word = global_word("Foo");
    EXPECT_EQ(context::bind_word(*context, word), 0);
    EXPECT_EQ(word.word1, *context);
    EXPECT_EQ(word.word3, 0u);
    EXPECT_EQ(context::find_word(*context, sym("Foo"), false), -1);
    EXPECT_EQ(context::find_word(*context, sym("Foo"), true), 0);

    Cell other = global_word("bar");
    Cell const before = other;
    EXPECT_EQ(context::bind_word(*context, other), -1);
    EXPECT_EQ(other, before);
}

// The global context keeps one value per name, whatever the case. Each maker below spells foo
// differently, and setting through its word must change what foo reads.
TEST_F(ContextTest, GlobalCaseVariantsShareOneValue)
{
    Cell foo = global_word("foo");
    word::set(foo, integer::make(1));

    // Captureless lambdas convert to plain function pointers, so the makers fit in an ordinary
    // array of this struct.
    struct Maker {
        char const* how;
        Cell (*make)();
    };
    Maker const makers[] = {
        { "exact add", [] { return context::add_global_word(symbol::make("FOO")); } },
        { "case-blind with copy", [] { return word::make_global("Foo"); } },
        { "word from symbol", [] { return word::make(symbol::make("fOO")); } },
        { "unresolved, looked up by set",
            [] { return cell::make(type_ids::word, context::global(), symbol::make("FOO"), word::unresolved); } },
    };
    // foo already holds 1. ++value gives each maker in turn 2, 3, 4 and 5, so a value left over
    // from an earlier maker would be caught.
    std::int32_t value = 1;
    for (Maker const& maker : makers) {
        Cell variant = maker.make();
        word::set(variant, integer::make(++value));
        EXPECT_EQ(*word::get_value(foo), integer::make(value)) << maker.how;
        Cell resolved = variant;
        // A maker's word may still have no slot after set. The test then finds one by exact
        // look-up of its symbol; for FOO this lands on foo's slot, as the last check below shows.
        if (resolved.word3 == word::unresolved)
            resolved.word3 = static_cast<std::uint32_t>(context::find_word(context::global(), resolved.word2, false));
        EXPECT_EQ(*word::get_value(resolved), integer::make(value)) << maker.how;
        // Whatever spelling or path made the word, its slot is foo's.
        EXPECT_EQ(resolved.word3, foo.word3) << maker.how;
    }
    // The copy keeps its own spelling.
    EXPECT_EQ(symbol::spelling(word::make_global("Foo").word2), "Foo");
    // FOO was added as an entry of its own, yet every look-up lands on foo's slot.
    EXPECT_EQ(context::find_word(context::global(), sym("FOO"), false), static_cast<std::int32_t>(foo.word3));
}

// A word bound to a context that lacks its name is added by word::set at the next index, even past
// the initial capacity of 1.
TEST_F(ContextTest, SetAddsAMissingWordAtItsNewIndex)
{
    RootedNode context(context::make(1, {}, no_node, context::Kind::Plain));
    context::add_word(*context, bare_word("first"));
    Cell word = bare_word("second", *context);
    // word::set answers a pointer to the value cell it wrote.
    Cell const* cell = word::set(word, integer::make(42));
    EXPECT_EQ(*cell, integer::make(42));
    EXPECT_EQ(context::word_count(*context), 2u);
    EXPECT_EQ(context::find_word(*context, sym("second"), false), 1);
    EXPECT_EQ(*context::values_at(*context, 1), integer::make(42));
    // The next set finds it without adding and caches the slot.
    word::set(word, integer::make(43));
    // The slot is written back into the word cell, so later reads need no look-up.
    EXPECT_EQ(word.word3, 1u);
    EXPECT_EQ(*word::get_value(word), integer::make(43));
    EXPECT_EQ(context::word_count(*context), 2u);
}

// Setting a word of an object context marks its entry with changed_flag. It calls the
// fire_on_change service, with the old and new values, only once the owner cell carries a handler
// record in word 3.
TEST_F(ContextTest, ObjectContextsFlagEntriesAndTellTheirOwner)
{
    // The handler below is a captureless lambda, so what it records goes into static variables.
    // heard is reset in case the test body runs more than once.
    static int heard = 0;
    static Cell heard_old, heard_new;
    heard = 0;
    // The service is put back at the end. Every check in between is an EXPECT, which does not
    // return early, so the restore always runs.
    auto const saved = services.fire_on_change;
    services.fire_on_change = [](Cell const&, Cell const& word, Cell const& old_value, Cell const& new_value) {
        ++heard;
        heard_old = old_value;
        heard_new = new_value;
        EXPECT_EQ(symbol::spelling(word.word2), "field");
    };
    RootedNode context(context::make(2, { .self = true }, no_node, context::Kind::Object));
    std::uint32_t const slot = context::add_word(*context, bare_word("field"));
    Cell word = bare_word("field", *context);
    word.word3 = slot;
    word::set(word, integer::make(1)); // no handler record yet
    EXPECT_EQ(heard, 0);
    // Even without notification, the entry is flagged as changed.
    EXPECT_NE(context::word_at(*context, slot)->header & context::changed_flag, 0u);
    // A nonzero word3 in the owner cell stands for a handler record, so every set from here on
    // notifies.
    context::owner_of(*context) = cell::make(type_ids::object, *context, 0, 7); // word 3: a handler record
    word::set(word, integer::make(2));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(heard_old, integer::make(1));
    EXPECT_EQ(heard_new, integer::make(2));
    // set_notify with false as its last argument writes the value without calling the service, so
    // heard stays at 1.
    word::set_notify(word, integer::make(3), *context, false);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(*word::get_value(word), integer::make(3));
    services.fire_on_change = saved;
}

// The block holds a, #a, the paren, :b, c and the block itself; the paren holds B, a: and the
// block. bind_block descends into the paren and binds words, set-words and get-words case-blind.
// It leaves the issue and the unknown c global, and it must not loop on the self-references.
TEST_F(ContextTest, BindingABlockWalksNestedSeriesOnceAndLeavesIssuesAlone)
{
    RootedNode context(context::make(4, {}, no_node, context::Kind::Plain));
    context::add_word(*context, bare_word("a"));
    context::add_word(*context, bare_word("b"));
    Rooted inner(series_of({ global_word("B"), typed(global_word("a"), type_ids::set_word) }, type_ids::paren));
    Rooted block(series_of({ global_word("a"), typed(global_word("a"), type_ids::issue), *inner,
        typed(global_word("b"), type_ids::get_word), global_word("c") }));
    // The block holds itself, and its paren holds it too. Each slot is filled after the append, which may
    // move nodes.
    Cell* slot = series::append_cell(*block);
    *slot = *block;
    // The paren's append may move nodes too, so the pointer is fetched again rather than reused.
    slot = series::append_cell(*inner);
    *slot = *block;
    context::bind_block(*block, *context, false);
    Cell const* cells = block::rs_head(*block);
    EXPECT_EQ(cells[0].word1, *context);
    EXPECT_EQ(cells[0].word3, 0u);
    EXPECT_EQ(cells[1].word1, context::global()); // issue! is never bound
    EXPECT_EQ(cells[3].word1, *context);
    EXPECT_EQ(cells[3].word3, 1u);
    EXPECT_EQ(cells[4].word1, context::global()); // not in the context
    Cell const* nested = block::rs_head(*inner);
    EXPECT_EQ(nested[0].word1, *context);
    // B inside the paren binds to slot 1 case-blind, which shows the walk reached the nested
    // series.
    EXPECT_EQ(nested[0].word3, 1u);
    EXPECT_EQ(nested[1].word1, *context);
    // The cycle tracking is back to depth 0 once bind_block returns, even though the walk met the
    // block inside itself.
    EXPECT_EQ(cycles::depth(), 0u);
}

// One bind's words leave nothing behind for the next, and a context past the size looked up through a
// table of its own words binds alike.
TEST_F(ContextTest, EachBindSeesOnlyItsOwnContext)
{
    RootedNode first(context::make(4, {}, no_node, context::Kind::Plain));
    context::add_word(*first, bare_word("a"));
    RootedNode second(context::make(4, {}, no_node, context::Kind::Plain));
    context::add_word(*second, bare_word("c"));
    RootedNode large(context::make(80, {}, no_node, context::Kind::Plain));
    // Seventy filler words put a at slot 70 in the large context, whose capacity is 80.
    for (int i = 0; i < 70; ++i) context::add_word(*large, bare_word(("w" + std::to_string(i)).c_str()));
    context::add_word(*large, bare_word("a"));
    struct Case {
        NodeId context;
        std::uint32_t a_slot; // the word `a`'s slot, or none when the context lacks it
        std::uint32_t c_slot;
    };
    // Sentinel for a name the context lacks; such words must stay bound to the global context.
    constexpr std::uint32_t none = 0xFFFFFFFF;
    // second is bound both before and after large, so anything one bind left behind would show up
    // in the next.
    Case const cases[] = { { *first, 0, none }, { *second, none, 0 }, { *large, 70, none }, { *second, none, 0 } };
    for (Case const& c : cases) {
        // A fresh block each time, so both words start global. A is upper-case, so its binding to
        // a also tests the case-blind look-up.
        Rooted block(series_of({ global_word("A"), global_word("c") }));
        context::bind_block(*block, c.context, false);
        Cell const* cells = block::rs_head(*block);
        EXPECT_EQ(cells[0].word1, c.a_slot == none ? context::global() : c.context);
        if (c.a_slot != none) {
            EXPECT_EQ(cells[0].word3, c.a_slot);
        }
        EXPECT_EQ(cells[1].word1, c.c_slot == none ? context::global() : c.context);
    }
}

// With true as bind_block's last argument and a context flagged self, only the exact lower-case
// self is bound. It goes to the context with no slot, and reading it answers the owner cell.
TEST_F(ContextTest, SelfIsBoundByItsExactSymbol)
{
    RootedNode context(context::make(2, { .self = true }, no_node, context::Kind::Object));
    // The owner cell is what a bound self reads as, which the first part checks at its end.
    context::owner_of(*context) = cell::make(type_ids::object, *context, 0, 0);
    Rooted block(
        series_of({ global_word("self"), global_word("SELF"), typed(global_word("self"), type_ids::get_word) }));
    context::bind_block(*block, *context, true);
    Cell const* cells = block::rs_head(*block);
    EXPECT_EQ(cells[0].word1, *context);
    // self is not a word of the context, so its slot stays unresolved.
    EXPECT_EQ(cells[0].word3, word::unresolved);
    EXPECT_EQ(cells[1].word1, context::global()); // bound like any other word: not in the context
    EXPECT_EQ(cells[2].word1, context::global());
    Cell const self = cells[0];
    EXPECT_EQ(*word::get_value(self), cell::make(type_ids::object, *context, 0, 0));

    // Without the self flag, self is an ordinary word.
    Rooted plain(series_of({ global_word("self") }));
    // This is the same self-flagged context, but false is passed as the last argument, so self
    // stays global.
    context::bind_block(*plain, *context, false);
    EXPECT_EQ(block::rs_head(*plain)->word1, context::global());
}

// The spec is a, /b, c, d:, "doc", 'e and :A. Words, refinements and lit-words each get a named
// entry, so the context holds a, b, c and e; the set-word and the string get nothing. :A matches a
// case-blind, so it adds no name but still counts as an argument.
TEST_F(ContextTest, SpecGivesOneSlotPerArgumentAndRefinement)
{
    Rooted spec(series_of({ global_word("a"), typed(global_word("b"), type_ids::refinement), global_word("c"),
        typed(global_word("d"), type_ids::set_word), string::from_utf8("doc"),
        typed(global_word("e"), type_ids::lit_word), typed(global_word("A"), type_ids::get_word) }));
    RootedNode context(context::make_from_spec(*spec, {}, context::Kind::Function));
    ASSERT_EQ(context::word_count(*context), 4u);
    char const* expected[] = { "a", "b", "c", "e" };
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(symbol::spelling(context::word_at(*context, i)->word2), expected[i]);
    // Value cells: one per argument-like value, the repeated name counting twice.
    EXPECT_EQ(node::buffer(context::cell_of(*context).word2)->length(), 5u);
    // Every argument value starts unset.
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(cell::type_of(*context::values_at(*context, i)), type_ids::unset);
}

// A function context made on_stack has no values buffer of its own. Its values exist only once
// set_stack_values points it at a frame on the value stack.
TEST_F(ContextTest, StackValuedContextsReadOnlyWhileTheirFunctionRuns)
{
    Rooted spec(series_of({ global_word("x"), global_word("y") }));
    RootedNode context(context::make_from_spec(*spec, { .on_stack = true }, context::Kind::Function));
    EXPECT_TRUE(context::is_on_stack(*context));
    EXPECT_FALSE(context::has_values(*context));
    Rooted body(series_of({ global_word("y"), global_word("x") }));
    context::bind_block(*body, *context, false);
    Cell y = *block::rs_head(*body);
    // y is the second name of the spec, so it binds to slot 1.
    EXPECT_EQ(y.word3, 1u);

    // Not running: reading and setting fail, nothing is written anywhere.
    EXPECT_EQ(raised_by([&] { word::get_value(y); }), err::script::not_in_context);
    EXPECT_EQ(raised_by([&] { word::set(y, integer::make(1)); }), err::script::not_defined);

    // Running: the values are the arguments on the value stack.
    stack::push(integer::make(100)); // something below the frame
    Cell* first = stack::push(integer::make(10));
    stack::push(integer::make(20));
    // Slot i now reads first[i], so x is 10 and y is 20.
    context::set_stack_values(*context, first);
    // A collection while the frame is in place must leave both the stack values and the binding
    // intact.
    gc::collect();
    EXPECT_EQ(*word::get_value(y), integer::make(20));
    word::set(y, integer::make(21));
    // The write went into the stack cell itself.
    EXPECT_EQ(first[1], integer::make(21));
    EXPECT_EQ(*context::value_cell(*context, 0), integer::make(10));
    stack::pop(1);
    // A word the frame does not hold cannot be added to a running frame.
    Cell stranger = bare_word("z", *context);
    // A running frame cannot grow, so setting a name it lacks raises not_defined, and the word
    // count stays 2.
    EXPECT_EQ(raised_by([&] { word::set(stranger, integer::make(1)); }), err::script::not_defined);
    EXPECT_EQ(context::word_count(*context), 2u);
    stack::pop(3);
}

// An unresolved word reads as no_value whatever its context, and set on a word with no context is
// not_defined. An unset value is an error only for word::get; get_value hands back the unset cell.
TEST_F(ContextTest, UnboundAndUnsetWordsRaiseTheirErrors)
{
    Cell unresolved = bare_word("nowhere", context::global());
    Cell unbound = bare_word("nothing");
    Cell unset_word = global_word("never-set");
    Rooted context(cell::make(type_ids::none));
    struct Case {
        char const* what;
        // std::function, because these lambdas capture the words by reference and so cannot become
        // plain function pointers.
        std::function<void()> action;
        ErrorId error;
    };
    Case const cases[] = {
        { "read unresolved", [&] { word::get_value(unresolved); }, err::script::no_value },
        { "read unbound", [&] { word::get_value(unbound); }, err::script::no_value },
        { "set unbound", [&] { word::set(unbound, integer::make(1)); }, err::script::not_defined },
        { "get unset", [&] { word::get(unset_word); }, err::script::no_value },
    };
    for (Case const& c : cases) EXPECT_EQ(raised_by(c.action), c.error) << c.what;
    EXPECT_EQ(cell::type_of(*word::get_value(unset_word)), type_ids::unset);
}

// collect_set_words adds each set-word whose name the context lacks, and answers whether it added
// any. A: matches a case-blind, b is not a set-word, and the two c: add one entry, at slot 1.
TEST_F(ContextTest, CollectSetWordsAddsOnlyNewSetWords)
{
    RootedNode context(context::make(2, {}, no_node, context::Kind::Object));
    context::add_word(*context, bare_word("a"));
    Rooted block(series_of({ typed(global_word("A"), type_ids::set_word), global_word("b"),
        typed(global_word("c"), type_ids::set_word), typed(global_word("c"), type_ids::set_word) }));
    EXPECT_TRUE(context::collect_set_words(*context, *block));
    EXPECT_EQ(context::word_count(*context), 2u);
    EXPECT_EQ(context::find_word(*context, sym("c"), false), 1);
    // On the second pass every set-word is already present, so the answer is false.
    EXPECT_FALSE(context::collect_set_words(*context, *block));
    Cell past = *block;
    // For a block cell, word1 is the index, and 9 is past the four values. collect_set_words
    // answers false and clamps the index to the tail, 4.
    past.word1 = 9;
    EXPECT_FALSE(context::collect_set_words(*context, past));
    EXPECT_EQ(past.word1, 4u);
    // The values buffer grew with the words: two entries, two value cells.
    EXPECT_EQ(node::buffer(context::cell_of(*context).word2)->length(), 2u);
}

// clone makes a new context with the same words and self flag, and rebinds its entries to the
// copy. It also points the given object value's word1 at the copy.
TEST_F(ContextTest, CloneCopiesTheWordsAndRebindsThem)
{
    RootedNode source(context::make(2, { .self = true }, no_node, context::Kind::Object));
    context::add_word(*source, bare_word("p"));
    context::add_word(*source, bare_word("q"));
    Rooted value(cell::make(type_ids::object, *source, 0, 0));
    NodeId const made = context::clone(*value, context::Kind::Object);
    RootedNode copy(made);
    EXPECT_NE(*copy, *source);
    EXPECT_EQ(value->word1, *copy);
    EXPECT_EQ(context::word_count(*copy), 2u);
    EXPECT_NE(context::cell_of(*copy).header & context::has_self, 0u);
    EXPECT_EQ(context::find_word(*copy, sym("Q"), true), 1);
    for (std::uint32_t i = 0; i < 2; ++i) EXPECT_EQ(context::word_at(*copy, i)->word1, *copy);
    // The copies are independent.
    context::add_word(*copy, bare_word("r"));
    EXPECT_EQ(context::word_count(*source), 2u);
    EXPECT_EQ(context::find_word(*source, sym("r"), true), -1);
}

// add_if_missing adds a name only when no case-blind match exists, so K is ignored and k keeps 1.
TEST_F(ContextTest, ValueHelpers)
{
    RootedNode context(context::make(2, {}, no_node, context::Kind::Plain));
    context::add_if_missing(*context, bare_word("k"), integer::make(1));
    context::add_if_missing(*context, bare_word("K"), integer::make(2));
    EXPECT_EQ(context::word_count(*context), 1u);
    EXPECT_EQ(*context::values_at(*context, 0), integer::make(1));
    // add_word on a name already present answers its existing slot, 0, and leaves the value at 1.
    EXPECT_EQ(*context::value_cell(*context, context::add_word(*context, bare_word("k"))), integer::make(1));
    std::uint32_t const fresh = context::add_word(*context, bare_word("fresh"));
    // A freshly added word's value is unset.
    EXPECT_EQ(cell::type_of(*context::value_cell(*context, fresh)), type_ids::unset);
    EXPECT_EQ(context::word_count(*context), 2u);

    Cell global = global_word("in-global");
    word::set(global, integer::make(9));
    // value_of_global finds the global value from a case-blind spelling. Given a stack-valued
    // function context instead of the global one, it still answers the global value.
    EXPECT_EQ(*context::value_of_global(sym("IN-GLOBAL"), context::global()), integer::make(9));
    RootedNode frame(context::make(1, { .on_stack = true }, no_node, context::Kind::Function));
    EXPECT_EQ(*context::value_of_global(sym("in-global"), *frame), integer::make(9));
    // get_or_add: an exact entry of the context, or the global word.
    EXPECT_EQ(context::get_or_add(*context, sym("k")).word1, *context);
    EXPECT_EQ(context::get_or_add(*context, sym("elsewhere")).word1, context::global());
}

// caller_word passes over the block frame on top and answers the word of the native frame below,
// with its slot. Once both frames are popped, it answers the runtime not-found word.
TEST_F(ContextTest, CallerWordCarriesItsSlot)
{
    Cell const called = global_word("some-function");
    stack::push_native_frame(called);
    stack::push_block_frame(word::make_global("<body>"));
    Cell const found = stack::caller_word();
    EXPECT_EQ(found.word2, called.word2);
    EXPECT_EQ(found.word3, called.word3);
    stack::pop_frame_empty();
    stack::pop_frame_empty();
    EXPECT_EQ(stack::caller_word().word2, words::word_of(words::Word::not_found).word2);
}

// Every runtime word is a global word whose slot matches an exact look-up of its symbol, and whose
// value is still unset. Distinct enumerators can share a spelling, as throw_event and throw_ do.
TEST_F(ContextTest, RuntimeWordsLiveInTheGlobalContext)
{
    EXPECT_EQ(symbol::spelling(words::symbol_of(words::Symbol::self)), "self");
    EXPECT_EQ(symbol::spelling(words::symbol_of(words::Symbol::no_trace)), "no-trace");
    EXPECT_EQ(symbol::spelling(words::symbol_of(words::Symbol::os_macos)), "macOS");
    struct Case {
        words::Word word;
        char const* spelling;
    };
    Case const cases[] = {
        { words::Word::os_windows, "Windows" },
        { words::Word::bar, "|" },
        { words::Word::case_, "case" },
        { words::Word::at, "at" },
        { words::Word::put_ed, "put-ed" },
        { words::Word::not_found, "<not-found>" },
        { words::Word::end, "end" },
        { words::Word::on_change_star, "on-change*" },
        { words::Word::throw_event, "throw" },
        { words::Word::throw_, "throw" },
        { words::Word::applied, "<applied>" },
    };
    // The collection before the checks shows that the runtime words are held across it.
    gc::collect();
    for (Case const& c : cases) {
        Cell const& word = words::word_of(c.word);
        EXPECT_EQ(symbol::spelling(word.word2), c.spelling);
        EXPECT_EQ(word.word1, context::global());
        EXPECT_EQ(context::find_word(context::global(), word.word2, false), static_cast<std::int32_t>(word.word3));
        EXPECT_EQ(cell::type_of(*word::get_value(word)), type_ids::unset) << c.spelling;
    }
    // Refinement words are kept unbound, with no_node in word1.
    Cell const& local = words::refinement_of(words::RefinementWord::local);
    EXPECT_EQ(cell::type_of(local), type_ids::refinement);
    EXPECT_EQ(local.word1, no_node);
    EXPECT_EQ(symbol::spelling(local.word2), "local");
    EXPECT_EQ(stack::state.body_symbol, words::word_of(words::Word::body).word2);
    EXPECT_EQ(symbol::spelling(stack::state.anonymous_symbol), "<anon>");
    EXPECT_EQ(symbol::spelling(datatype::registry.types[type_ids::block].word), "block!");
}

// These tests decide when collections run: the stress switch would collect in the middle of their set-up.
struct NamesRelocationTest : NamesTest {
    void SetUp() override
    {
        NamesTest::SetUp();
        // Switched off after the base SetUp, so these tests collect only where they call
        // gc::collect.
        gc::state.stress = false;
    }
};

// Node relocation moves every node of a stable, sparse frame: the symbol table, the global context, the
// runtime words and the words C++ code holds must all be rewritten.
TEST_F(NamesRelocationTest, NamesSurviveNodeRelocation)
{
    // The names are made afresh in a node frame of their own, which then empties.
    std::vector<NodeId> garbage;
    while (memory::state.node_current->free_head != no_node) garbage.push_back(node::alloc());
    // With the current frame full, the names rebuilt from here on are allocated in a fresh frame.
    symbol::init();
    context::init_global();
    datatype::make_type_words();
    words::init();
    Cell foo = global_word("moved-foo");
    word::set(foo, integer::make(5));
    Rooted held(foo);
    RootedNode object(context::make(2, { .self = true }, no_node, context::Kind::Object));
    context::add_word(*object, bare_word("field"));
    *context::values_at(*object, 0) = integer::make(6);
    SymbolId const upper = symbol::make("MOVED-FOO");
    // Freeing the filler leaves only the names and the rooted values live.
    for (NodeId node : garbage) node::free(node);
    NodeId const global_before = context::global();
    NodeId const symbols_before = symbol::state.block;

    std::uint32_t const relocations = gc::state.node_relocations;
    // history_depth + 3 collections run in a row. The assert then confirms that at least one node
    // relocation happened, so the checks below test a real move.
    for (std::uint32_t i = 0; i < gc::history_depth + 3; ++i) gc::collect();
    ASSERT_GT(gc::state.node_relocations, relocations);
    // Both the global context and the symbol table now sit at new node ids.
    EXPECT_NE(context::global(), global_before);
    EXPECT_NE(symbol::state.block, symbols_before);

    // The rooted word still reads 5, its word1 names the moved global context, and its symbol
    // still answers both spellings.
    EXPECT_EQ(*word::get_value(*held), integer::make(5));
    EXPECT_EQ(held->word1, context::global());
    EXPECT_EQ(symbol::make("moved-foo"), held->word2);
    // symbol::resolve maps the upper-case symbol made before the move to the word's own symbol.
    EXPECT_EQ(symbol::resolve(upper), held->word2);
    EXPECT_EQ(context::find_word(context::global(), upper, true), static_cast<std::int32_t>(held->word3));
    EXPECT_EQ(context::find_word(*object, symbol::make("FIELD"), true), 0);
    EXPECT_EQ(*context::values_at(*object, 0), integer::make(6));
    EXPECT_EQ(context::word_at(*object, 0)->word1, *object);
    // Runtime words held by C++ code were rewritten too. Each is bound to the new global context,
    // at a slot an exact look-up agrees with, and still forms as append.
    Cell const& append = words::word_of(words::Word::append);
    EXPECT_EQ(append.word1, context::global());
    EXPECT_EQ(context::find_word(context::global(), append.word2, false), static_cast<std::int32_t>(append.word3));
    EXPECT_EQ(formed(append).text, "append");
    // Growth after the move still works.
    for (int i = 0; i < 50; ++i) global_word(("after-move-" + std::to_string(i)).c_str());
    EXPECT_EQ(*word::get_value(global_word("MOVED-FOO")), integer::make(5));
}

}
