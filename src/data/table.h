// All objects of one table: kept in ascending object number, found by number
// through a number index (binary search behind it) and by name
// through a name index built on the first name lookup and kept current
// incrementally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/hashmap.h"
#include "base/wxstring.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "data/idindex.h"
#include "data/typegroup.h"

class TBrennac;
class TObjectSlab;
class TObjectPool;
class TSlabArena;
class TProjectFileWriter;

class TTable {
public:
    // Where a load's objects of one table go: slabs for an announced count
    // of objects (cut from an arena while it has room), made as they are
    // needed. The table keeps one for the objects it makes itself (see
    // Reserve); a load that reads a part of the table's block on another
    // thread keeps its own (see MakeLoadObject).
    class TLoadPlaces {
    public:
        TLoadPlaces() = default;
        TLoadPlaces(size_t count, TSlabArena* arena) : m_places(count), m_arena(arena) {}
        ~TLoadPlaces() { Close(); }
        TLoadPlaces(const TLoadPlaces&) = delete;
        TLoadPlaces& operator=(const TLoadPlaces&) = delete;
        // The slab the next object of that schema goes to, made when none
        // is open and places are announced; null for none.
        TObjectSlab* Slab(const TTypeGroup* schema);
        // After an object was made: the slab is closed once it is full.
        void Made();
        // Closes the open slab; no place is announced any more.
        void Close();
        void Announce(size_t count, TSlabArena* arena) {
            m_places = count;
            m_arena = arena;
        }
        void DropArena() { m_arena = nullptr; }

    private:
        TObjectSlab* m_slab = nullptr;
        size_t m_places = 0;  // places later slabs are to have
        TSlabArena* m_arena = nullptr;
    };

    // Largest object number a table hands out (a signed 24-bit value).
    static constexpr int kMaxObjectNumber = 8388607;

    TTable(TBrennac* owner, int nameId, int tableId, const wxString& enumeratorName, int gameId, TTypeGroup* schema,
           int activeLinkField, bool flag);
    ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    void Clear();

    // ---- lookup ----
    // Inline: every link followed and every script lookup by id comes here.
    // The index holds the object beside its position: one read answers.
    TBrennacObject* GetObject(const TId& id) const {
        if (const TIdIndex::Slot* slot = m_index.find(id.nr))
            return static_cast<size_t>(slot->position) < m_objects.size() ? slot->object : nullptr;
        return objectAt(id.nr);
    }
    bool GetObject(const TId& id, TBrnObjRef& out, bool silent) const;
    bool GetObjectPosition(const TId& id, size_t& position) const;
    bool GetByName(const wxString& name, TBrnObjRef& out);
    TBrennacObject* GetObject(const wxString& name) const;
    bool GetObjectPosition(const wxString& name, const TId& id, size_t& position) const;
    bool GetObjectPosition(const TCharHolder& name, const TId& id, size_t& position) const;
    bool GetList(TBList& list, bool byOrder) const;
    bool GetObjectAtPosition(TBrennacObject** out, int position) const;
    size_t GetCount() const { return m_objects.size(); }
    // Makes room for more objects, so that a load that knows its count does
    // not grow the list and the index step by step; the objects created next
    // share one allocation (a slab) while its places last. With an arena,
    // the slabs are cut from it until DropSlabArena.
    void Reserve(size_t more, TSlabArena* arena = nullptr);
    // Slabs come from the heap again (the arena may go).
    void DropSlabArena() { m_loadPlaces.DropArena(); }
    // An object of this table for a load that reads a part of the table's
    // block apart from it (on another thread, while others read other
    // parts): in places, not yet in the table (see TakeLoaded). Touches no
    // state of the table.
    TBrennacObject* MakeLoadObject(int number, int order, TLoadPlaces& places) const;
    // Takes objects made so, in ascending numbers each above the table's
    // last; false, taking none, when they are not. Room is made for these
    // and the more to come.
    bool TakeLoaded(const std::vector<TBrennacObject*>& objects, size_t more = 0);
    // The same with the objects' numbers as they were made, kept beside them
    // by the thread that made them: the objects themselves are not read
    // (their memory may sit in another core's cache).
    bool TakeLoaded(const std::vector<TBrennacObject*>& objects, const std::vector<int32_t>& numbers, size_t more = 0);

    eBrennacTable GetIdentifier() const { return m_tableId; }
    int GetDescription() const { return m_nameId; }
    const wxString& GetTableName() const { return m_enumeratorName; }
    TTypeGroup* GetTypeGroup() const { return m_schema; }
    bool GetTypeGroup(int& nameId, const TTypeGroup** schema) const;
    int GetActiveLinkField() const { return m_activeLinkField; }
    bool GetFlag() const { return m_flag; }
    int GetGameId() const { return m_gameId; }
    int GetNextId() const { return m_nextId; }
    TBrennac* GetOwner() const { return m_owner; }

