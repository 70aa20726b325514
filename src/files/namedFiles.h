// The files a game's data names: paths, sprites, sprite lists, path lists and
// the speech of texts, field by field of every object.
#pragma once

#include <functional>

#include "base/wxfilename.h"
#include "data/brnobjref.h"

class TBrennac;
class TTypeData;

// Calls `visit` for every field of every object of every table.
void brnVisitFields(TBrennac& database, const std::function<void(TBrnObjRef& object, const TTypeData& field)>& visit);

// Calls `visit` for every file path the data names (empty paths left out).
// When it returns true the path it may have changed is written back.
using TNamedFileVisitor = std::function<bool(wxFileName& path, const TBrnObjRef& object, int field)>;
void brnVisitNamedFiles(TBrennac& database, const TNamedFileVisitor& visit);
