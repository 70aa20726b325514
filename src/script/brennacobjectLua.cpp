#include "script/brennacobjectLua.h"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/hashmap.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/brnfieldsinline.h"
#include "data/schema/brennacgame.h"
#include "data/datahooks.h"
#include "data/schema/objectpath.h"
#include "data/table.h"
#include "data/xmlnames.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"
#include "script/luadebug.h"
#include "script/spriteLua.h"

namespace {

using FieldRefs = std::vector<std::pair<int, int>>;
using NameIndex = StringHashMap<std::string, int>;

StringHashMap<std::string, lua_CFunction>& methodMap() {
    static StringHashMap<std::string, lua_CFunction> map(1024);
    return map;
}

HashMap<TId, FieldRefs*>& linksCache() {
    static HashMap<TId, FieldRefs*> map(4096);
    return map;
}

// Keyed by the list table itself: scripts cannot change that identity.
HashMap<const void*, NameIndex*>& nameIndexCache() {
    static HashMap<const void*, NameIndex*> map(4096);
    return map;
}

const TId kAllObjects;

bool isFieldOf(const TBrennacObject* object, int field) {
    const TTypeGroup* group = object->GetTypeGroup();
    return group && field >= 0 && group->GetTypeDataPtr(field) != nullptr;
}

// What a key names for objects of one table: a method, a field, or nothing.
// Each cached key string is anchored in a registry table, so it cannot be
// collected while its entry stands and its address (lua_topointer) tells it
// from every other value.
struct KeyCacheEntry {
    const void* key = nullptr;
    lua_CFunction method = nullptr;
    int table = -100;
    int field = -1;
    int kind = -1;
    // Where the field lay in the data block of the object it was found for
    // (-1 for none): a read takes its place from here and the object, and
    // the schema's reads that confirm it run beside the load.
    int offset = -1;
};
static_assert(sizeof(KeyCacheEntry) == 32, "an entry's place is its slot times 32");
constexpr size_t kKeyCacheSize = 512;
KeyCacheEntry g_keyCache[kKeyCacheSize];
int g_keyAnchors = LUA_NOREF;

void clearKeyCache() {
    for (KeyCacheEntry& e : g_keyCache)
        e = KeyCacheEntry();
    if (L && g_keyAnchors != LUA_NOREF)
        luaL_unref(L, LUA_REGISTRYINDEX, g_keyAnchors);
    g_keyAnchors = LUA_NOREF;
}

// Lua strings are blocks of at least 16 bytes; the table tells one key's
// entries apart. The slot times 16, made without shifting the address down.
uintptr_t keySlotTimes16(const void* key, int table) {
    return (reinterpret_cast<uintptr_t>(key) ^ (static_cast<uintptr_t>(table) << 4)) & ((kKeyCacheSize - 1) << 4);
}
size_t keySlot(const void* key, int table) { return keySlotTimes16(key, table) >> 4; }
KeyCacheEntry& keyEntry(const void* key, int table) {
    return *reinterpret_cast<KeyCacheEntry*>(reinterpret_cast<char*>(g_keyCache) + keySlotTimes16(key, table) * 2);
}

// Fills the entry of the string at stack index 2, whose address is
// keyAddress, for the handle's table; null when that is no string.
[[gnu::noinline]] const KeyCacheEntry* fillKey(lua_State* state, TBrennacObject* object, const void* keyAddress) {
    if (!keyAddress || lua_type(state, 2) != LUA_TSTRING)
        return nullptr;
    const char* key = lua_tostring(state, 2);
    const int table = object->GetId().table;
    const size_t slot = keySlot(keyAddress, table);
    KeyCacheEntry& e = g_keyCache[slot];
    if (g_keyAnchors == LUA_NOREF) {
        lua_createtable(state, static_cast<int>(kKeyCacheSize), 0);
        g_keyAnchors = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_keyAnchors);
    lua_pushvalue(state, 2);
    lua_rawseti(state, -2, static_cast<lua_Integer>(slot) + 1);
    lua_pop(state, 1);
    e.key = keyAddress;
    e.table = table;
    e.method = FindBrennacObjectMethod(key);
    e.field = -1;
    e.kind = -1;
    e.offset = -1;
    static const char* const properties[] = {"id", "tableId", "empty", "name", "order", "parent", "parentField"};
    for (const char* p : properties)
        if (std::strcmp(p, key) == 0)
            return &e;
    if (!e.method && !object->IsEmpty()) {
        LuaBrennacObject h{object, 0};
        const int field = getFieldFromString(&h, key);
        if (field > 0 && isFieldOf(object, field)) {
            e.field = field;
            e.kind = object->GetTypeField(field);
            if (const void* place = object->FixedPlace(field, static_cast<eTypeData>(e.kind)))
                e.offset = static_cast<int>(static_cast<const unsigned char*>(place) - object->GetDataBlock());
        }
    }
    return &e;
}

void freeNameIndex(const void* table) {
    HashMap<const void*, NameIndex*>& cache = nameIndexCache();
    auto it = cache.find(table);
    if (it == cache.end())
        return;
    delete it->second;
    cache.remove(table);
}

// Releases one cached list: its registry entry and its name index.
void releaseCachedList(int ref) {
    if (!L || ref == 0)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    const void* table = lua_topointer(L, -1);
    lua_pop(L, 1);
    if (table)
        freeNameIndex(table);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void unrefFieldsCache(const TId& id, int field) {
    HashMap<TId, FieldRefs*>& cache = linksCache();
    if (id == kAllObjects) {
        clearKeyCache();
        for (auto& node : cache) {
            for (const auto& pair : *node.second)
                releaseCachedList(pair.second);
            delete node.second;
        }
        cache.clear();
        if (!L) {
            for (auto& node : nameIndexCache())
                delete node.second;
            nameIndexCache().clear();
        }
        return;
    }
    auto it = cache.find(id);
    if (it == cache.end())
        return;
    FieldRefs* refs = it->second;
    if (field == -1) {
        for (const auto& pair : *refs)
            releaseCachedList(pair.second);
        delete refs;
        cache.remove(id);
        return;
    }
    for (auto p = refs->begin(); p != refs->end(); ++p)
        if (p->first == field) {
            releaseCachedList(p->second);
            refs->erase(p);
            break;
        }
}

void objectUnref(const TId& id, int ref) {
    if (!L)
        return;
    // The handle stays valid for scripts that hold it; it only stops being
    // the object's registered handle.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (LuaBrennacObject* h = OptBrennacObject(L, -1))
        if (h->ref == ref)
            h->ref = 0;
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    unrefFieldsCache(id, -1);
}

TBrennacGame* game() { return GetLuaGame(); }

TBrennacObject* emptyObject() {
    TBrennacGame* g = game();
    return g ? g->GetEmptyPointer() : nullptr;
}

void raiseMessage(lua_State* state, const char* message) {
    lua_pushstring(state, message);
    lua_error(state);
}

void reportUnknownField(lua_State* state, const TBrennacObject* object, const char* key) {
    BRN_LOG(wxLOG_Error, L"Unknown data-field \"%s\" for object %s %s.", key, IdStr(object->GetId()),
            object->GetName().mb_str());
    lua_debugerror(state);
}

}  // namespace

bool brnobj::FieldArgs(lua_State* state, TBrennacObject*& object, int& field) {
    LuaBrennacObject* h = CheckBrennacObject(state, 1, true);
    object = h->object;
    if (lua_type(state, 1) != LUA_TNUMBER)
        return false;
    field = static_cast<int>(lua_tointegerx(state, 1, nullptr));
    if (!lua_isinteger(state, 1))
        field = brnLuaToInt(lua_tonumber(state, 1));
    return true;
}

namespace {

void pushText(lua_State* state, const wxString& text) { lua_pushstring(state, text.mb_str().c_str()); }

void pushLinks(lua_State* state, TBrennacObject* object, int field) {
    const int cached = CheckLuaFieldsCache(object->GetId(), field);
    if (cached != 0) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, cached);
        return;
    }
    TBList list;
    object->GetLinks(field, eOrderStored, list);
    lua_State* saved = L;
    L = state;
    ConvertToLua(list);
    L = saved;
    lua_pushvalue(state, -1);
    const int ref = luaL_ref(state, LUA_REGISTRYINDEX);
    AddLuaFieldsCache(object->GetId(), field, ref);
    const void* key = lua_topointer(state, -1);
    freeNameIndex(key);
    NameIndex* index = new NameIndex(128);
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
        if (const TBrennacObject* o = list[i])
            (*index)[std::string(o->GetName().mb_str())] = i + 1;
    nameIndexCache().put(key, index);
}

