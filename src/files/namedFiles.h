// The files a game's data names: paths, sprites, sprite lists, path lists and
// the speech of texts, field by field of every object; and the links it holds
// that lead nowhere the field means.
#pragma once

#include <functional>

#include "base/wxfilename.h"
#include "data/brnobjref.h"
#include "data/schema/tabletypes.h"

class TBrennac;
class TTypeData;

// Calls `visit` for every field of the game object and of every object of
// every table.
void brnVisitFields(TBrennac& database, const std::function<void(TBrnObjRef& object, const TTypeData& field)>& visit);

// What a path field names, as its schema row says (ePathOpened for a field
// of a table whose rows do not say).
ePathNames brnPathFieldNames(int field);

// Calls `visit` for every file path the data names among the game's files
// (empty paths and fields that name a file outside them left out). When it
// returns true the path it may have changed is written back.
using TNamedFileVisitor = std::function<bool(wxFileName& path, const TBrnObjRef& object, int field)>;
void brnVisitNamedFiles(TBrennac& database, const TNamedFileVisitor& visit);

// A link of the data that cannot be followed as its field means it: to no
// object at all, or to an object of another table than the field's.
struct TLinkProblem {
    TBrnObjRef object;       // the object that holds the link
    int field = -1;          // its field
    int index = -1;          // the link's place in a link list; -1 for a single link
    TId target;              // the object the link names
    int expectedTable = -2;  // the table the field links to (-2: any table)
    bool missing = false;    // no object has that id (else it is of another table)
};

// Calls `visit` for every such link of the fields a game file holds (empty
// links and links to "any" object left out), table by table, in object and
// field order.
void brnVisitLinkProblems(TBrennac& database, const std::function<void(const TLinkProblem&)>& visit);
