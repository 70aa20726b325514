// The in-memory game database: one object table per table id, the game
// object with its own schema, the empty object and the any-object, the table
// name maps, the field-id table, the reverse link index with the pending
// parent links, and the mapped ids of a paste or merge. Abstract: a derived
// class registers the tables and sets the schemas up for a data version.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/hashmap.h"
#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "data/table.h"
#include "data/typegroup.h"

class TTable;

// The kind of a project load: 0 the first pass of a game load (the game
// object and the Loadings table; the file's content is kept), 1 the second
// pass over the kept content, 2 a whole load in one pass (savegames, the
// clipboard).
enum TLoadingTypeEnum : int {
    eLoadingPreload = 0,
    eLoadingContinue = 1,
    eLoadingWhole = 2,
};

// One recorded link: source holds it in field and points at target. A
// pending parent link reads as (parent, child, parent field).
struct TLinkRef {
    TId source;
    TId target;
    int32_t field = -1;
};

// An old-to-new id pair of a paste or merge.
struct TMappedId {
    TId oldId;
    TId newId;
};

// Order of the reverse link index: target table, target number, source table,
// source number, field.
bool CmpLinkReferences(const TLinkRef& a, const TLinkRef& b);
// Order of the mapped ids: old table, then old number.
bool CmpMappedIds(const TMappedId& a, const TMappedId& b);

class TBrennac {
public:
    using TFieldIdEntry = ::TFieldIdEntry;

    // The table id of the private schema of the empty object and the any-object.
    static constexpr int kPrivateSchemaTable = 44;
    // Ids 0..43 are registered tables.
    static constexpr int kTableIdLimit = 44;

    TBrennac(TTypeGroup* gameSchema, int dataVersion);
    virtual ~TBrennac();
    TBrennac(const TBrennac&) = delete;
    TBrennac& operator=(const TBrennac&) = delete;

    // Sets every schema up for a data version (a derived class knows them).
    virtual void InitWithVersion(int version) = 0;
    // May prepare data before saving; false cancels the save.
    virtual bool BeforeSave() { return true; }

    // ---- field-id table ----
    // Allocates count entries when there is no table yet.
    void AllocFieldIdTable(int count);
    // Clears every entry's valid flag before the schemas are rebuilt.
    void InvalidateFieldIds();
    // Null for an id outside the table (or with no table).
    TFieldIdEntry* GetFieldIdEntry(int fieldId);
    const TFieldIdEntry* GetFieldIdEntry(int fieldId) const;
    int GetFieldIdTableSize() const { return m_fieldIdCount; }
    int GetSchemaVersion() const { return m_schemaVersion; }
    void SetSchemaVersion(int version) { m_schemaVersion = version; }
    int GetDataVersion() const { return m_dataVersion; }

    // ---- registration ----
    void CreateTables(int count);
    bool AddTable(int xmlId, int tableId, const wxString& enumeratorName, const wxString& singularName,
                  const wxString& pluralName, TTypeGroup* schema, int activeLinkField, bool flag);
    void CompleteTables() {}
    const std::vector<TTable*>& GetRegisteredTables() const { return m_registered; }

    // ---- table and schema lookup ----
    bool GetTable(int id, TTable** out);
    bool GetTableConst(int id, const TTable** out) const;
    TTypeGroup* GetTypeGroup(eBrennacTable id);
    TTypeGroup* GetTypeGroup(int id, int& xmlId);
    TTypeGroup* GetGameSchema() const { return m_gameSchema; }

    // ---- object lookup ----
    TBrennacObject* GetObjectById(const TId& id) const { return findObject(id); }
    bool GetObjectById(const TId& id, TBrnObjRef& result, bool reportMissing) const;
    bool GetObjectByName(const wxString& name, int tableId, TBrnObjRef& result);
    bool GetList(int tableId, TBList& list, bool sortByOrder) const;
    int GetListSize(int tableId) const;
    long GetSizeMemory(int tableId) const;
    TBrnObjRef GetGame() const { return TBrnObjRef(m_game); }
    TBrnObjRef GetEmptyObject() const { return TBrnObjRef(m_empty); }
    TBrnObjRef GetAnyObject() const { return TBrnObjRef(m_any); }
    TBrennacObject* GetGamePointer() const { return m_game; }
    TBrennacObject* GetEmptyPointer() const { return m_empty; }
    TBrennacObject* GetAnyPointer() const { return m_any; }
    int GetGameId() const { return m_gameId; }