// Runs one conversion on state as the engine's state.
template <class F>
auto onState(lua_State* state, F f) {
    lua_State* saved = L;
    L = state;
    auto result = f();
    L = saved;
    return result;
}

template <class V>
int pushVector(lua_State* state, const V& values) {
    onState(state, [&] {
        ConvertToLua(values);
        return 0;
    });
    return 1;
}

// Writes the value at stack index v into the field by its kind: 1 written,
// 0 refused, -1 nothing to do (nil and the like).
int assignField(lua_State* state, TBrennacObject* object, int field, int kind, int v) {
    const int value = lua_absindex(state, v);
    bool ok = false;
    switch (lua_type(state, v)) {
    case LUA_TBOOLEAN: ok = object->SetValue(field, lua_toboolean(state, v) != 0, eSendChanged); break;
    case LUA_TNUMBER:
        if (kind == TYPE_BOOL)
            ok = object->SetValue(field, true, eSendChanged);
        else if (kind == TYPE_FLOAT)
            ok = object->SetValue(field, static_cast<float>(lua_tonumber(state, v)), eSendChanged);
        else if (kind == TYPE_INT)
            ok = object->SetValue(field,
                                  lua_isinteger(state, v) ? static_cast<int>(lua_tointeger(state, v))
                                                          : brnLuaToInt(lua_tonumber(state, v)),
                                  eSendChanged);
        break;
    case LUA_TSTRING: {
        const char* text = lua_tostring(state, v);
        if (kind == TYPE_LINK) {
            TBrnObjRef target;
            if (FindObjectByNameOrId(wxString(text), target, true) && target.GetObjectPointer())
                ok = object->SetLink(field, target.GetId(), true);
        } else if (kind == TYPE_PATH) {
            ok = object->SetValue(field, wxFileName(wxString(text)), eSendChanged);
        } else if (kind == TYPE_STRING) {
            ok = object->SetValue(field, TCharHolder(text), eSendChanged);
        }
        break;
    }
    case LUA_TTABLE:
        ok = onState(state, [&]() -> bool {
            switch (kind) {
            case TYPE_VRECT: {
                std::vector<wxRect> v;
                return ConvertFromLua(v, value) && object->SetValue(field, v, eSendChanged);
            }
            case TYPE_VSPRITE: {
                std::vector<TSprite> v;
                return ConvertFromLua(v, value) && object->SetValue(field, v, eSendChanged);
            }
            case TYPE_VPOINT: {
                std::vector<wxPoint> v;
                return ConvertFromLua(v, value) && object->SetValue(field, v, eSendChanged);
            }
            case TYPE_POINT: {
                wxPoint p;
                return ConvertFromLua(p, value) && object->SetValue(field, p, eSendChanged);
            }
            case TYPE_RECT: {
                wxRect r;
                return ConvertFromLua(r, value) && object->SetValue(field, r, eSendChanged);
            }
            case TYPE_SPRITE: {
                TSprite s;
                return ConvertFromLua(s, value) && object->SetValue(field, s, eSendChanged);
            }
            case TYPE_LINKS: {
                TBList v;
                return ConvertFromLua(v, value) && object->SetValue(field, v, true);
            }
            case TYPE_VTEXT: {
                std::vector<TTextLanguage> v;
                return ConvertFromLua(v, value) && object->SetValue(field, v, eSendChanged);
            }
            case TYPE_VBOOL: {
                std::vector<bool> v;
                return ConvertFromLua(v, value) && object->SetValue(field, v, eSendChanged);
            }
            default: return false;
            }
        });
        break;
    case LUA_TUSERDATA:
        if (kind == TYPE_SPRITE) {
            ok = object->SetValue(field, *CheckSprite(state, v), eSendChanged);
        } else if (kind == TYPE_LINK) {
            LuaBrennacObject* target = CheckBrennacObject(state, v, false);
            ok = object->SetLink(field, target->object->GetId(), true);
        }
        break;
    default: return -1;
    }
    return ok ? 1 : 0;
}

