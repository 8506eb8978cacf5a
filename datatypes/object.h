// object!: a named set of fields, a context with a word list and a value table, a class id telling which
// objects share a layout, and an optional record of change handlers (datatypes/object_events.h). error!
// and port! use the same cell and reuse the copier, the serializer and the path step.
//
// Cell: header type 32 (34 error!, 48 port!); word 1 the node of the object's context (kind object, with
// self; its owner cell holds a copy of the object, so that code holding only the context finds it); word 2
// the class id; word 3 the node of the event record, or 0 when the object has neither on-change* nor
// on-deep-change*.
//
// Class ids: objects of one class have the same words in the same order, so compiled code reaches a field
// by its index once the class matches. Run-time ids count up from 1,000,001; start-up gives its own
// objects fixed ids below that range. A new object keeps its prototype's id only when it adds no word.
// Field marks: word-list entries carry 0x2000 once their field is set after the object was made.
#pragma once

#include <cstdint>

#include "datatypes/action_table.h"

namespace xol::object {

inline constexpr TypeId type_id = type_ids::object;
inline constexpr std::uint32_t class_counter_start = 1'000'000;

inline NodeId context_of(Cell const& object)
{
    return object.word1;
}
inline std::uint32_t class_of(Cell const& object)
{
    return object.word2;
}
inline NodeId events_of(Cell const& object)
{
    return object.word3;
}

struct ObjectState {
    std::uint32_t class_counter = class_counter_start;
};
extern ObjectState state;

// Resets the class counter. Start-up calls it once, after the contexts and the ownership table exist.
void init();

// The next run-time class id.
std::uint32_t class_id();

// ---- Fields. Addresses are valid until the next call that may allocate.

std::uint32_t word_count(Cell const& object);
Cell* value_at(Cell const& object, std::uint32_t slot);

// ---- Makers. Each may allocate.

// Fills `target` (which must not lie in a series buffer) with an empty object of that capacity, class 0.
void make_empty(Cell& target, std::uint32_t capacity);
// The maker of `construct`: set-words take the value after their run of set-words, never evaluated;
// unless `only`, the words true, yes, on, false, no, off and none stand for their values. Events are not
// attached. Answers the object.
Cell make_from_proto(Cell const& spec, Cell const& prototype, bool only);
// The copier behind make from a prototype and copy: `target` (not in a series buffer) gets a new context
// with the source's words and values, class, type and (unless `rebuild_events`) event record; series are
// copied deep with `deep`, or the values of `types`; functions are re-made for the new object.
void copy_into(Cell const& source, Cell& target, bool deep, Refinement types, bool rebuild_events);
// A function found in a copied object, re-made with its body bound to the new object: it always runs
// interpreted. A function without body raises script bad-func-def.
Cell clone_function(Cell const& function, NodeId object_context);
// The `set` native on an object: the fields in order take the block's values, the same-named fields of
// an object, or the value itself; with `some` none! values are skipped; an unset! value is refused
// (script need-value naming the field) unless `any`. Fires on-change* for every field but the handlers'.
void set_fields(Cell const& object, Cell const& value, SetOptions options);

// The field printer of form and mold (object!, error!, port!): answers the limit left.
// `level` is the fields' indentation (options.indent is not read); `indent` puts each field on its own line.
std::int32_t serialize(Cell const& object, Cell& buffer, MoldOptions const& options, std::int32_t limit, bool indent,
    std::int32_t level, bool mold);

// Actions.
Cell make(Cell const& prototype, Cell const& spec, TypeId type);
Cell reflect(Cell const& value, SymbolId field);
std::int32_t form(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit);
std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit);
Cell eval_path(PathStep const& step);
// The slot a path element (a word of any kind) names in the object, or -1: the element's own slot when it
// is bound to the object's context, else the field looked up case-blind. Allocates nothing.
std::int32_t path_slot(Cell const& object, Cell const& element);
// A path's set step on an object! (not an error! or port!) that has no change handlers, by a word element (not a
// get-word) that names a field: the field takes `value` and is marked changed. Answers false, with nothing done, when
// the step needs the path action (a missing field, change handlers, another element). Allocates nothing.
bool set_field_quietly(Cell const& object, Cell const& element, Cell const& value);
std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op);
Cell copy(Cell const& value, Refinement part, bool deep, Refinement types);

extern DatatypeRecord const record; // no parent

}