    // ---- object operations ----
    TBrnObjRef CreateObject(int tableId, const TBrnObjRef& parent, int parentField, bool init);
    TBrennacObject* CreateObjectWithId(int tableId, const TId& id, int order);
    TBrnObjRef CloneObject(const TBrnObjRef& source, bool linkToParent);
    TBrnObjRef CopyObject(const TBrnObjRef& source, TBrnObjRef& parent, int parentField);
    TBrennacObject* CopyObject(const TBrennacObject* source, TBrennacObject* parent, int parentField, bool keepOrder);
    TBrnObjRef CreateActiveObject(int tableId, const TBrnObjRef& object);
    TBrnObjRef GetActiveObject(int tableId, const TId& id);
    void ResetActiveData();
    void ResetActiveData(eBrennacTable table);
    bool RemoveObject(TBrennacObject* object, bool notify, bool release);
    bool RemoveObjectWithoutChildren(TBrnObjRef& object);
    bool RemoveObjectByParent(TBrennacObject* object, bool release);
    bool RemoveParentLinkedObject(const TLink& link);
    bool ChangeOrder(const TBrnObjRef& object, TMoveOrderEnum how);

    // ---- table names ----
    const std::string& GetBrnTableName(int id, bool warn) const;
    const std::string& GetTableNameSingular(int id, bool warn) const;
    const std::string& GetTableNamePlural(int id, bool warn) const;
    int GetTableIdentifierByBrnName(const wxString& name, bool warn) const;
    int GetTableIdentifierBySingularName(const wxString& name, bool warn) const;
    int GetTableIdentifierByPluralName(const wxString& name, bool warn) const;
    int GetTableIdentifierByDescription(int xmlId, bool warn) const;

    // ---- state ----
    // Atomic: a load's helper threads mark it while they read tables (each
    // write of a value marks it; written only when it changes, so that the
    // threads do not pass its line between them).
    void SetModified(bool modified) {
        if (m_modified.load(std::memory_order_relaxed) != modified)
            m_modified.store(modified, std::memory_order_relaxed);
    }
    bool IsModified() const { return m_modified.load(std::memory_order_relaxed); }
    bool HasPath() const;
    const wxFileName& GetPath() const { return m_path; }
    void SetPath(const wxFileName& path) { m_path = path; }
    bool IsMasterProject() const { return m_projectType == 0; }
    bool IsSlaveProject() const { return m_projectType == 1; }
    void SetProjectType(int type) { m_projectType = type; }
    int GetProjectType() const { return m_projectType; }
    int GetRevision() const { return m_revision; }
    void SetRevision(int revision) { m_revision = revision; }
    // 1 from a revision of 0 or less, otherwise one more; the new revision.
    int IncreaseRevision();
    // False and no change for a slave project; otherwise becomes the master
    // and records every table's versioned id.
    bool InitAsMasterProject();
    void InitAsSlaveProject();
    void InitVersionedIds();
    // True while Clear runs and from destruction on: removals then skip their
    // database work.
    bool IsClearing() const { return m_clearing; }
    bool IsMerging() const { return m_merging; }
    void SetMerging(bool merging) { m_merging = merging; }

    void Clear();
    // Empties one table at once: its objects are dropped without unlinking
    // them one by one from the objects that still point at them.
    bool ClearTable(int tableId);
    bool NewGame();
    void CreateTempData();
    void RemoveTempData();
    void SetScrambled();

    static void CleanUp();
    static void SetBrnPlayerMode(bool on) { s_playerMode = on; }
    static bool IsBrnPlayerMode() { return s_playerMode; }
    static int GetActiveInstances() { return s_activeInstances; }
    static const std::string s_tableNameInvalid;
    static const int ScrambledSortOrder[37];

    // What a first load pass keeps for the second one; owned by this
    // database, typed by the game-files layer.
    std::shared_ptr<void>& PendingLoad() { return m_pendingLoad; }