[[noreturn]] void raiseSetValueFailure(lua_State* state, TBrennacObject* object, const char* tail) {
    TBrennacGame* g = game();
    static const std::string none;
    const std::string& tableName = g ? g->GetBrnTableName(object->GetId().table, true) : none;
    lua_pushfstring(state, "call to setValue on object %s (%s,%d) failed%s", object->GetName().mb_str(),
                    tableName.c_str(), static_cast<int>(object->GetId().nr), tail);
    luaL_where(state, 1);
    lua_insert(state, -2);
    lua_concat(state, 2);
    // Nothing with a destructor is alive past this point.
    lua_error(state);
    std::abort();
}

// ---- live handles ----

// The payload addresses of the live handles, kept by the state's allocator:
// a handle goes in when it is made and out when its block is freed, however
// that comes about (collection with or without finaliser, a stripped
// metatable, the state closing), or sooner, when its finaliser releases its
// object. An address found here is therefore a live handle that holds its
// object, whatever a script did to it or to what lies around it; the field
// metamethods read no byte of a value before they found it here.
// Open addressing with linear probing; a removed entry leaves a marker that
// probes step over, until the next rebuild drops the markers. Made before
// any code runs and never destroyed: a state closed late at exit still
// frees its blocks through the allocator below.
class LiveHandles {
public:
    constexpr LiveHandles() : m_slots(m_initial) {}

    // Most handles are found at the first probe, which the metamethods
    // make inline before they ask for the whole walk.
    bool atFirstProbe(const void* p) const { return m_slots[slotOf(p)] == p; }
    bool contains(const void* p) const {
        for (size_t i = slotOf(p);; i = (i + 1) & m_mask) {
            const void* s = m_slots[i];
            if (s == p)
                return true;
            if (!s)
                return false;
        }
    }
    void insert(const void* p) {
        if (contains(p))
            return;
        if ((m_used + 1) * 2 > m_mask + 1)
            rebuild();
        size_t i = slotOf(p);
        while (m_slots[i] && m_slots[i] != removed())
            i = (i + 1) & m_mask;
        if (!m_slots[i])
            ++m_used;
        m_slots[i] = p;
        ++m_live;
    }
    void erase(const void* p) {
        for (size_t i = slotOf(p); m_slots[i]; i = (i + 1) & m_mask)
            if (m_slots[i] == p) {
                m_slots[i] = removed();
                --m_live;
                return;
            }
    }

private:
    static constexpr size_t kInitialSize = 1024;
    // No payload lies at address 1.
    static const void* removed() { return reinterpret_cast<const void*>(uintptr_t{1}); }
    // Payloads lie in blocks of at least 16 bytes: the address's bits above
    // those spread the handles made one after another over the slots.
    size_t slotOf(const void* p) const { return (reinterpret_cast<uintptr_t>(p) >> 4) & m_mask; }

