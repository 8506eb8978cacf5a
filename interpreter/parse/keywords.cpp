// The parse engine's keywords: what each of them does when the loop meets it, and the commands they push.

#include <algorithm>

#include "datatypes/logic.h"
#include "datatypes/none.h"
#include "datatypes/registry.h"
#include "datatypes/series.h"
#include "interpreter/parse/engine.h"
#include "runtime/errors.h"
#include "runtime/type_families.h"

namespace xol::parse {

using words::Symbol;
using words::Word;

namespace {

// The command a repetition or search keyword pushes, with its counts; false for any other rule.
bool searching_command(Keyword named, Command& command, std::int32_t& minimum, std::int32_t& maximum)
{
    // Defaults are those of `any`: a Repeat with no lower bound and no upper bound (-1). Each case
    // below changes only what differs: `some` gives Repeat 1..-1, `opt` gives Repeat 0..1, and
    // while, to and thru keep 0 and -1 but change the command.
    command = Command::Repeat;
    minimum = 0;
    maximum = -1;
    switch (named) {
    case Keyword::Some:
        minimum = 1;
        return true;
    case Keyword::Opt:
        maximum = 1;
        return true;
    case Keyword::While:
        command = Command::While;
        return true;
    case Keyword::To:
        command = Command::To;
        return true;
    case Keyword::Thru:
        command = Command::Thru;
        return true;
    case Keyword::Any:
        return true;
    // The three outputs are written even when false is answered; callers read them only after a
    // true answer.
    default:
        return false;
    }
}

State keyword_copy_set(Engine& engine, Keyword named, Cell const& word)
{
    // The target word must follow copy or set, and a sub-rule must follow the target. At the
    // block's tail, rule_at answers unset!, so `copy` alone or `copy x` raises parse-end.
    Cell const target = engine.rule_at(engine.m_cursor + 1);
    if (cell::type_of(target) != type_ids::word || !engine.has_rule(engine.m_cursor + 2))
        fire_with(err::script::parse_end, word);
    // The cursor now rests on the target word, the command's last keyword cell, which is the
    // position the entry records.
    ++engine.m_cursor;
    Command const command = named == Keyword::Copy ? Command::Copy : Command::Set;
    // copy or set of a repetition or a search of a plain literal, done at once: what pushing the entries,
    // running the command on the literal and completing them would leave, the cursor on the literal.
    Command inner;
    std::int32_t minimum;
    std::int32_t maximum;
    // Fast path: a repetition or search keyword at cursor+1 followed by a plain literal at
    // cursor+2, as in copy x to ",".
    if (Cell literal; searching_command(keyword_of(engine.rule_at(engine.m_cursor + 1)), inner, minimum, maximum)
        && engine.plain_literal(engine.m_cursor + 2, literal)) {
        // No entry is pushed here, but the room the pushed path needs is checked all the same.
        // With 3332 entries, one more needs 9999 cells and passes, but two more need 10002 cells
        // and raise parse-stack.
        engine.check_rules_room(); // the entry of copy or set
        if ((engine.entry_count() + 2) * cells_per_entry > stack_cells)
            fire_error(err::script::parse_stack); // the search's
        // Built locally and never pushed: `finished` already names the inner command, and the
        // input index and remaining length are taken before the literal runs, where a pushed
        // entry's would stand.
        Entry const entry { command, inner, false, 0, -1, 1, engine.m_cursor, engine.index(), engine.remaining(),
            target };
        // Past the search keyword onto the literal, where the pushed path would leave the cursor.
        engine.m_cursor += 2;
        engine.run_literal(inner, minimum, maximum, literal);
        // On a failed match neither completion runs.
        if (engine.m_match) {
            if (command == Command::Copy)
                engine.complete_copy(entry);
            else
                engine.complete_set(entry);
        }
        // The entry this command would have finished under: the enclosing block entry, or a
        // command such as keep.
        Entry& under = engine.top();
        under.finished = command;
        // keep copy word rule keeps the word's value.
        if (command == Command::Copy && (under.command == Command::Keep || under.command == Command::KeepParen))
            under.cell = target;
        // AfterMatch lets the entry underneath, or the block, go on with m_match as run_literal
        // left it.
        return State::AfterMatch;
    }
    // Slow path: the entry holds the target word in `cell`, and the loop then runs the sub-rule
    // that follows.
    engine.push_command(command, 0, -1, target, false);
    return State::CommandRule;
}

State keyword_to_thru(Engine& engine, Keyword named, Cell const& word)
{
    if (!engine.has_rule(engine.m_cursor + 1)) fire_with(err::script::parse_end, word);
    // `to end` and `thru end` both move to end_index, which is the /part limit on the outermost
    // input, and always match. The cursor moves onto `end`.
    if (is_word(engine.rule_at(engine.m_cursor + 1), Symbol::end)) {
        ++engine.m_cursor;
        engine.set_index(engine.end_index());
        engine.m_match = true;
        engine.event(Word::match);
        return State::AfterMatch;
    }
    Command const command = named == Keyword::To ? Command::To : Command::Thru;
    // A plain literal is searched for at once. Any other sub-rule runs under a pushed To or Thru
    // entry.
    if (Cell literal; engine.plain_literal(engine.m_cursor + 1, literal))
        return engine.literal_command_now(command, 0, -1, literal);
    engine.push_command(command, 0, -1, none_value, false);
    return State::CommandRule;
}

State keyword_remove(Engine& engine, Cell const& word)
{
    if (!engine.has_rule(engine.m_cursor + 1)) fire_with(err::script::parse_end, word);
    Cell const next = engine.rule_at(engine.m_cursor + 1);
    // A path after remove raises parse-rule with the path itself as the argument.
    if (cell::type_of(next) == type_ids::path) fire_with(err::script::parse_rule, next);
    // position_word_value answers none! unless the rule names the current input series. In that
    // case the stretch between that series' index and the input index is removed without any
    // matching.
    Cell const position = engine.position_word_value(next);
    if (cell::type_of(position) != type_ids::none) {
        // remove position: the stretch between that position and the input's.
        ++engine.m_cursor;
        // The other index is clamped to the tail, and the stretch runs from the smaller index to
        // the larger, so the position may lie on either side. For example, with the position at 7
        // and the input at 3, the stretch runs from 3 to 7 and the index becomes 3.
        std::uint32_t const other = std::min(series::index_of(position), engine.total());
        std::uint32_t const from = std::min(other, engine.index());
        std::uint32_t const to = std::max(other, engine.index());
        engine.remove_stretch(from, to);
        engine.set_index(from);
        engine.m_match = true;
        return State::AfterMatch;
    }
    // Otherwise a Remove entry is pushed, and the loop runs the sub-rule.
    engine.push_command(Command::Remove, 0, -1, none_value, false);
    return State::CommandRule;
}

// break and reject end the nearest repetition after its current iteration, and leave the block they
// stand in.
State keyword_break(Engine& engine, bool matched)
{
    // matched is true for break and false for reject. The target is reset first, so it stays -1
    // when no repetition belongs to this run.
    engine.m_match = matched;
    engine.m_break_target = -1;
    // The search walks down from the top and stops at m_rules_head, so an enclosing run's entries
    // are never chosen; the nearest Repeat or While wins.
    for (std::size_t place = stacks.rules.size(); place-- > engine.m_rules_head;) {
        Command const command = stacks.rules[place].command;
        if (command == Command::Repeat || command == Command::While) {
            engine.m_break_target = static_cast<std::int64_t>(place);
            break;
        }
    }
    // The block is marked for leaving only when it is on top. A command on top is completed first,
    // at CheckCommand.
    if (!engine.top_is_command()) engine.m_pending_pop = true;
    // break steps the cursor past itself, never beyond the tail; reject leaves the cursor on
    // reject.
    if (matched && engine.m_cursor < static_cast<std::int32_t>(engine.rule_length())) ++engine.m_cursor;
    engine.event(Word::match);
    return State::CheckCommand;
}

// keep of a repetition or a search of a plain literal, the commonest keep, done at once (also with a copy in
// between, as in keep copy piece to ","): what pushing the entries, running the command on the literal and
// completing them would leave, the cursor on the literal. `named` is the keyword after keep (and pick). Answers
// false, having done nothing, for any other sub-rule.
bool keep_at_once(Engine& engine, Keyword named, bool pick)
{
    Command command;
    std::int32_t minimum;
    std::int32_t maximum;
    Cell literal;
    // keep copy word search literal: the target word sits at cursor+2, the search keyword at
    // cursor+3 and the literal at cursor+4.
    if (named == Keyword::Copy) {
        Cell const target = engine.rule_at(engine.m_cursor + 2);
        if (cell::type_of(target) != type_ids::word
            || !searching_command(keyword_of(engine.rule_at(engine.m_cursor + 3)), command, minimum, maximum)
            || !engine.plain_literal(engine.m_cursor + 4, literal))
            return false;
        // The pushed path would hold three entries (keep, copy and the search), so room for one,
        // two and three more is checked.
        engine.check_rules_room(); // keep's entry
        if ((engine.entry_count() + 2) * cells_per_entry > stack_cells) fire_error(err::script::parse_stack); // copy's
        if ((engine.entry_count() + 3) * cells_per_entry > stack_cells)
            fire_error(err::script::parse_stack); // the search's
        // The keep entry records Copy as finished and holds the copy target, as keyword_copy_set
        // leaves them for a pushed keep.
        Entry keep { Command::Keep, Command::Copy, pick, 0, -1, 1, engine.m_cursor, engine.index(), engine.remaining(),
            target };
        Entry const copy { Command::Copy, command, false, 0, -1, 1, engine.m_cursor + 2, engine.index(),
            engine.remaining(), target };
        engine.m_cursor += 4;
        engine.run_literal(command, minimum, maximum, literal);
        // complete_copy runs only on a match, but complete_keep is called either way.
        if (engine.m_match) engine.complete_copy(copy);
        engine.complete_keep(keep);
        // The entry below keep records that keep finished under it.
        engine.top().finished = Command::Keep;
        return true;
    }
    // Plain form, as in keep to ",": the search keyword sits at cursor+1 and the literal at
    // cursor+2, and keep's cell is none!.
    if (!searching_command(named, command, minimum, maximum) || !engine.plain_literal(engine.m_cursor + 2, literal))
        return false;
    engine.check_rules_room(); // keep's entry
    if ((engine.entry_count() + 2) * cells_per_entry > stack_cells)
        fire_error(err::script::parse_stack); // the command's
    Entry const keep { Command::Keep, command, pick, 0, -1, 1, engine.m_cursor, engine.index(), engine.remaining(),
        none_value };
    engine.m_cursor += 2;
    engine.run_literal(command, minimum, maximum, literal);
    engine.complete_keep(keep);
    engine.top().finished = Command::Keep;
    return true;
}

State keyword_keep(Engine& engine, Cell const& word)
{
    // keep is allowed only while a collect of this run is open; every run starts with the depth at
    // 0.
    if (engine.m_collect_depth == 0) fire_with(err::script::parse_keep, words::word_of(Word::keep));
    if (!engine.has_rule(engine.m_cursor + 1)) fire_with(err::script::parse_end, word);
    bool pick = false;
    Cell next = engine.rule_at(engine.m_cursor + 1);
    // pick is no keyword: a keyword there (keep some ...) needs no spelling test.
    Keyword named = keyword_of(next);
    // After `pick`, the cursor moves onto it and the sub-rule is taken from the next cell. Nothing
    // after pick raises parse-end.
    if (named == Keyword::None && is_word(next, Symbol::pick)) {
        if (!engine.has_rule(engine.m_cursor + 2)) fire_with(err::script::parse_end, word);
        ++engine.m_cursor;
        pick = true;
        next = engine.rule_at(engine.m_cursor + 1);
        named = keyword_of(next);
    }
    // A paren after keep takes a KeepParen entry and never the fast path.
    bool const of_paren = cell::type_of(next) == type_ids::paren;
    if (!of_paren && keep_at_once(engine, named, pick)) return State::AfterMatch;
    engine.push_command(of_paren ? Command::KeepParen : Command::Keep, 0, -1, none_value, pick);
    return State::CommandRule;
}

State keyword_into(Engine& engine, Cell const& word)
{
    // into needs an input whose elements are cells. Any other input raises parse-block with the
    // input.
    if (engine.m_kind != InputKind::Cells) fire_with(err::script::parse_block, *engine.m_input);
    Cell const next = engine.rule_at(engine.m_cursor + 1);
    // The rule may be a block or a word whose value is a block. Anything else, including unset!
    // past the tail, raises parse-end.
    Cell const rules = cell::type_of(next) == type_ids::word ? value_of(next) : next;
    if (cell::type_of(rules) != type_ids::block) fire_with(err::script::parse_end, word);
    if (!engine.at_end()) {
        Cell const value = engine.element_at(engine.index());
        TypeId const type = cell::type_of(value);
        // Only a series element is entered, and never a vector! or an image!.
        if (type_ids::is_series(type) && type != type_ids::vector && type != type_ids::image) {
            // Entering pushes one input cell, and at most stack_cells may lie above the run's
            // share.
            if (stacks.inputs.size() - engine.m_inputs_head + 1 > stack_cells) fire_error(err::script::parse_stack);
            // The outer input's cell is brought up to the current index before the element is
            // pushed above it, so that cell keeps the outer position.
            stacks.inputs.back().word1 = engine.index();
            stacks.inputs.push_back(value);
            *engine.m_input = value;
            // The kind of matching follows the entered series, and its own index is then clamped
            // to its tail.
            engine.m_kind = kind_of(type);
            engine.clamp_index();
            engine.push_command(Command::Into, 0, -1, none_value, false);
            return State::CommandRule;
        }
    }
    // Nothing to enter: the rule block after into is passed over.
    engine.m_match = false;
    ++engine.m_cursor;
    engine.event(Word::match);
    return State::AfterMatch;
}

State keyword_collect(Engine& engine, Cell const& word)
{
    if (!engine.has_rule(engine.m_cursor + 1)) fire_with(err::script::parse_end, word);
    Cell const next = engine.rule_at(engine.m_cursor + 1);
    // set, into and after each need a target word two cells on, after the option word; plain
    // collect takes none.
    CollectKind kind = CollectKind::Block;
    if (is_word(next, Symbol::set))
        kind = CollectKind::Set;
    else if (is_word(next, Symbol::into))
        kind = CollectKind::Into;
    else if (is_word(next, Symbol::after))
        kind = CollectKind::After;
    // Kept rooted while the target is checked and the collect opened.
    Rooted target_word(none_value);
    if (kind != CollectKind::Block) {
        *target_word = engine.rule_at(engine.m_cursor + 2);
        if (cell::type_of(*target_word) != type_ids::word) fire_with(err::script::parse_end, word);
        engine.m_cursor += 2;
    }
    // After any target, a sub-rule must still follow.
    if (!engine.has_rule(engine.m_cursor + 1)) fire_with(err::script::parse_end, word);
    std::int32_t target_index = -1; // shown to the callback
    // into and after write straight into the word's series. Its index reaches the callback through
    // the entry's maximum, which is -1 otherwise.
    if (kind == CollectKind::Into || kind == CollectKind::After) {
        Rooted target(value_of(*target_word));
        engine.check_target(*target);
        target_index = static_cast<std::int32_t>(series::index_of(*target));
        engine.open_collect(kind, *target_word, *target);
    } else {
        engine.open_collect(kind, *target_word, none_value);
    }
    // The depth rises before the entry is pushed, so a keep in the sub-rule is allowed.
    ++engine.m_collect_depth;
    engine.push_command(Command::Collect, 0, target_index, none_value, false);
    return State::CommandRule;
}

State keyword_insert(Engine& engine, Cell const& word)
{
    // The layout is insert, an optional only, an optional position word naming the current input,
    // then the value.
    std::int32_t next = engine.m_cursor + 1;
    if (!engine.has_rule(next)) fire_with(err::script::parse_end, word);
    bool only = false;
    if (is_word(engine.rule_at(next), Symbol::only)) {
        only = true;
        if (!engine.has_rule(++next)) fire_with(err::script::parse_end, word);
    }
    // The insertion point is the input index, unless a position word gives another.
    std::uint32_t place = engine.index();
    Cell const position = engine.position_word_value(engine.rule_at(next));
    if (cell::type_of(position) != type_ids::none) {
        place = series::index_of(position);
        // After a position word the value must still follow, or parse-rule is raised.
        if (!engine.has_rule(++next)) fire_with(err::script::parse_rule, word);
    }
    // The cursor moves onto the value cell, so NextElement moves past it.
    engine.m_cursor = next;
    std::uint32_t const before = engine.index();
    Rooted value(engine.edit_value(engine.rule_at(next)));
    Rooted at(engine.input_at(place));
    // place is read back from the cell input_at made.
    place = series::index_of(*at);
    TypeId const type = cell::type_of(*at);
    // The type's registered insert action does the work. An unregistered type, or one with no
    // insert, raises not-done.
    auto const insert = datatype::is_registered(type) ? datatype::actions(type).insert : nullptr;
    if (!insert) fire_error(err::internal::not_done);
    Cell const after = insert(*at, *value, -1, only, 1, false);
    // The count put in: inserting two units at 2 answers index 4, giving 2. An answer at or before
    // place counts 0.
    std::uint32_t const inserted = series::index_of(after) > place ? series::index_of(after) - place : 0;
    engine.charge(inserted);
    // An insertion at or before the input position moves the input on by the count, so it stays on
    // the same unit. For example, with the input at 5, two units inserted at 3 move it to 7. An
    // insertion after the input position leaves the index alone.
    if (place <= before) engine.set_index(std::uint64_t { before } + inserted);
    engine.clamp_index();
    // insert leaves m_match as it was; the loop just fetches the next rule.
    return State::NextElement;
}

State keyword_change(Engine& engine, Cell const& word)
{
    std::int32_t next = engine.m_cursor + 1;
    // Here, and for every missing cell below, change raises parse-rule rather than parse-end.
    if (!engine.has_rule(next)) fire_with(err::script::parse_rule, word);
    bool only = false;
    if (is_word(engine.rule_at(next), Symbol::only)) {
        only = true;
        if (!engine.has_rule(++next)) fire_with(err::script::parse_rule, word);
    }
    Cell const position = engine.position_word_value(engine.rule_at(next));
    // With no position word, a Change or ChangeOnly entry is pushed, and its sub-rule picks the
    // stretch.
    if (cell::type_of(position) == type_ids::none) {
        engine.m_cursor = next - 1; // on the command's last keyword: change, or only
        engine.push_command(only ? Command::ChangeOnly : Command::Change, 0, -1, none_value, false);
        return State::CommandRule;
    }
    // change position value: the stretch between that position and the input's.
    if (!engine.has_rule(next + 1)) fire_with(err::script::parse_rule, word);
    engine.m_cursor = next + 1;
    std::uint32_t const other = series::index_of(position);
    Rooted value(engine.edit_value(engine.rule_at(engine.m_cursor)));
    std::uint32_t const here = engine.index();
    // Both ends are clamped to the tail. For example, with the position at 8, the input at 3 and a
    // total of 6, the range runs from 3 to 6, so 3 units are replaced.
    std::uint32_t const from = std::min({ other, here, engine.total() });
    std::uint32_t const to = std::min(std::max(other, here), engine.total());
    Rooted at(engine.input_at(from));
    TypeId const type = cell::type_of(*at);
    auto const change = datatype::is_registered(type) ? datatype::actions(type).change : nullptr;
    if (!change) fire_error(err::internal::not_done);
    // The budget is charged for growth only; a change that shrinks the input charges nothing.
    std::uint32_t const before = engine.total();
    change(*at, *value, static_cast<std::int32_t>(to - from), only, 1);
    engine.charge(engine.total() > before ? engine.total() - before : 0);
    // The index goes to the start of the changed stretch, clamped to the new tail.
    engine.set_index(from);
    engine.m_match = true;
    return State::AfterMatch;
}

State keyword_case(Engine& engine, Cell const& word)
{
    // case word rule: a true value in the word chooses strict comparison and anything else plain
    // equality. A sub-rule must follow.
    Cell const flag_word = engine.rule_at(engine.m_cursor + 1);
    if (cell::type_of(flag_word) != type_ids::word || !engine.has_rule(engine.m_cursor + 2))
        fire_with(err::script::parse_end, word);
    bool const exact = logic::true_q(value_of(flag_word));
    ++engine.m_cursor;
    // The entry's maximum records the mode in force before case; the new mode holds from here on.
    engine.push_command(Command::Case, 0, static_cast<std::int32_t>(engine.m_mode), none_value, false);
    engine.m_mode = exact ? CompareOp::StrictEqual : CompareOp::Equal;
    return State::CommandRule;
}

}

State Engine::keyword(Keyword named, Cell const& given)
{
    // A local copy of the word; every error below is raised with this copy.
    Cell const word = given;
    switch (named) {
    // A cell that is no keyword falls through to the final return.
    case Keyword::None:
        break;
    case Keyword::Bar:
        // Reached after an alternative that matched: the block is done.
        m_cursor = static_cast<std::int32_t>(rule_length());
        return State::NextElement;
    case Keyword::Skip:
        // skip fails at end_index without moving the input; otherwise it passes one element.
        m_match = !at_end();
        if (m_match) set_index(index() + 1);
        event(Word::match);
        return State::AfterMatch;
    case Keyword::Any:
    case Keyword::Some:
    case Keyword::Opt:
    case Keyword::While: {
        // any, some, opt and while need a sub-rule. A plain literal runs at once, and any other
        // sub-rule runs under a pushed Repeat or While entry.
        if (!has_rule(m_cursor + 1)) fire_with(err::script::parse_end, word);
        Command const command = named == Keyword::While ? Command::While : Command::Repeat;
        std::int32_t const minimum = named == Keyword::Some ? 1 : 0;
        std::int32_t const maximum = named == Keyword::Opt ? 1 : -1;
        if (Cell literal; plain_literal(m_cursor + 1, literal))
            return literal_command_now(command, minimum, maximum, literal);
        push_command(command, minimum, maximum, none_value, false);
        return State::CommandRule;
    }
    case Keyword::Copy:
    case Keyword::Set:
        return keyword_copy_set(*this, named, word);
    case Keyword::To:
    case Keyword::Thru:
        return keyword_to_thru(*this, named, word);
    case Keyword::Remove:
        return keyword_remove(*this, word);
    case Keyword::Break:
        return keyword_break(*this, true);
    case Keyword::Reject:
        return keyword_break(*this, false);
    case Keyword::Fail:
        // The rest of the alternative is not tried, nor are the block's other alternatives.
        m_match = false;
        // As with break and reject, a command on top is completed first, here with m_match false.
        if (!top_is_command()) m_pending_pop = true;
        event(Word::match);
        return State::CheckCommand;
    case Keyword::Keep:
        return keyword_keep(*this, word);
    case Keyword::Ahead:
    case Keyword::Not:
        // ahead and not need a sub-rule and always push their entry.
        if (!has_rule(m_cursor + 1)) fire_with(err::script::parse_end, word);
        push_command(named == Keyword::Ahead ? Command::Ahead : Command::Not, 0, -1, none_value, false);
        return State::CommandRule;
    case Keyword::Into:
        return keyword_into(*this, word);
    case Keyword::Collect:
        return keyword_collect(*this, word);
    case Keyword::Insert:
        return keyword_insert(*this, word);
    case Keyword::Change:
        return keyword_change(*this, word);
    case Keyword::End:
        // end matches only at end_index, so under /part it matches at the limit.
        m_match = at_end();
        event(Word::match);
        return State::AfterMatch;
    case Keyword::If:
        // if needs a paren next. The truth of the paren's value becomes the match, and the input
        // does not move.
        if (cell::type_of(rule_at(m_cursor + 1)) != type_ids::paren) fire_with(err::script::parse_end, word);
        ++m_cursor;
        evaluate_paren(rule_at(m_cursor));
        m_match = logic::true_q(*m_paren_value);
        event(Word::match);
        return State::AfterMatch;
    case Keyword::Quote:
        // quote matches the next cell with match_value instead of taking it as a rule, and leaves
        // the cursor on that cell.
        if (!has_rule(m_cursor + 1)) fire_with(err::script::parse_end, word);
        ++m_cursor;
        return match_value(rule_at(m_cursor));
    case Keyword::Case:
        return keyword_case(*this, word);
    case Keyword::NoneWord:
        // The word none always matches and leaves the input where it is.
        m_match = true;
        event(Word::match);
        return State::AfterMatch;
    }
    // Reached only for Keyword::None, which changes nothing before AfterMatch.
    return State::AfterMatch;
}

}
