// What the migration steps share: field ids by XML name and the walk over
// the objects of one table as they stand when the walk starts.
#pragma once

#include <cstring>

#include "data/brennac.h"
#include "data/brnobjref.h"
#include "data/xmlnames.h"

// The field id of a schema XML name; -1 for a name the registry lacks, which
// every object operation treats as a field the object does not have.
inline int brnField(const char* xmlName) { return TXMLNames::GetNrByUtf8Name(xmlName, std::strlen(xmlName)); }

// Calls f with a handle to every object of the table, in ascending object
// number. Objects created by f are not visited in this walk.
template <class F>
void brnForEachObject(const TBrennac& database, int tableId, F&& f) {
    TBList list;
    database.GetList(tableId, list, false);
    for (TBrennacObject* object : list)
        if (object)
            f(TBrnObjRef(object));
}