    // Room for four times the live entries, without markers.
    void rebuild() {
        size_t size = kInitialSize;
        while (size < (m_live + 1) * 4)
            size *= 2;
        const void** old = m_slots;
        const size_t oldSize = m_mask + 1;
        m_slots = new const void*[size]();
        m_mask = size - 1;
        m_used = m_live = 0;
        for (size_t i = 0; i < oldSize; ++i)
            if (old[i] && old[i] != removed())
                insert(old[i]);
        if (old != m_initial)
            delete[] old;
    }
    const void* m_initial[kInitialSize] = {};
    const void** m_slots;
    size_t m_mask = kInitialSize - 1;
    // Slots that are not empty (live entries and markers), and live entries.
    size_t m_used = 0;
    size_t m_live = 0;
};
constinit LiveHandles g_liveHandles;

// The allocator the state had before, which does the work.
lua_Alloc g_baseAlloc = nullptr;
void* g_baseAllocData = nullptr;
// The block of the last userdata the state made, and its size: the block of
// a handle just made, from which its payload's place in the block is learnt.
void* g_lastUserdataBlock = nullptr;
size_t g_lastUserdataSize = 0;
// A handle's block size and its payload's offset in it; 0 until learnt.
size_t g_handleBlockSize = 0;
size_t g_handlePayloadOffset = 0;

void* trackingAlloc(void*, void* block, size_t oldSize, size_t newSize) {
    // Without a block, oldSize is the kind of object that is made.
    if (block && oldSize == g_handleBlockSize)
        g_liveHandles.erase(static_cast<char*>(block) + g_handlePayloadOffset);
    void* result = g_baseAlloc(g_baseAllocData, block, oldSize, newSize);
    if (!block && oldSize == LUA_TUSERDATA) {
        g_lastUserdataBlock = result;
        g_lastUserdataSize = newSize;
    }
    return result;
}

// Puts the tracking allocator in front of the state's own (once).
void trackHandles(lua_State* state) {
    void* data = nullptr;
    const lua_Alloc current = lua_getallocf(state, &data);
    if (current == trackingAlloc || (g_baseAlloc && (g_baseAlloc != current || g_baseAllocData != data)))
        return;
    g_baseAlloc = current;
    g_baseAllocData = data;
    lua_setallocf(state, trackingAlloc, nullptr);
}

// Makes a handle's userdata and records it as live when the state's
// allocator tracks it (a handle that is not recorded only takes the full
// checks).
LuaBrennacObject* newHandle(lua_State* state) {
    g_lastUserdataBlock = nullptr;
    void* payload = lua_newuserdatauv(state, sizeof(LuaBrennacObject), 1);
    auto* block = static_cast<char*>(g_lastUserdataBlock);
    const size_t offset = static_cast<size_t>(static_cast<char*>(payload) - block);
    if (block && static_cast<char*>(payload) > block && offset + sizeof(LuaBrennacObject) <= g_lastUserdataSize) {
        if (g_handleBlockSize == 0) {
            g_handleBlockSize = g_lastUserdataSize;
            g_handlePayloadOffset = offset;
        }
        if (g_handleBlockSize == g_lastUserdataSize && g_handlePayloadOffset == offset)
            g_liveHandles.insert(payload);
    }
    return static_cast<LuaBrennacObject*>(payload);
}

// ---- metamethods ----

// The object of h when it is a live handle, or null.
[[gnu::noinline]] TBrennacObject* liveHandleObject(const LuaBrennacObject* h) {
    return g_liveHandles.contains(h) ? h->object : nullptr;
}

// The cache entry of the key at stack index 2 for the object's table, or
// null. Only the anchored string has the entry's address; an unused entry
// (no key) has a table no object has, so a key that is no object (a number)
// never finds one.
inline const KeyCacheEntry* cachedKey(lua_State* state, int table, const void*& key) {
    key = lua_topointer(state, 2);
    const KeyCacheEntry& e = keyEntry(key, table);
    return e.key == key && e.table == table ? &e : nullptr;
}

// Everything but an int field found at once: the other kinds, methods,
// properties, keys not yet cached and values that are no handles. object
// and keyAddress are those the metamethod found (object null for no
// handle), e the cache entry (null on a miss).
[[gnu::noinline]] int getIndexRest(lua_State* state, TBrennacObject* object, const void* keyAddress,
                                   const KeyCacheEntry* e) {
    if (object) {
        if (!e)
            e = fillKey(state, object, keyAddress);
        if (e) {
            if (e->method) {
                lua_pushcfunction(state, e->method);
                return 1;
            }
            if (e->field > 0 && !object->IsEmpty())
                return PushFieldValue(state, object, e->field, e->kind);
        }
    }
    if (lua_type(state, 2) == LUA_TSTRING)
        if (lua_CFunction method = FindBrennacObjectMethod(lua_tostring(state, 2))) {
            lua_pushcfunction(state, method);
            return 1;
        }
    LuaBrennacObject* h = CheckBrennacObject(state, 1, true);
    if (lua_type(state, 1) != LUA_TSTRING)
        return 0;
    object = h->object;
    const char* key = lua_tostring(state, 1);
    if (std::strcmp(key, "id") == 0) {
        lua_pushinteger(state, object->GetId().nr);
        return 1;
    }
    if (std::strcmp(key, "tableId") == 0) {
        lua_pushinteger(state, object->GetId().table);
        return 1;
    }
    if (std::strcmp(key, "empty") == 0) {
        lua_pushboolean(state, object->IsEmpty());
        return 1;
    }
    if (object->IsEmpty())
        raiseMessage(state, "error: object is empty");
    if (std::strcmp(key, "name") == 0) {
        lua_pushstring(state, object->GetName().mb_str());
        return 1;
    }
    if (std::strcmp(key, "order") == 0) {
        lua_pushinteger(state, object->GetOrder());
        return 1;
    }
    if (std::strcmp(key, "parent") == 0) {
        CreateBrennacObject(state, object->GetParent());
        return 1;
    }
    if (std::strcmp(key, "parentField") == 0) {
        lua_pushinteger(state, object->GetParentField());
        return 1;
    }
    const int field = getFieldFromString(h, key);
    if (!isFieldOf(object, field)) {
        reportUnknownField(state, object, key);
        return 0;
    }
    return PushFieldValue(state, object, field, object->GetTypeField(field));
}