    // ---- reverse link index ----
    // The player keeps no reverse index: the test is inline, as loads call
    // this for every link they read.
    void AddLink(const TId& source, const TId& target, int field, bool sorted) {
        if (!s_playerMode)
            indexLink(source, target, field, sorted);
    }
    bool RemoveLink(const TId& source, const TId& target, int field);
    void GetObjectsLinkedTo(const TId& target, std::vector<TLinkRef>& result) const;
    // Inline: loads call this for every child they read.
    void AddParentLink(const TId& parent, const TId& child, int field) {
        const size_t queue = inTableVector(child.table) ? static_cast<size_t>(child.table) : m_tablesById.size();
        if (queue >= m_parentQueues.size())
            sizeParentQueues();
        m_parentQueues[queue].entries.push_back(static_cast<uint32_t>(m_parentLinks.size()));
        m_parentLinks.push_back(TLinkRef{parent, child, field});
    }
    // Room for that many more pending parent links.
    void ReserveParentLinks(size_t more) { m_parentLinks.reserve(m_parentLinks.size() + more); }
    // The queue of pending parent links a child's belong to: its table's,
    // or the one past every table's for a child of no table. At most
    // ParentQueueCount() - 1.
    size_t ParentQueueOf(const TId& child) const {
        return inTableVector(child.table) ? static_cast<size_t>(child.table) : m_tablesById.size();
    }
    size_t ParentQueueCount() const { return m_tablesById.size() + 1; }
    // Parent links recorded apart from the database (a load's table read on
    // a helper thread), each list holding the links of one queue's children
    // in the order recorded.
    using TParentLinkLists = std::vector<const std::vector<TLinkRef>*>;
    // Gives the children of one queue whose numbers lie in [first, end) the
    // parent links pending for them and then those of lists, in turn: what
    // SetupParents would give them had the lists been recorded after the
    // pending ones (a later link for the same child wins). For children that
    // exist and stay while the load goes on. Different queues, or different
    // numbers of one, may be settled at once on different threads (nothing
    // else touching the database), once PrepareParentQueues has run; then
    // TakeParents marks the pending ones of the queue taken.
    void SettleParents(size_t queue, const TParentLinkLists& lists, int first = INT32_MIN, int end = INT32_MAX);
    void TakeParents(size_t queue) {
        if (queue < m_parentQueues.size())
            m_parentQueues[queue].taken = m_parentQueues[queue].entries.size();
    }
    void PrepareParentQueues() {
        if (m_parentQueues.size() < ParentQueueCount())
            sizeParentQueues();
    }
    // Records the links of lists as pending, in turn, as AddParentLink does.
    void AddParentLinks(const TParentLinkLists& lists);
    // A load's child just made takes the parent links recorded for it so
    // far when they are the next of its table's, in the order recorded;
    // SetupParents then skips them. The result is that of SetupParents
    // alone: the links a child takes are the first of its table's, so any
    // left for it were recorded later and still win.
    void TakePendingParents(TBrennacObject& child) {
        const size_t table = static_cast<size_t>(child.GetId().table);
        if (table >= m_parentQueues.size())
            return;
        const TParentQueue& q = m_parentQueues[table];
        if (q.taken < q.entries.size() && m_parentLinks[q.entries[q.taken]].target == child.GetId())
            takeParents(child);
    }
    // The pending parent links count as not taken (their children may be
    // gone): SetupParents gives every one of them.
    void ForgetTakenParents();
    void SetupParents();
    void StoreLinksCount() { m_sortedLinksCount = static_cast<int64_t>(m_links.size()); }
    void SortLinks();
    const std::vector<TLinkRef>& GetLinkRefs() const { return m_links; }
    const std::vector<TLinkRef>& GetPendingParentLinks() const { return m_parentLinks; }
    // Forgets the pending parent links recorded after the first count (a
    // load that failed half-way, whose children go with it); the rest count
    // as not taken.
    void DropPendingParentLinks(size_t count);
    int64_t GetSortedLinksCount() const { return m_sortedLinksCount; }

    // ---- comparing with another version of the project ----
    // Tables are paired by table id, up to the smaller table count.
    void GetNewObjects(TBList& list) const;
    void GetDeletedObjects(const TBrennac& other, TBList& list) const;
    void GetChangedObjects(TBList& list) const;
    int GetConflictedObjectsCount(const TBrennac& other) const;

    // ---- merging (the editor's) ----
    // Starts a paste and copies the other version's new objects into this
    // database; EndMerge finishes the paste.
    void ImportNewObjects(const TBrennac& other);
    // One merge step: takes over the other version's changes up to the next
    // conflict, which it leaves in info (thisObject set). After the last
    // table the table index is -1 again and EndMerge has run.
    void MergeObjects(const TBrennac& other, TBrnObjectCompareInfo& info);
    void EndMerge(const TBrennac& other);

