#pragma once
// Engine-object wrappers: the script object of a game-database object (one
// cached per engine object), its field natives, link lists, and the natives
// over whole tables.

#include <cstdint>
#include <string>

#include "data/brnobjref.h"
#include "zorbel/zbStruct.h"

class TBrennac;
class TSprite;
class TTextLanguage;
class wxRect;
class wxPoint;
struct varr;

// A wrapper: table, count word, a handle to the engine object.
class BrnObj : public Struct {
public:
    TBrnObjRef obj;

    // The wrapper of an object with one reference for the caller: cached in
    // the engine object; an empty handle gives a new uncached wrapper.
    static BrnObj* Construct(const TBrnObjRef& ref);
    // Constructors and destructor of wrappers generated code allocates.
    static BrnObj* Constructor(BrnObj* self, BrnObj* other);
    static BrnObj* ConstructorID(BrnObj* self, BrnObj* other, int32_t id);
    static void Destructor(BrnObj* self);

    static void GetName(zb_string* result, BrnObj* self);
    static int32_t GetId(BrnObj* self);
    static int32_t GetTableId(BrnObj* self);
    static int32_t GetParentField(BrnObj* self);
    static bool Eq(BrnObj* self, BrnObj* other);
    static bool Neq(BrnObj* self, BrnObj* other);
    static void ToString(zb_string* result, BrnObj* self);
    static BrnObj* GetParent(BrnObj* self);
    // A script listener the engine object holds one reference to and tells
    // of field changes; removing it releases that reference.
    static void AddListener(BrnObj* self, TEventHandlerInterface* listener);
    static void RemoveListener(BrnObj* self, TEventHandlerInterface* listener);

    // Fields by schema id; setters assign only on change, then notify.
    static bool GetBool(BrnObj* self, int32_t field);
    static void SetBool(BrnObj* self, bool v, int32_t field);
    static int32_t GetInt(BrnObj* self, int32_t field);
    static void SetInt(BrnObj* self, int32_t v, int32_t field);
    static float GetFloat(BrnObj* self, int32_t field);
    static void SetFloat(BrnObj* self, float v, int32_t field);
    static void GetString(zb_string* result, BrnObj* self, int32_t field);
    static void SetString(BrnObj* self, const zb_string& v, int32_t field);
    static BrnObj* GetLink(BrnObj* self, int32_t field);
    static void SetLink(BrnObj* self, BrnObj* value, int32_t field);
    static varr* GetInts(BrnObj* self, int32_t field);
    static void SetInts(BrnObj* self, varr* values, int32_t field);
    static varr* GetFloats(BrnObj* self, int32_t field);
    static void SetFloats(BrnObj* self, varr* values, int32_t field);
    static varr* GetBools(BrnObj* self, int32_t field);
    static void SetBools(BrnObj* self, varr* values, int32_t field);
    static varr* GetStrings(BrnObj* self, int32_t field);
    static void SetStrings(BrnObj* self, varr* values, int32_t field);
    // The fields of the value records: results built in raw storage passed
    // first, values read by address.
    static void GetPath(zb_wstring* result, BrnObj* self, int32_t field);
    static void SetPath(BrnObj* self, const zb_wstring* v, int32_t field);
    static void _GetRect(wxRect* result, BrnObj* self, int32_t field);
    static void SetRect(BrnObj* self, const wxRect* v, int32_t field);
    static void _GetPoint(wxPoint* result, BrnObj* self, int32_t field);
    static void SetPoint(BrnObj* self, const wxPoint* v, int32_t field);
    static void GetSprite(TSprite* result, BrnObj* self, int32_t field);
    static void SetSprite(BrnObj* self, const TSprite* v, int32_t field);
    static varr* GetSprites(BrnObj* self, int32_t field);
    static void SetSprites(BrnObj* self, varr* values, int32_t field);
    static varr* GetPoints(BrnObj* self, int32_t field);
    static void SetPoints(BrnObj* self, varr* values, int32_t field);
    static varr* GetRects(BrnObj* self, int32_t field);
    static void SetRects(BrnObj* self, varr* values, int32_t field);
    static varr* GetTexts(BrnObj* self, int32_t field);
    static void SetTexts(BrnObj* self, varr* values, int32_t field);

    // Whole tables of the game.
    static int32_t Len(int32_t table);
    static BrnObj* IndexInt(int32_t position, int32_t table);
    static BrnObj* IndexString(const zb_string& name, int32_t table);
    static void* GetEnumerator(int32_t table);
};

// The plain wrapper table (slots 0 destructor, 1 deleting destructor).
void** ZbBrnObjTable();
// The main table of each database table's script class, by table id + 1
// (0 the game table); an empty entry gives the plain table.
constexpr int kZbTableCount = 45;
extern void** brnobj_vftables[kZbTableCount];
extern void** brnobj_varrftables[kZbTableCount];

// The game data set the table-wide natives read (the Lua layer's game);
// filled by the player.
using ZbGameLookup = TBrennac* (*)();
extern ZbGameLookup gZbGame;

BrnObj* BrnGetGame();
BrnObj* BrnPtrGetObj(TBrennacObject* object);

// A link list: the engine objects of a Links field (a snapshot), the owner
// and field it writes back to (-1: detached).
class BrnLinks : public Struct {
public:
    TBList list;
    TBrnObjRef owner;
    int32_t field;

    // A detached list of the array's wrapped objects (null and empty ones skipped).
    static BrnLinks* Constructor(varr* objects);
    static void Add(BrnLinks* self, BrnObj* o);
    static void Remove(BrnLinks* self, BrnObj* o);
    static BrnObj* IndexInt(BrnLinks* self, uint64_t i);
    static BrnObj* IndexString(BrnLinks* self, const zb_string& name);
    static varr* ToArray(BrnLinks* self);
    static int32_t Len(BrnLinks* self);
    static void* GetEnumerator(BrnLinks* self);

    static BrnLinks* GetLinks(BrnObj* self, int32_t field);
    // A null list fails with "links is null".
    static void SetLinks(BrnObj* self, BrnLinks* links, int32_t field);
};
void** ZbBrnLinksTable();