// Everything but an integer written to an int field found at once.
[[gnu::noinline]] int setIndexRest(lua_State* state, TBrennacObject* object, const void* keyAddress,
                                   const KeyCacheEntry* e) {
    if (object) {
        if (!e)
            e = fillKey(state, object, keyAddress);
        if (e && e->field > 0 && !object->IsEmpty()) {
            if (assignField(state, object, e->field, e->kind, 3) == 0)
                raiseSetValueFailure(state, object, "\n");
            return 0;
        }
    }
    LuaBrennacObject* h = CheckBrennacObject(state, 1, true);
    if (lua_type(state, 1) != LUA_TSTRING)
        return 0;
    const char* key = lua_tostring(state, 1);
    const int field = getFieldFromString(h, key);
    if (!isFieldOf(h->object, field)) {
        reportUnknownField(state, h->object, key);
        return 0;
    }
    // (handle, field, value) for setValue.
    CreateBrennacObject(state, h->object);
    lua_replace(state, 1);
    lua_pushinteger(state, field);
    lua_insert(state, 2);
    lua_settop(state, 3);
    return brnobj::SetValue(state);
}

// An int written to an int field found at once, when it was not simply
// stored: handlers to tell, or the generic write.
[[gnu::noinline]] int finishIntWrite(lua_State* state, TBrennacObject* object, int field, int value,
                                     TBrennacObject::EStoreResult stored) {
    if (!object->FinishIntWrite(field, value, stored))
        raiseSetValueFailure(state, object, "\n");
    return 0;
}

// The metamethods' work for the object of a live handle (never null).
inline int getIndexOf(lua_State* state, TBrennacObject* object, int table) {
    const void* key = nullptr;
    const KeyCacheEntry* e = cachedKey(state, table, key);
    // A field found at once; the rest reads any other through GetInt.
    const void* place = e && e->kind == TYPE_INT ? object->FixedPlaceAt(e->field, TYPE_INT, e->offset) : nullptr;
    if (place) [[likely]] {
        lua_pushinteger(state, *static_cast<const int*>(place));
        return 1;
    }
    return getIndexRest(state, object, key, e);
}

inline int setIndexOf(lua_State* state, TBrennacObject* object, int table) {
    const void* key = nullptr;
    const KeyCacheEntry* e = cachedKey(state, table, key);
    if (!e) [[unlikely]]
        return setIndexRest(state, object, key, nullptr);
    // From here on the rest needs only the entry, not the key.
    if (e->kind != TYPE_INT || !lua_isinteger(state, 3)) [[unlikely]]
        return setIndexRest(state, object, nullptr, e);
    const int value = static_cast<int>(lua_tointeger(state, 3));
    // Tested after the Lua calls, the write's own test of it folds into this.
    if (object->IsEmpty()) [[unlikely]]
        return setIndexRest(state, object, nullptr, e);
    const int field = e->field;
    const TBrennacObject::EStoreResult stored = object->StoreIntInPlace(field, value);
    if (stored != TBrennacObject::eStored) [[unlikely]]
        return finishIntWrite(state, object, field, value, stored);
    return 0;
}

// A value at stack index 1 that is no handle found at the first probe: a
// handle further on, or any other value.
[[gnu::noinline]] int getIndexPastFirstProbe(lua_State* state, const LuaBrennacObject* h) {
    TBrennacObject* object = h ? liveHandleObject(h) : nullptr;
    return object ? getIndexOf(state, object, h->table) : getIndexRest(state, nullptr, nullptr, nullptr);
}

[[gnu::noinline]] int setIndexPastFirstProbe(lua_State* state, const LuaBrennacObject* h) {
    TBrennacObject* object = h ? liveHandleObject(h) : nullptr;
    return object ? setIndexOf(state, object, h->table) : setIndexRest(state, nullptr, nullptr, nullptr);
}

// The metamethods themselves inline only the hit of an int field of a
// handle found at the first probe: each Lua API call and saved register
// counts in a loop over one field.
int GetIndex(lua_State* state) {
    const auto* h = static_cast<const LuaBrennacObject*>(lua_touserdata(state, 1));
    if (!h || !g_liveHandles.atFirstProbe(h)) [[unlikely]]
        return getIndexPastFirstProbe(state, h);
    return getIndexOf(state, h->object, h->table);
}

int SetIndex(lua_State* state) {
    const auto* h = static_cast<const LuaBrennacObject*>(lua_touserdata(state, 1));
    if (!h || !g_liveHandles.atFirstProbe(h)) [[unlikely]]
        return setIndexPastFirstProbe(state, h);
    return setIndexOf(state, h->object, h->table);
}

