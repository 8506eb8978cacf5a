// The shape sub-dialect: paths of moves, lines, arcs and curves, absolute as words and relative as
// lit-words. The terminal draws no paths, so the walk checks every command and ending a path never fails.

#include "runtime/cycles.h"
#include "view/terminal/draw_walk.h"

namespace xol::draw {

namespace {

bool walk_path(Walk&);

bool at_least(Walk& walk, std::uint32_t least)
{
    return walk.points(nullptr, UINT32_MAX) >= least ? true : walk.fail();
}

bool is_path_word(Cell const& name)
{
    for (Word each : { Word::move, Word::line, Word::hline, Word::vline, Word::arc, Word::curve, Word::curv,
             Word::qcurve, Word::qcurv, Word::close })
        if (is(name, each)) return true;
    return false;
}

// The arguments of a path command whose word the walk has passed.
bool path_command(Walk& walk, Cell const& name)
{
    if (is(name, Word::move) || is(name, Word::qcurv)) return walk.point() ? true : walk.fail();
    if (is(name, Word::line) || is(name, Word::curve)) return at_least(walk, 1);
    if (is(name, Word::curv) || is(name, Word::qcurve)) return at_least(walk, 2);
    if (is(name, Word::hline) || is(name, Word::vline)) return walk.number() ? true : walk.fail();
    if (is(name, Word::arc)) {
        if (!walk.point() || !walk.number() || !walk.number() || !walk.number()) return walk.fail();
        walk.keyword(Word::sweep);
        walk.keyword(Word::large);
        return true;
    }
    return true; // close
}

bool nested_path(Walk& outer, Cell const& path)
{
    NodeId const node = cycles::node_of(path);
    if (cycles::find(node)) return fail_with(err::script::draw_infinite, path, outer.delivery);
    cycles::push(node);
    Walk walk(path, outer.context, outer.delivery);
    bool const done = walk_path(walk);
    cycles::pop();
    return done;
}

bool walk_path(Walk& walk)
{
    while (!walk.at_end()) {
        Cell const value = walk.value();
        switch (cell::type_of(value)) {
        case type_ids::word:
        case type_ids::lit_word: {
            if (!is_path_word(value)) return walk.fail();
            walk.advance();
            if (!path_command(walk, value)) return false;
            break;
        }
        case type_ids::set_word:
            walk.name_position();
            break;
        case type_ids::block:
            walk.advance();
            if (!nested_path(walk, value)) return false;
            break;
        default:
            return walk.fail();
        }
    }
    return true;
}

}

bool shape(Walk& outer, Cell const& path)
{
    return nested_path(outer, path);
}

}
