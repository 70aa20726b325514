// Objects made and dropped by a running game: copies of whole subtrees,
// new children of a field, and removal of temporary objects with their
// descendants. Everything made here is marked temporary.
#pragma once

#include "data/brnobjref.h"

class TBrennac;

// Copies source with all its descendants under parent/parentField (the
// source's own parent or field for an empty parent or -1) and names the
// copy; links among the copies point to the copies. With a before object
// the copy is placed directly in front of it. The copy, or the empty handle.
TBrnObjRef DuplicateBrnObjectGame(TBrennac& game, const TBrnObjRef& source, const TCharHolder& name,
                                  const TBrnObjRef& parent, int parentField, const TBrnObjRef& before);
// A new object in the table of the field's links under parent, named and
// placed in front of before when given. The empty handle for a table that
// is not valid.
TBrnObjRef CreateBrnObjectGame(TBrennac& game, int table, const TBrnObjRef& parent, int field, const TCharHolder& name,
                               const TBrnObjRef& before);
// Moves object up until it stands directly in front of before (same parent
// list), then tells the parent that its field changed.
void PlaceBrnObjectBefore(TBrnObjRef& object, const TBrnObjRef& before);
// Removes the object and, first, all its descendants, depth first, with
// notification.
void DeleteBrnObjectGame(const TBrnObjRef& object);
