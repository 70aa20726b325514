// The script classes of the game database: one class per table with a
// property per field, the collection and list classes of tables 0 to 43,
// and the enum BrnField naming every field.

#include "zorbel/runtime/ZorbelSchemaClasses.h"

#include <cstring>
#include <string>
#include <utility>

#include "data/brennac.h"
#include "data/schema/linktargets.h"
#include "data/table.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

namespace {

// Erases the type of a function so that natives of different signatures fit one void* field. The
// cast compiles for free functions and static members, not for pointers to non-static members.
// With the type gone, the script types declared beside a native must match its real parameters.
template <class F>
void* N(F f) {
    return reinterpret_cast<void*>(f);
}

// The natives of the collection classes take their table id last: one
// small function per table binds it.
template <int T>
int32_t CollLen() {
    return BrnObj::Len(T);
}
template <int T>
BrnObj* CollIndexInt(int32_t i) {
    return BrnObj::IndexInt(i, T);
}
template <int T>
BrnObj* CollIndexString(const zb_string& n) {
    return BrnObj::IndexString(n, T);
}
template <int T>
void* CollEnumerator() {
    return BrnObj::GetEnumerator(T);
}

struct CollectionNatives {
    void* len;
    void* indexInt;
    void* indexString;
    void* enumerator;
};
// Expands the index pack into one row per table, so row 5 holds the four functions with table 5
// compiled in. The array is a static local: it is built on the first call and the returned pointer
// stays valid afterwards.
template <size_t... I>
const CollectionNatives* MakeCollectionNatives(std::index_sequence<I...>) {
    static const CollectionNatives n[] = {
        {N(&CollLen<I>), N(&CollIndexInt<I>), N(&CollIndexString<I>), N(&CollEnumerator<I>)}...};
    return n;
}
// The result is indexed by table id, from 0 to kZbSchemaTables - 1. The game table (-1) has no
// row.
const CollectionNatives* Collections() { return MakeCollectionNatives(std::make_index_sequence<kZbSchemaTables>()); }

struct KindBinding {
    const char* type;  // null: no property
    void* getter;
    void* setter;
};

// Accessors by value kind.
KindBinding Binding(int kind) {
    switch (kind) {
    case 0: return {"bool", N(&BrnObj::GetBool), N(&BrnObj::SetBool)};
    case 1: return {"int", N(&BrnObj::GetInt), N(&BrnObj::SetInt)};
    case 2: return {"string", N(&BrnObj::GetString), N(&BrnObj::SetString)};
    case 3: return {"path", N(&BrnObj::GetPath), N(&BrnObj::SetPath)};
    case 4: return {"float", N(&BrnObj::GetFloat), N(&BrnObj::SetFloat)};
    case 6: return {"rect[]", N(&BrnObj::GetRects), N(&BrnObj::SetRects)};
    case 7: return {"sprite[]", N(&BrnObj::GetSprites), N(&BrnObj::SetSprites)};
    case 8: return {"point[]", N(&BrnObj::GetPoints), N(&BrnObj::SetPoints)};
    case 9: return {"string[]", N(&BrnObj::GetStrings), N(&BrnObj::SetStrings)};
    case 10: return {"int[]", N(&BrnObj::GetInts), N(&BrnObj::SetInts)};
    case 11: return {"string[]", N(&BrnObj::GetStrings), N(&BrnObj::SetStrings)};
    case 12: return {"float[]", N(&BrnObj::GetFloats), N(&BrnObj::SetFloats)};
    case 13: return {"point", N(&BrnObj::_GetPoint), N(&BrnObj::SetPoint)};
    case 14: return {"rect", N(&BrnObj::_GetRect), N(&BrnObj::SetRect)};
    case 15: return {"sprite", N(&BrnObj::GetSprite), N(&BrnObj::SetSprite)};
    // Kinds 16 and 17 return a non-null type so that the field is not skipped. The text itself is
    // not used: ZbRegisterSchemaClasses works out the class from the field's link target.
    case 16: return {"", N(&BrnObj::GetLink), N(&BrnObj::SetLink)};
    case 17: return {"", N(&BrnLinks::GetLinks), N(&BrnLinks::SetLinks)};
    case 18: return {"text[]", N(&BrnObj::GetTexts), N(&BrnObj::SetTexts)};
    case 20: return {"bool[]", N(&BrnObj::GetBools), N(&BrnObj::SetBools)};
    // A kind without a case, such as 5 or 19, gets no property, yet its field still appears in
    // BrnField and in the kind table.
    default: return {nullptr, nullptr, nullptr};
    }
}

// Number of leading characters cut from a field's XML name to form its property name. Tables
// without a fixed value use the length of their table name minus 2, so a name of 12 characters
// gives 10. A missing table or a name of at most 2 characters falls back to the length of the
// singular name.
int PrefixLength(TBrennac& game, int table, const std::string& singular) {
    switch (table) {
    case -1: return 4;
    case 24: return 4;
    case 25: return 6;
    case 26: return 9;
    case 27: return 15;
    case 31: return 14;
    case 37: return 8;
    default: {
        TTable* t = nullptr;
        if (game.GetTable(table, &t) && t) {
            // Converted to int before the subtraction, so a very short name gives a negative
            // number that the test rejects, not a huge unsigned one.
            const int n = static_cast<int>(t->GetTableName().length()) - 2;
            if (n > 0)
                return n;
        }
        return static_cast<int>(singular.size());
    }
    }
}

ClassDef* ClassNamed(short name) {
    ClassDef* c = nullptr;
    bpInternalClasses().get(name, &c);
    return c;
}

// Creates a class with an empty constructor set and registers it at once. It does not look for a
// class already registered under the name, so a caller that must keep one asks ClassNamed first.
ClassDef* NewClass(const std::string& name) {
    auto* c = new ClassDef();
    c->name = TypeLookup(name);
    c->constructors = new OverloadNode(true);
    bpInternalClasses().put(c->name, c);
    return c;
}

}  // namespace