int PrintBrennacObject(lua_State* state) {
    LuaBrennacObject* h = CheckBrennacObject(state, 1, false);
    if (h->object->IsEmpty()) {
        lua_pushstring(state, "---Empty---");
        return 1;
    }
    const TId& id = h->object->GetId();
    lua_pushfstring(state, "%s (%d,%d)", h->object->GetName().mb_str(), static_cast<int>(id.table),
                    static_cast<int>(id.nr));
    return 1;
}

int EqBrennacObject(lua_State* state) {
    LuaBrennacObject* a = CheckBrennacObject(state, 1, false);
    LuaBrennacObject* b = CheckBrennacObject(state, 2, false);
    lua_pushboolean(state, a->object->GetId() == b->object->GetId());
    return 1;
}

int DeleteBrennacObject(lua_State* state) {
    LuaBrennacObject* h = static_cast<LuaBrennacObject*>(luaL_checkudata(state, 1, kObjectMetatable));
    if (h->object) {
        // Closing the state collects handles that are still registered.
        if (h->ref != 0 && h->object->GetLuaObject() == h->ref)
            h->object->SetLuaObject(0);
        h->object->Release();
        h->object = nullptr;
        // The field metamethods take the handle for released from now on.
        g_liveHandles.erase(h);
    }
    return 0;
}

int GetTableIndex(lua_State* state) {
    const int keyType = lua_type(state, 2);
    if (keyType != LUA_TNUMBER && keyType != LUA_TSTRING)
        return 0;
    lua_pushstring(state, "tableId");
    lua_rawget(state, 1);
    const bool isTable = !lua_isnil(state, -1);
    const int tableId = static_cast<int>(lua_tointegerx(state, -1, nullptr));
    lua_pop(state, 1);
    if (isTable) {
        TTable* table = nullptr;
        if (!game() || !game()->GetTable(tableId, &table) || !table)
            return 0;
        if (keyType == LUA_TNUMBER) {
            const lua_Integer n = lua_tointegerx(state, 2, nullptr);
            TBrennacObject* o = nullptr;
            if (n < 1 || n > static_cast<lua_Integer>(table->GetCount()) ||
                !table->GetObjectAtPosition(&o, static_cast<int>(n - 1))) {
                BRN_LOG(wxLOG_Error, L"Index out of bounds %d", static_cast<int>(n));
                return 0;
            }
            CreateBrennacObject(state, o);
            return 1;
        }
        const char* key = lua_tostring(state, 2);
        if (std::strcmp(key, "__len") == 0) {
            lua_pushinteger(state, static_cast<lua_Integer>(table->GetCount()));
            return 1;
        }
        TBrnObjRef found;
        table->GetByName(wxString(key), found);
        CreateBrennacObject(state, found);
        return 1;
    }
    if (keyType == LUA_TNUMBER) {
        lua_pushnil(state);
        return 1;
    }
    const char* key = lua_tostring(state, 2);
    auto it = nameIndexCache().find(lua_topointer(state, 1));
    if (it != nameIndexCache().end()) {
        int position = 0;
        if (it->second->get(std::string(key), &position)) {
            lua_rawgeti(state, 1, position);
            return 1;
        }
    }
    lua_pushnil(state);
    while (lua_next(state, 1) != 0) {
        LuaBrennacObject* h = CheckBrennacObject(state, -1, false);
        if (std::strcmp(h->object->GetName().mb_str(), key) == 0)
            return 1;
        lua_pop(state, 1);
    }
    return 0;
}

// A class table stands in for the metatable wherever scripts ask for it.
void setClassTable(lua_State* state) {
    lua_newtable(state);
    lua_setfield(state, -2, "__metatable");
}

}  // namespace

void RegisterBrennacObjectMethods(const TBrennacObjectMethod* methods, size_t count) {
    clearKeyCache();
    for (size_t i = 0; i < count; ++i)
        methodMap().put(methods[i].name, methods[i].function);
}

lua_CFunction FindBrennacObjectMethod(const char* name) {
    lua_CFunction f = nullptr;
    methodMap().get(name, &f);
    return f;
}

int CheckLuaFieldsCache(const TId& id, int field) {
    FieldRefs* refs = nullptr;
    if (!linksCache().get(id, &refs) || !refs)
        return 0;
    for (const auto& pair : *refs)
        if (pair.first == field)
            return pair.second;
    return 0;
}

void AddLuaFieldsCache(const TId& id, int field, int ref) {
    FieldRefs*& refs = linksCache()[id];
    if (!refs)
        refs = new FieldRefs;
    refs->emplace_back(field, ref);
}

void CreateBrennacObject(lua_State* state, TBrennacObject* object) {
    if (!object)
        object = emptyObject();
    if (!object) {
        lua_pushnil(state);
        return;
    }
    if (object->GetLuaObject() != 0) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, object->GetLuaObject());
        return;
    }
    LuaBrennacObject* h = newHandle(state);
    h->object = object->GetReference();
    h->ref = 0;
    h->table = object->GetId().table;
    luaL_setmetatable(state, kObjectMetatable);
    lua_pushvalue(state, -1);
    h->ref = luaL_ref(state, LUA_REGISTRYINDEX);
    object->SetLuaObject(h->ref);
}

