// find-flag?: whether a face's flags facet (one word, or a block of words) holds a flag word. The engine asks
// it of every window it shows and of every face it drags, so it reads the cells in place and allocates nothing.

#include "view/face_flags.h"

#include "datatypes/block.h"
#include "datatypes/logic.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "interpreter/natives/natives.h"
#include "interpreter/routines.h"
#include "runtime/stack.h"

namespace xol::view {

namespace {

// Flags are written as words, or quoted in a block built by hand; spellings match whatever their case.
bool is_flag(Cell const& value, SymbolId flag)
{
    TypeId const type = cell::type_of(value);
    if (type != type_ids::word && type != type_ids::lit_word) return false;
    return symbol::resolve(word::symbol_of(value)) == flag;
}

void find_flag_q()
{
    Cell const facet = *natives::argument(0);
    SymbolId const flag = symbol::resolve(word::symbol_of(*natives::argument(1)));
    bool found = false;
    if (cell::type_of(facet) == type_ids::block) {
        Cell const* const end = block::rs_tail(facet);
        for (Cell const* each = block::rs_head(facet); each < end && !found; ++each) found = is_flag(*each, flag);
    } else {
        found = is_flag(facet, flag);
    }
    stack::set_last(logic::make(found));
}

}

void install_face_flag_routines()
{
    routines::install("find-flag?", find_flag_q);
}

}
