// routine!: functions whose bodies are built-in code of the library (system routines, type predicates,
// codecs). A routine's record holds the index of its entry in the routines table; the entry reads its
// arguments from the call frame and writes its result into the base cell, as a native does.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/cell.h"
#include "runtime/memory.h"

namespace xol {
using SymbolId = std::uint32_t;
}

namespace xol::routines {

using Entry = void (*)();

inline constexpr std::int32_t table_size = 256;

struct RoutinesState {
    Entry entries[table_size] {};
    // Per entry, the datatype it tests when it is a datatype's predicate (pair? tests pair!), else -1.
    std::int16_t tested_types[table_size] {};
};

extern RoutinesState state;

// Where a typeset word was last found in the global context: its slot and the symbol the word list holds
// there, checked before each use, so the name is looked up only the first time; and its value cell, good
// while no buffer has moved.
struct GlobalSlot {
    bool known = false;
    std::uint32_t slot = 0;
    SymbolId symbol = 0;
    Cell const* cell = nullptr;
    std::uint64_t moves = 0; // memory::state.moves when `cell` was found (never 0)
};

// A routine of the library: its name, its entry and the datatype id of its declared result (-1 for none);
// a typeset's predicate also where its typeset word was found. Start-up makes each routine! from the spec
// the library's descriptions give under that name.
struct Row {
    char const* name;
    Entry entry;
    std::int32_t result_type;
    GlobalSlot* typeset_word = nullptr;
};

// The row of the name, its index being the routine's entry index (-1 when there is none), trying the row
// at `likely` first: start-up meets the rows in the table's order.
std::int32_t find(std::string_view name, std::int32_t likely);
std::int32_t result_type(std::int32_t index);
// Gives the row of the name its entry: for the routines of the layers above the interpreter (the console's
// line editor), whose rows name no entry of their own. Their launch installs them before any call.
void install(std::string_view name, Entry entry);
// Fills the table's entries from the rows. Start-up calls it once, before the descriptions are read.
void register_routines();

// The routine's entry index, -1 when it has none.
std::int32_t entry_index(Cell const& routine);
// The datatype the routine tests when it is a datatype's predicate (its answer is whether its argument is of
// that type, and nothing else happens), else -1.
std::int32_t tested_type(Cell const& routine);
std::int32_t tested_type_at(std::int32_t index); // the same, of an entry index (or -1)
// The typeset the routine tests when it is a typeset's predicate (number? tests what number! holds now),
// read without a look-up: false when it is not one, its word was not found yet or holds no typeset, which
// its call then finds out. Never allocates or raises.
bool tested_typeset(Cell const& routine, Cell& typeset);
// Where the word is kept whose typeset a typeset predicate tests, of an entry index; nullptr when the entry
// is not one.
GlobalSlot* tested_typeset_word_at(std::int32_t index);

// The value cell of a global word found before, or nullptr when it was not found yet or its slot has
// changed hands: the cell found last while no buffer has moved, else the slot looked up again.
Cell const* find_global(GlobalSlot& found);
inline Cell const* found_global(GlobalSlot& found)
{
    if (found.moves == memory::state.moves) return found.cell;
    return find_global(found);
}

// Runs the routine whose arguments were fetched into the current frame. A routine without an entry raises
// internal not-done. May allocate.
void call(Cell const& routine);

}