void CreateBrennacObject(lua_State* state, const TBrnObjRef& object) {
    CreateBrennacObject(state, object.GetObjectPointer());
}

LuaBrennacObject* CheckBrennacObject(lua_State* state, int index, bool remove) {
    auto* h = static_cast<LuaBrennacObject*>(luaL_checkudata(state, index, kObjectMetatable));
    if (!h->object)
        luaL_argerror(state, index, "object handle already released");
    if (remove)
        lua_remove(state, index);
    return h;
}

LuaBrennacObject* OptBrennacObject(lua_State* state, int index) {
    auto* h = static_cast<LuaBrennacObject*>(luaL_testudata(state, index, kObjectMetatable));
    return h && h->object ? h : nullptr;
}

bool GetObjectFromLua(TBrnObjRef& ref, int index) {
    ref = TBrnObjRef(CheckBrennacObject(L, index, false)->object);
    return true;
}

int getFieldFromString(LuaBrennacObject* handle, const char* name) {
    const TBrennacObject* object = handle->object;
    if (!object || !game())
        return -1;
    if (name[0] == 'B' && name[1] >= 'A' && name[1] <= 'Z')
        ++name;
    const int table = object->GetId().table;
    const TTypeGroup* group = object->GetTypeGroup();
    auto known = [&](int field) { return field > 0 && group && group->GetType(field, false) >= 0; };
    std::string full = game()->GetTableNameSingular(table, true);
    full += name;
    int field = TXMLNames::GetNrByUtf8Name(full.c_str(), full.size());
    if (known(field))
        return field;
    field = TXMLNames::GetNrByUtf8Name(name, std::strlen(name));
    if (known(field))
        return field;
    int mirrored = -1;
    switch (table) {
    case eActiveTexts: mirrored = eTexts; break;
    case eActiveActions: mirrored = eActions; break;
    case eActiveAnimations: mirrored = eAnimations; break;
    default: return -1;
    }
    full = game()->GetTableNameSingular(mirrored, true);
    full += name;
    return TXMLNames::GetNrByUtf8Name(full.c_str(), full.size());
}

int PushFieldValue(lua_State* state, TBrennacObject* object, int field, int kind) {
    switch (kind) {
    case TYPE_BOOL: lua_pushboolean(state, object->GetBool(field)); return 1;
    case TYPE_INT: lua_pushinteger(state, object->GetInt(field)); return 1;
    case TYPE_STRING: lua_pushstring(state, object->GetStrHolder(field).mb_str()); return 1;
    case TYPE_PATH: pushText(state, object->GetPath(field).GetFullPath(1)); return 1;
    case TYPE_FLOAT: lua_pushnumber(state, static_cast<double>(object->GetFloat(field))); return 1;
    case TYPE_VRECT: {
        std::vector<wxRect> v;
        object->GetRects(field, v);
        return pushVector(state, v);
    }
    case TYPE_VSPRITE: {
        std::vector<TSprite> v;
        object->GetSprites(field, v);
        return pushVector(state, v);
    }
    case TYPE_VPOINT: {
        std::vector<wxPoint> v;
        object->GetPoints(field, v);
        return pushVector(state, v);
    }
    case TYPE_VSTRING: {
        // Not a field kind scripts had a getter for: the strings as a list.
        std::vector<TCharHolder> v;
        object->GetStrings(field, v);
        return pushVector(state, v);
    }
    case TYPE_VINT: {
        std::vector<int> v;
        object->GetInts(field, v);
        return pushVector(state, v);
    }
    case TYPE_VPATH: {
        std::vector<TCharHolder> v;
        object->GetPaths(field, v);
        return pushVector(state, v);
    }
    case TYPE_VFLOAT: {
        std::vector<float> v;
        object->GetFloats(field, v);
        return pushVector(state, v);
    }
    case TYPE_POINT:
        return onState(state, [&] {
            ConvertToLua(object->GetPoint(field));
            return 1;
        });
    case TYPE_RECT:
        return onState(state, [&] {
            ConvertToLua(object->GetRect(field));
            return 1;
        });
    case TYPE_SPRITE: CreateTSprite(state, object->GetSprite(field)); return 1;
    case TYPE_LINK: CreateBrennacObject(state, object->GetLink(field)); return 1;
    case TYPE_LINKS: pushLinks(state, object, field); return 1;
    case TYPE_VTEXT: {
        std::vector<TTextLanguage>* v = nullptr;
        object->GetTexts(field, &v);
        static const std::vector<TTextLanguage> none;
        return pushVector(state, v ? *v : none);
    }
    case TYPE_VBOOL: {
        std::vector<bool> v;
        object->GetBools(field, v);
        return pushVector(state, v);
    }
    default: return 0;
    }
}

