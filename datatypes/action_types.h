// What the action slots take and answer: the C++ type of each kind of slot, and the records that carry an
// action's refinements.
//
// Argument conventions: a refinement with arguments arrives as the address of its first argument cell,
// nullptr when the refinement is not used; a refinement without arguments as a bool. Slots answer their
// result as a cell, which the action's entry stores in the call's result cell; the "frame" slots (the
// arithmetic and the index moves) read their arguments from the call frame and write the result there.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/operations.h"

namespace xol {

using SymbolId = std::uint32_t;
using Refinement = Cell const*; // the refinement's first argument cell; nullptr when it is not used

// One step of a path: `value/element`, reading or (with `new_value`) setting. A value held in its cell (a
// scalar!) cannot change where it is kept: its set step answers the whole changed value, and the evaluator
// stores that back into the value's holder.
struct PathStep {
    Cell const& value;
    Cell const& element;
    Cell const* new_value; // nullptr when reading
    Cell const* path; // the whole path, for error messages; nullptr when none
    Cell const* parent; // the value the current one was taken from
    Cell const* previous_element;
    std::int32_t position; // the element's position in the path; -1 when unknown
    bool case_sensitive;
    bool get; // a get-path: functions are not called
    bool last_element; // the final step
    bool signal_owner; // the container's owner hears of the change
};

struct RoundOptions {
    Refinement to;
    bool even, down, half_down, floor, ceiling, half_ceiling;
};

// What `mold` is asked for: /only (no outer brackets), /all (the construction syntax), /flat (no new lines
// or indentation), /part (`part` is the limit's refinement cell) and the nesting depth for indentation.
struct MoldOptions {
    bool only = false, all = false, flat = false;
    Refinement part = nullptr;
    std::int32_t indent = 0;

    // The options for a value nested `level` levels deep: its outer brackets are always written.
    MoldOptions nested(std::int32_t level) const { return { false, all, flat, part, level }; }
};

// The refinements of `set`: /any (unset! values too), /only (a block is one value), /some (none! skipped).
struct SetOptions {
    bool any = false, only = false, some = false;
};

struct FindOptions {
    Refinement part;
    bool only, case_sensitive, same, any;
    Refinement with, skip;
    bool last, reverse, tail, match;
};

struct SortOptions {
    bool case_sensitive;
    Refinement skip, compare, part;
    bool all, reverse, stable;
};

struct TrimOptions {
    bool head, tail, auto_, lines, all;
    Refinement with;
};

struct OpenOptions {
    bool new_, read, write, seek;
    Refinement allow;
};

struct ReadOptions {
    Refinement part, seek;
    bool binary, lines, info;
    Refinement as;
};

struct WriteOptions {
    bool binary, lines, info, append;
    Refinement part, seek, allow, as;
};

namespace action_types {

using Make = Cell (*)(Cell const& prototype, Cell const& spec, TypeId type); // make and to
using Random = Cell (*)(Cell const& value, bool seed, bool secure, bool only);
using Reflect = Cell (*)(Cell const& value, SymbolId field);
// Appends the text to the string! `buffer`; answers `limit` less the characters appended.
using Form = std::int32_t (*)(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit);
using Mold = std::int32_t (*)(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit);
using EvalPath = Cell (*)(PathStep const& step);
// 0 for equal (equality codes) or the order -1/0/1 (ordering codes); 1 for unequal; compare_incomparable.
using Compare = std::int32_t (*)(Cell const& value1, Cell const& value2, CompareOp);
using FromFrame = void (*)(); // reads the call frame, writes the result cell
using Predicate = bool (*)(Cell const& value);
using Unary = Cell (*)(Cell const& value);
using Round = Cell (*)(Cell const& value, RoundOptions const&);
// append and insert: `part` is a count (-1 for all), `dup` a count (1 without /dup); `append` true for append.
using Insert
    = Cell (*)(Cell const& series, Cell const& value, std::int32_t part, bool only, std::int32_t dup, bool append);
using Change = Cell (*)(Cell const& series, Cell const& value, std::int32_t part, bool only, std::int32_t dup);
using Copy = Cell (*)(Cell const& value, Refinement part, bool deep, Refinement types);
using Find = Cell (*)(Cell const& series, Cell const& value, FindOptions const&); // find and select
using Length = std::int32_t (*)(Cell const& value); // -1 answers none
using Move = Cell (*)(Cell const& origin, Cell const& target, Refinement part);
// pick and poke: `index` as the entry reads it (integer, char code, true 1, false 2, other types 0).
using Pick = Cell (*)(Cell const& series, std::int32_t index, Cell const& index_value);
using Poke = Cell (*)(Cell const& series, std::int32_t index, Cell const& index_value, Cell const& value);
using Put = Cell (*)(Cell const& series, Cell const& key, Cell const& value, bool case_sensitive);
using Remove = Cell (*)(Cell const& series, Refinement part, Refinement key);
using Reverse = Cell (*)(Cell const& series, Refinement part, Refinement skip);
using Sort = Cell (*)(Cell const& series, SortOptions const&);
using Binary = Cell (*)(Cell const& value1, Cell const& value2); // swap, rename
using Take = Cell (*)(Cell const& series, Refinement part, bool deep, bool last);
using Trim = Cell (*)(Cell const& series, TrimOptions const&);
using Modify = Cell (*)(Cell const& target, Cell const& field, Cell const& value, bool case_sensitive);
using Open = Cell (*)(Cell const& port, OpenOptions const&);
using Read = Cell (*)(Cell const& source, ReadOptions const&);
using Write = Cell (*)(Cell const& destination, Cell const& data, WriteOptions const&);
using Reserved = void (*)(); // the set-path slot: no type fills it

}

}