// The list must already have its name and its constructor node, as NewClass leaves it. The same
// BrnLinks natives serve each list class; only the declared item type differs, which is how the
// script compiler tells one list from another.
void ZbAddListClass(ClassDef* list, const bpType& item) {
    const bpType self(list->name, false);
    list->supers.push_back(bpType(pnObject, false));
    auto* ctor =
        ZbNativeFunction("Init", N(&BrnLinks::Constructor), self, {{"objects", bpType(bpArray, item)}}, list, nullptr);
    ctor->functionKind = fkConstructor;
    // The constructor goes into the overload node, not among the methods.
    list->constructors->overloads.push_back(ctor);
    list->methods.push_back(ZbNativeFunction("Add", N(&BrnLinks::Add), type_nil, {{"o", item}}, list, &self));
    list->methods.push_back(ZbNativeFunction("Remove", N(&BrnLinks::Remove), type_nil, {{"o", item}}, list, &self));
    list->methods.push_back(ZbNativeFunction("Index", N(&BrnLinks::IndexInt), item, {{"i", type_int}}, list, &self));
    list->methods.push_back(
        ZbNativeFunction("Index", N(&BrnLinks::IndexString), item, {{"name", type_string}}, list, &self));
    list->methods.push_back(ZbNativeFunction("Len", N(&BrnLinks::Len), type_int, {}, list, &self));
    list->methods.push_back(ZbNativeFunction("ToArray", N(&BrnLinks::ToArray), bpType(bpArray, item), {}, list, &self));
    bpType enumerator(pnEnumerator, false);
    enumerator.templateArgs.push_back(item);
    list->methods.push_back(
        ZbNativeFunction("GetEnumerator", N(&BrnLinks::GetEnumerator), enumerator, {}, list, &self));
}