namespace brnobj {

#define BRN_GETTER(NAME, KIND)                             \
    int NAME(lua_State* state) {                           \
        TBrennacObject* object = nullptr;                  \
        int field = -1;                                    \
        if (!brnobj::FieldArgs(state, object, field))      \
            return 0;                                      \
        return PushFieldValue(state, object, field, KIND); \
    }
BRN_GETTER(GetInt, TYPE_INT)
BRN_GETTER(GetFloat, TYPE_FLOAT)
BRN_GETTER(GetBool, TYPE_BOOL)
BRN_GETTER(GetStr, TYPE_STRING)
BRN_GETTER(GetPath, TYPE_PATH)
BRN_GETTER(GetSprite, TYPE_SPRITE)
BRN_GETTER(GetRect, TYPE_RECT)
BRN_GETTER(GetPoint, TYPE_POINT)
BRN_GETTER(GetLink, TYPE_LINK)
BRN_GETTER(GetPoints, TYPE_VPOINT)
BRN_GETTER(GetRects, TYPE_VRECT)
BRN_GETTER(GetSprites, TYPE_VSPRITE)
BRN_GETTER(GetBools, TYPE_VBOOL)
BRN_GETTER(GetPaths, TYPE_VPATH)
BRN_GETTER(GetInts, TYPE_VINT)
BRN_GETTER(GetFloats, TYPE_VFLOAT)
BRN_GETTER(GetTexts, TYPE_VTEXT)
#undef BRN_GETTER

int GetLinks(lua_State* state) {
    TBrennacObject* object = nullptr;
    int field = -1;
    if (!brnobj::FieldArgs(state, object, field))
        return 0;
    if (object->IsEmpty() || object->GetTypeField(field) != TYPE_LINKS) {
        // The data model logs the mismatch and gives an empty list.
        TBList none;
        object->GetLinks(field, eOrderStored, none);
        return pushVector(state, none);
    }
    pushLinks(state, object, field);
    return 1;
}

int SetValue(lua_State* state) {
    LuaBrennacObject* h = CheckBrennacObject(state, 1, true);
    TBrennacObject* object = h->object;
    if (lua_type(state, 1) != LUA_TNUMBER)
        raiseSetValueFailure(state, object, ", first argument is not a number.\n");
    const int field =
        lua_isinteger(state, 1) ? static_cast<int>(lua_tointeger(state, 1)) : brnLuaToInt(lua_tonumber(state, 1));
    if (assignField(state, object, field, object->GetTypeField(field), 2) == 0)
        raiseSetValueFailure(state, object, "\n");
    return 0;
}

}  // namespace brnobj

namespace {

const TBrennacObjectMethod brennacobject_m[] = {
    {"setValue", brnobj::SetValue},   {"getInt", brnobj::GetInt},         {"getFloat", brnobj::GetFloat},
    {"getBool", brnobj::GetBool},     {"getStr", brnobj::GetStr},         {"getPath", brnobj::GetPath},
    {"getSprite", brnobj::GetSprite}, {"getRect", brnobj::GetRect},       {"getPoint", brnobj::GetPoint},
    {"getLink", brnobj::GetLink},     {"getLinks", brnobj::GetLinks},     {"getPoints", brnobj::GetPoints},
    {"getRects", brnobj::GetRects},   {"getSprites", brnobj::GetSprites}, {"getBools", brnobj::GetBools},
    {"getPaths", brnobj::GetPaths},   {"getInts", brnobj::GetInts},       {"getFloats", brnobj::GetFloats},
    {"getTexts", brnobj::GetTexts},
};

}  // namespace

int luaopen_BrennacObject(lua_State* state) {
    trackHandles(state);
    brnDataHooks().luaObjectUnref = objectUnref;
    brnDataHooks().unrefLuaFieldsCache = unrefFieldsCache;
    // Lua looks "__index" or "__newindex" up in the metatable on every field
    // access. Set first into a table that never grows, they stay where their
    // hash leads and are found at the first probe, unless their two hashes
    // meet: with room for eight times the entries, one state in 64 (with
    // room for just the entries, one in eight: where they land depends on
    // the state's hash seed, a chain step more or none from run to run).
    if (luaL_getmetatable(state, kObjectMetatable) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_createtable(state, 0, 64);
        lua_pushvalue(state, -1);
        lua_setfield(state, LUA_REGISTRYINDEX, kObjectMetatable);
    }
    lua_pushcfunction(state, GetIndex);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, SetIndex);
    lua_setfield(state, -2, "__newindex");
    lua_pushstring(state, kObjectMetatable);
    lua_setfield(state, -2, "__name");
    setClassTable(state);
    lua_pushcfunction(state, PrintBrennacObject);
    lua_setfield(state, -2, "__tostring");
    lua_pushcfunction(state, DeleteBrennacObject);
    lua_setfield(state, -2, "__gc");
    lua_pushcfunction(state, EqBrennacObject);
    lua_setfield(state, -2, "__eq");
    lua_pop(state, 1);
    RegisterBrennacObjectMethods(brennacobject_m, sizeof brennacobject_m / sizeof brennacobject_m[0]);
    RegisterObjectMethods();
    return luaopen_ExportTables(state);
}

int luaopen_ExportTables(lua_State* state) {
    luaL_newmetatable(state, kTableMetatable);
    setClassTable(state);
    lua_pushcfunction(state, GetTableIndex);
    lua_setfield(state, -2, "__index");
    lua_pop(state, 1);
    TBrennacGame* g = game();
    if (!g)
        return 0;
    for (int id = 0; id <= eComponents; ++id) {
        lua_createtable(state, 0, 1);
        lua_pushinteger(state, id);
        lua_setfield(state, -2, "tableId");
        luaL_setmetatable(state, kTableMetatable);
        lua_setglobal(state, g->GetTableNamePlural(id, true).c_str());
    }
    return 0;
}
