// What the migration steps share: field ids by XML name, the walk over the
// objects of one table as they stand when the walk starts, and the fields of
// an action part by their short names.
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

// Calls f with a handle to every object of a link list (stored order or
// sorted by order number); unset entries are skipped.
template <class F>
void brnForEachLink(const TBrnObjRef& owner, int field, eTypeOrder order, F&& f) {
    TBList list;
    owner.GetLinks(field, order, list);
    for (TBrennacObject* object : list)
        if (object && !object->IsEmpty())
            f(TBrnObjRef(object));
}

// The command and argument fields of an action part.
struct TActionPartFields {
    int command = brnField("ActionPartCommand");
    int i = brnField("ActionPartInt");
    int altInt = brnField("ActionPartAltInt");
    int altInt2 = brnField("ActionPartAltInt2");
    int link = brnField("ActionPartLink");
    int altLink = brnField("ActionPartAltLink");
};

// Calls f(part, command) for every action part, in table order.
template <class F>
void brnForEachActionPart(const TBrennac& database, const TActionPartFields& fields, F&& f) {
    brnForEachObject(database, eActionParts, [&](TBrnObjRef part) { f(part, part.GetInt(fields.command)); });
}

// Whether the object's schema places the field. A field that neither the
// loaded nor the current version has (some savegame fields start later in
// game data) is absent; the steps read it as unset without a log line.
inline bool brnHasField(const TBrnObjRef& object, int field) {
    const TBrennacObject* o = object.GetObjectPointer();
    return o && o->GetTypeGroup() && o->GetTypeGroup()->GetTypeDataPtr(field);
}

inline int brnIntOr(const TBrnObjRef& object, int field, int absent) {
    return brnHasField(object, field) ? object.GetInt(field) : absent;
}