// Walks the tables from -1 up, building the classes of one table per turn. Property types are
// given by name id, so a link field may name the class of a table whose turn comes later.
void ZbRegisterSchemaClasses(TBrennac& game) {
    auto* field = new EnumDef(TypeLookup("BrnField"));
    const CollectionNatives* collections = Collections();
    for (int table = -1; table < kZbSchemaTables; ++table) {
        const std::string singular = game.GetTableNameSingular(table, false);
        // A table without a singular name is left out entirely: no classes, no enum values, no
        // recorded kinds.
        if (singular.empty())
            continue;
        // 1. A class the native catalogue declared keeps its members.
        const short name = TypeLookup(singular);
        ClassDef* c = ClassNamed(name);
        if (!c)
            c = NewClass(singular);
        if (!c->constructors)
            c->constructors = new OverloadNode(true);
        c->tableId = table;
        c->supers.push_back(bpType(TypeLookup("BrnObj"), false));
        const bpType self(name, false);
        // 2.
        const size_t prefix = static_cast<size_t>(PrefixLength(game, table, singular));
        // 3.
        int xmlId = 0;
        TTypeGroup* schema = table == -1 ? game.GetGameSchema() : game.GetTypeGroup(table, xmlId);
        // Stands in for a missing schema: the table then still gets its classes, just without
        // schema properties.
        static const std::vector<TTypeData*> kNoTypes;
        const std::vector<TTypeData*>& types = schema ? schema->GetTypes() : kNoTypes;
        c->properties.reserve(c->properties.size() + types.size());
        for (const TTypeData* data : types) {
            if (!data)
                continue;
            const int id = data->GetDescription();
            const char* xml = TXMLNames::GetStringUtf8(id);
            if (!xml)
                continue;
            const int kind = static_cast<int>(data->GetType());
            // Recorded before the kind is checked for accessors, so fields that get no property
            // can still be named through the enum.
            field->values.emplace_back(xml, id);
            ZbBrnFieldKinds()[id] = {table, kind};
            const KindBinding b = Binding(kind);
            if (!b.type)
                continue;
            // With a prefix of 10, "ActionPartCommand" becomes "Command". A name no longer than
            // the prefix leaves nothing, and the field gets no property.
            std::string prop = std::strlen(xml) > prefix ? std::string(xml + prefix) : std::string();
            if (prop.empty())
                continue;
            // This and the renames below change only the name the script sees; the enum value and
            // the bound field id stay those of the field.
            if (prop == "Remove")
                prop = "PartRemoved";
            bpType type;
            if (kind == 16) {
                if (prop == "Name")
                    prop = "NameLink";
                // A link field with no known target class is typed as the base class BrnObj.
                const char* target = BrnLinkTargetClass(xml);
                if (!target)
                    target = "BrnObj";
                type = bpType(TypeLookup(target), false);
            } else if (kind == 17) {
                // A link of -2, or a table without a singular name, gives the general BrnObjList.
                // Otherwise the list class is named after the target: singular "ActionPart" gives
                // "ActionPartList".
                const int link = static_cast<int>(data->GetTypeLink());
                const std::string target = link == -2 ? std::string() : game.GetTableNameSingular(link, false);
                type = bpType(TypeLookup(target.empty() ? std::string("BrnObjList") : target + "List"), false);
            } else {
                if (kind == 2 && prop == "Id")
                    prop = "GameId";
                if (kind == 2 && prop == "Name")
                    prop = "NameField";
                // This one int field is typed as the enum ActionCommand in scripts but keeps the
                // int accessors chosen by its kind.
                type =
                    ZbTypeFromText(kind == 1 && std::strcmp(xml, "ActionPartCommand") == 0 ? "ActionCommand" : b.type);
            }
            auto* p = new FieldDef(TypeLookup(prop), type);
            p->owner = c;
            p->nativeGetter = b.getter;
            p->nativeSetter = b.setter;
            // The accessors are shared by all fields of a kind, so the field id travels with the
            // property as the bound argument.
            p->boundArg = id;
            p->hasBoundArg = true;
            c->properties.push_back(p);
        }
        // Must stay ahead of the collection code: -1 would index before the first row of the
        // natives.
        if (table < 0)
            continue;
        // 4. The collection class: the table's objects.
        ClassDef* all = NewClass(game.GetTableNamePlural(table, false));
        all->supers.push_back(bpType(pnObject, false));
        const CollectionNatives& n = collections[table];
        // The collection natives take no object, since the table is compiled into them. Their
        // functions are therefore declared with null where the list class passes its own type.
        all->methods.push_back(ZbNativeFunction("Index", n.indexString, self, {{"name", type_string}}, all, nullptr));
        all->methods.push_back(ZbNativeFunction("Len", n.len, type_int, {}, all, nullptr));
        all->methods.push_back(ZbNativeFunction("Index", n.indexInt, self, {{"i", type_int}}, all, nullptr));
        bpType enumerator(pnEnumerator, false);
        enumerator.templateArgs.push_back(self);
        all->methods.push_back(ZbNativeFunction("GetEnumerator", n.enumerator, enumerator, {}, all, nullptr));
        // 5. The list class of link lists.
        ZbAddListClass(NewClass(singular + "List"), self);
    }
    // An enum left by an earlier registration is deleted before the new one takes its name, so no
    // pointer to the old EnumDef may be kept across a call.
    EnumDef* old = nullptr;
    if (bpGlobalEnums().get(field->name, &old) && old && old != field)
        delete old;
    bpGlobalEnums().put(field->name, field);
}

std::unordered_map<int, ZbFieldKind>& ZbBrnFieldKinds() {
    // Allocated once and not freed, so the map can still be read while other static objects are
    // being destroyed.
    static auto* kinds = new std::unordered_map<int, ZbFieldKind>();
    return *kinds;
}