    // ---- pasting (the clipboard's and the running game's duplication) ----
    void BeginPaste();
    // A copy of source under a new id in its table; with parentId (-1,-1)
    // it keeps the source's parent, otherwise it goes under parentId. The
    // pair (source id, new id) is recorded. Null when the table is unknown.
    TBrennacObject* PasteObject(const TBrennacObject* source, const TId& parentId, int parentField);
    TBrnObjRef PasteObject(const TBrnObjRef& source, const TId& parentId, int parentField);
    // Links the copies into their parents and re-targets their links from
    // the old ids to the new ones; the recorded pairs are then dropped.
    void EndPaste(bool notify);

    // ---- mapped ids ----
    TId GetMappedId(const TId& oldId) const;
    void AddMappedId(const TId& oldId, const TId& newId) {
        m_mappedIds.push_back(TMappedId{oldId, newId});
        m_mappedIdsSorted = m_mappedIds.size() <= 1;
    }
    void SortMappedIds();
    void ClearMappedIds() {
        m_mappedIds.clear();
        m_mappedIdsSorted = true;
    }
    const std::vector<TMappedId>& GetMappedIds() const { return m_mappedIds; }

private:
    struct TTableNames {
        std::string enumerator;
        std::string singular;
        std::string plural;
    };
    using NameMap = StringHashMap<wxString, int>;

    // Inline with the table's lookup: a call less on every lookup by id.
    TBrennacObject* findObject(const TId& id) const {
        if (m_game && id == m_game->GetId())
            return m_game;
        if (!inTableVector(id.table))
            return nullptr;
        const TTable* t = m_tablesById[static_cast<size_t>(id.table)];
        return t ? t->GetObject(id) : nullptr;
    }
    TBrennacObject* copyTree(const TBrennacObject* source, TBrennacObject* parent, int parentField, bool keepOrder,
                             std::vector<const TBrennacObject*>& path);
    // Both tables of one table id, or false.
    bool tablePair(const TBrennac& other, size_t id, TTable*& mine, TTable*& theirs) const;
    bool inTableVector(int id) const { return id >= 0 && static_cast<size_t>(id) < m_tablesById.size(); }
    const TTableNames* namesOf(int id, bool warn) const;
    void createGameObject();
    void sizeParentQueues() { m_parentQueues.resize(m_tablesById.size() + 1); }
    void takeParents(TBrennacObject& child);

    TFieldIdEntry* m_fieldIds = nullptr;
    int m_fieldIdCount = 0;
    int m_gameId;
    int m_dataVersion;
    int m_schemaVersion = 0;
    int m_projectType = -1;
    int m_revision = -1;
    std::vector<TLinkRef> m_parentLinks;
    // The pending parent links by their child's table (the last one for any
    // other table): their places in m_parentLinks in recording order, and
    // how many of the first were taken by their children as they were made.
    struct TParentQueue {
        std::vector<uint32_t> entries;
        size_t taken = 0;
    };
    std::vector<TParentQueue> m_parentQueues;
    std::vector<TLinkRef> m_links;
    int64_t m_sortedLinksCount = -1;
    std::vector<TMappedId> m_mappedIds;
    // A merge translates links while the pairs are still in recording order.
    bool m_mappedIdsSorted = true;
    bool m_merging = false;
    wxFileName m_path;
    std::atomic<bool> m_modified{false};
    bool m_clearing = false;
    std::vector<TTable*> m_tablesById;
    std::vector<TTable*> m_registered;
    TBrennacObject* m_game = nullptr;
    TTypeGroup* m_gameSchema;
    TTypeGroup* m_privateSchema;
    TBrennacObject* m_empty = nullptr;
    TBrennacObject* m_any = nullptr;
    NameMap m_byEnumerator{128};
    NameMap m_bySingular{128};
    NameMap m_byPlural{128};
    std::vector<TTableNames*> m_tableNames;
    std::shared_ptr<void> m_pendingLoad;

    static int s_newGameId;
    static int s_activeInstances;
    static bool s_playerMode;
    void indexLink(const TId& source, const TId& target, int field, bool sorted);
};