    // ---- creation and removal ----
    TBrennacObject* CreateObject(TBrennacObject* parent, int parentField, bool create, bool init);
    TBrennacObject* CreateObjectWithId(const TId& id, int order);
    TBrennacObject* CreateObjectLoad(int number, bool defaultName = true);
    void NotifyNewId(int number);
    bool RemoveObject(TBrennacObject* object, bool release);
    void ObjectNameChanged(const TBrennacObject* object, int oldPosition);

    // ---- ordering of siblings ----
    bool MoveOrderFirst(const TBrennacObject* object);
    bool MoveOrderLast(const TBrennacObject* object);
    bool MoveOrderUp(const TBrennacObject* object);
    bool MoveOrderDown(const TBrennacObject* object);

    // ---- active tables ----
    bool IsActiveTable() const;
    void ResetActiveData();
    TBrennacObject* CreateActiveObject(const TId& mirrored);
    TBrennacObject* GetActiveObject(const TId& mirrored) const;

    // ---- versioning ----
    void InitVersionedId() { m_versionedId = m_nextId - 1; }
    void SetVersionedId(long id) { m_versionedId = static_cast<int>(static_cast<uint32_t>(id)); }
    int GetVersionedId() const { return m_versionedId; }

    // ---- change analysis against another version of the project ----
    // The roots of new subtrees: new objects whose parent is not new.
    void GetNewObjects(TBList& list) const;
    // Objects of other that existed at versioning time and are missing here.
    void GetDeletedObjects(const TTable* other, TBList& list) const;
    // Old objects changed since versioning.
    void GetChangedObjects(TBList& list) const;
    // How many objects changed both here and in other.
    int GetConflictedObjectsCount(const TTable* other) const;

    // ---- merging ----
    // Pastes into this table's database the objects new in sourceTable.
    void ImportNewObjects(const TBrennac& source, TTable* sourceTable);
    // Takes over the changes of other up to the next conflict (resumable
    // through info.position; -1 when the walk is done).
    void MergeObjects(const TTable* other, TBrnObjectCompareInfo& info);
    // Gives an imported or changed object the place among its siblings that
    // its counterpart has in source.
    static void FixOrderOfImportedObject(TBrennacObject* object, const TBrennac& source, HashMap<TId, TId>& toSource,
                                         HashMap<TId, TId>& fromSource, HashMap<TId, bool>& pending);
    // The ids of the objects whose counterpart changed, handed over once.
    void TakeMergeList(std::vector<TId>& out);
    size_t GetMergeListSize() const { return m_mergeList.size(); }

    // ---- pasting ----
    void BeginPaste() { m_pasteStart = static_cast<int>(m_objects.size()); }
    // Appends a copy of source under the next number; null for an empty
    // source. With parent (-1,-1) the copy keeps the source's parent.
    TBrennacObject* PasteObject(const TBrennacObject* source, const TId& parent, int parentField);
    // Links the objects pasted since BeginPaste into their parents and
    // adapts their links.
    void EndPaste(bool notify);
    int GetPasteStart() const { return m_pasteStart; }

    void CreateTempData();
    void RemoveTempData();

    size_t GetSizeMemory() const;
    long GetSizeMemory(const TBrennacObject& object, bool flag) const;

    // Writes the table when a file of this kind and version stores it; the
    // project writer's caller knows both. Always true.
    bool Serialize(TProjectFileWriter& writer, bool saveGame, int fileVersion);
    void ValidateParentLinks() const;

private:
    TBrennacObject* makeObject(int number, int order, bool defaultName = true);
    void closePool();
    void append(TBrennacObject* object, int number);
    void insertSorted(TBrennacObject* object);
    void rebuildIndex();
    void shiftPositions(size_t from, int delta);
    bool findPosition(int number, size_t& position) const;
    TBrennacObject* objectAt(int number) const;  // past the index
    // A number no object has, for a counter that ran past the largest one;
    // -1 when every number is taken.
    int findFreeNumber() const;
    bool siblings(const TBrennacObject* object, TBList& list, int& index) const;
    void mergePendingNames();
    void insertIntoNameIndex(TBrennacObject* object, size_t& lo);

    // Number to object and position, kept in step with m_objects.
    TIdIndex m_index;
    eBrennacTable m_tableId;
    int m_nameId;
    wxString m_enumeratorName;
    TTypeGroup* m_schema;
    std::vector<TBrennacObject*> m_objects;
    std::vector<TBrennacObject*> m_nameIndex;
    std::vector<TBrennacObject*> m_pendingNames;
    bool m_nameIndexBuilt = false;
    // Ids, not pointers: the user may remove objects between merge steps.
    std::vector<TId> m_mergeList;
    int m_activeLinkField;
    bool m_flag;
    int m_gameId;
    int m_versionedId = -1;
    int m_pasteStart = -1;
    int m_nextId = 0;
    TBrennac* m_owner;
    // Where the next objects of a load go (see Reserve).
    TLoadPlaces m_loadPlaces;
    // Where the objects made outside a load's slab go.
    TObjectPool* m_pool = nullptr;
};
