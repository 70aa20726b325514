// The field schema of a table: the ordered list of its fields, each with its
// value kind, version range and place in an object's data or temporary block.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/wxstring.h"
#include "data/datakinds.h"

class TBrennac;
class TBrennacObject;

// Table ids: 0 to 43 for the registered tables, -1 for the game table.
enum eBrennacTable : int {
    eAnyTable = -2,
    eGame = -1,
    eCharacters = 0,
    eInterfaces = 1,
    eButtons = 2,
    eFonts = 3,
    eScenes = 4,
    ePoints = 5,
    eObjects = 6,
    eActions = 7,
    eActionParts = 8,
    eAnimations = 9,
    eConditions = 10,
    eDialogs = 11,
    eDialogParts = 12,
    eSprites = 13,
    eTexts = 14,
    eCursors = 15,
    eCommentSets = 16,
    eOutfits = 17,
    eLanguages = 18,
    eTextLanguages = 19,
    eValues = 20,
    eLoadings = 21,
    eParticles = 22,
    eParticleContainers = 23,
    eActiveTexts = 24,
    eActiveActions = 25,
    eActiveAnimations = 26,
    eCommentSetEntries = 27,
    eAnimationFrames = 28,
    eWaySystems = 29,
    eScripts = 30,
    eInterfaceClasses = 31,
    eActionAreas = 32,
    eAreaActions = 33,
    eScriptVariables = 34,
    eModels = 35,
    eShaders = 36,
    eAudioBusses = 37,
    eEvents = 38,
    ePlugins = 39,
    eBlockContainers = 40,
    eBlocks = 41,
    eCurves = 42,
    eComponents = 43,
};

// Where objects or fields are stored: game data only, savegame only, or both.
enum eSaveGame : int {
    eSaveGameNo = 0,
    eSaveGameOnly = 1,
    eSaveGameBoth = 2,
};

// One entry of a database's field-id table: the table that has the field,
// its position in that table's field list, and whether the entry is valid.
// Beside them, where the value lives when the field is in the data block
// (its table, kind and offset; nothing otherwise or when unknown), copied
// from the descriptor so that a read finds the value without visiting it.
struct TFieldIdEntry {
    int table = -1;
    int index = -1;
    bool valid = false;
    // The placement in one word, read with one load: the low half is
    // PlacedKey(table, kind), the high half the offset; kNotPlaced for none.
    uint64_t placed = kNotPlaced;

    static constexpr uint64_t kNotPlaced = 0x80000000u;  // a key no table and kind give
    // Kinds are below 64, so every table has keys of its own.
    static constexpr uint32_t PlacedKey(int table, int kind) {
        return static_cast<uint32_t>(table) * 64u + static_cast<uint32_t>(kind);
    }
    void Place(int table, int kind, int offset) {
        placed = static_cast<uint64_t>(static_cast<uint32_t>(offset)) << 32 | PlacedKey(table, kind);
    }
    void Unplace() { placed = kNotPlaced; }
};

class TTypeData {
public:
    TTypeData(int id, eTypeData kind, int versionIn, int versionOut);
    TTypeData(int id, eTypeData kind, eBrennacTable linkTable, int versionIn, int versionOut);
    TTypeData(int id, eTypeData kind, eSaveGame saveGame, int versionIn, int versionOut, int saveGameIn,
              int saveGameOut, eBrennacTable linkTable);

    TTypeData(const TTypeData&) = default;
    TTypeData(TTypeData&&) = default;
    TTypeData& operator=(const TTypeData&) = default;
    TTypeData& operator=(TTypeData&&) = default;

    // Field id and value kind only.
    bool operator==(const TTypeData& o) const { return m_id == o.m_id && m_kind == o.m_kind; }

    int GetDescription() const { return m_id; }
    eTypeData GetType() const { return m_kind; }
    eBrennacTable GetTypeLink() const { return m_linkTable; }
    int GetVersionIn() const { return m_versionIn; }
    int GetVersionOut() const { return m_versionOut; }
    int GetVersionSaveGameIn() const { return m_saveGameIn; }
    int GetVersionSaveGameOut() const { return m_saveGameOut; }
    eSaveGame GetSaveGameType() const { return m_saveGame; }
    int GetOffset() const { return m_offset; }
    bool IsTempType() const { return m_temporary; }
    bool IsInFile() const { return m_inFile; }
    bool IsFittingSaveGameType(bool saveGame) const;

    // The descriptor answered for a field a table does not have.
    static const TTypeData& Empty();

private:
    friend class TTypeGroup;
    TTypeData() = default;

    int m_id = -1;
    eBrennacTable m_linkTable = eAnyTable;
    eTypeData m_kind = static_cast<eTypeData>(-1);
    int m_versionIn = 0;
    int m_versionOut = 0;
    int m_saveGameIn = -1;
    int m_saveGameOut = -1;
    eSaveGame m_saveGame = eSaveGameNo;
    int m_offset = 0;
    bool m_temporary = false;
    bool m_inFile = false;
};

class TTypeGroup {
public:
    using CreateFn = void (*)(TBrennacObject*);
    using NameInListFn = wxString (*)(const TBrennacObject*);

    TTypeGroup(TBrennac* owner, int nameId, eBrennacTable table, eSaveGame saveGame, int versionIn, int versionOut,
               int saveGameIn, int saveGameOut);
    TTypeGroup(TBrennac* owner, int nameId, eBrennacTable table, int versionIn, int versionOut);
    ~TTypeGroup();
    TTypeGroup(const TTypeGroup&) = delete;
    TTypeGroup& operator=(const TTypeGroup&) = delete;

    void ClearTypes(int loadedVersion, int currentVersion);
    // Adds the field when it exists for the loaded or the current version and
    // writes its offset, temporary and in-file members into the argument.
    // Refused (with a log line) for a field id outside the owner's field-id table.
    void AddType(TTypeData&& field);

    void SetCreate(CreateFn fn) { m_create = fn; }
    void SetInit(CreateFn fn) { m_init = fn; }
    void SetNameInList(NameInListFn fn) { m_nameInList = fn; }
    void OnCreate(TBrennacObject* object) const;
    void OnInit(TBrennacObject* object) const;
    bool GetNameInList(const TBrennacObject* object, wxString& out) const;

    void SetupNeededTypes(bool saveGame, bool linksOnly, bool skipTemporary);
    bool IsFittingSaveGameType(bool saveGame) const;
    // Whether a file of this kind and version stores the table.
    bool AppliesToFileVersion(bool saveGame, int fileVersion) const;

    // The data-block offset of a field of this table that has the kind and
    // is not temporary; false for any other field, whose lookup then takes
    // the full way (and its log lines).
    bool GetDataOffset(int fieldId, eTypeData kind, int& offset) const {
        const uint64_t bounds = m_quickBounds;
        if (static_cast<uint32_t>(fieldId) >= static_cast<uint32_t>(bounds) || static_cast<uint32_t>(kind) >= 64u)
            return false;
        const uint64_t placed = m_fieldIds[fieldId].placed;
        if (static_cast<uint32_t>(placed) != static_cast<uint32_t>(bounds >> 32) + static_cast<uint32_t>(kind))
            return false;
        offset = static_cast<int>(placed >> 32);
        return true;
    }

    // The place cache: by field id, the data-block place a lookup of
    // GetDataOffset found last, in one word: the offset in the high half,
    // the finding schema's place key plus PlaceKind(kind) in the low half
    // (0: none). An object holds its schema's key, so that a field access
    // finds the place without reading the schema, and the load of the value
    // need not wait for the object's schema pointer. A word only ever holds
    // what GetDataOffset of its schema answers: every change of a field's
    // placement empties the field's word, and keys are never reused.
    static constexpr uint32_t kPlaceCacheSize = 2048;
    static std::atomic<uint64_t> s_placeCache[kPlaceCacheSize];
    static constexpr uint32_t PlaceKind(eTypeData kind) { return static_cast<uint32_t>(kind) + 1; }
    // This schema's key: a multiple of 256 unique among all schemas ever
    // made, or 0 (no caching) once the keys run out.
    uint32_t GetPlaceKey() const { return m_placeKey; }
    // Keeps a place GetDataOffset found in the cache.
    void RememberPlace(int fieldId, eTypeData kind, int offset) const;
    // Empties the words of the fields from `from` on, `count` of them.
    static void ForgetPlaces(int from, int count);

    const TTypeData& GetTypeData(int fieldId) const;
    const TTypeData* GetTypeDataPtr(int fieldId) const;
    int GetType(int fieldId, bool logMissing) const;
    eBrennacTable GetTypeLink(int fieldId) const;

    void SetScrambled(int seed);
    bool IsScrambled() const { return m_scrambled; }

    // Sets a new object's data block (GetSizeData() bytes at block) to the
    // created values of every field.
    void ConstructBlock(unsigned char* block) const;

    const std::vector<TTypeData*>& GetTypes() const { return m_types; }
    const std::vector<TTypeData*>& GetNeededTypes() const { return m_needed; }
    uint32_t GetSizeData() const { return m_sizeData; }
    uint32_t GetSizeTempData() const { return m_sizeTemp; }
    int GetLoadedVersion() const { return m_loadedVersion; }
    int GetCurrentVersion() const { return m_currentVersion; }
    eBrennacTable GetTypeElement() const { return m_table; }
    eSaveGame GetSaveGameType() const { return m_saveGame; }
    int GetDescription() const { return m_nameId; }
    int GetVersionIn() const { return m_versionIn; }
    int GetVersionOut() const { return m_versionOut; }
    int GetVersionSaveGameIn() const { return m_saveGameIn; }
    int GetVersionSaveGameOut() const { return m_saveGameOut; }
    TBrennac* GetBrennac() const { return m_owner; }

private:
    void logMissing(int fieldId) const;
    // For an entry of this table: copies in the placement of the descriptor
    // it names, or clears it when that is not a data-block field.
    void refreshPlacement(TFieldIdEntry& entry) const;

    // The owner's field-id table, read by GetDataOffset; taken when fields
    // are added (the owner allocates it once, before its schemas are set up).
    const TFieldIdEntry* m_fieldIds = nullptr;
    // Its size (low half) and this table's PlacedKey base (high half), read
    // with one load.
    uint64_t m_quickBounds = 0;

    std::vector<TTypeData*> m_types;
    std::vector<TTypeData*> m_needed;
    // A new object's data block with the created values of the plain kinds
    // (copied whole) in place, and the data-block fields whose values are
    // constructed one by one.
    std::vector<unsigned char> m_blankBlock;
    std::vector<std::pair<uint32_t, eTypeData>> m_constructedFields;
    uint32_t m_sizeData = 0;
    uint32_t m_sizeTemp = 0;
    int m_loadedVersion = 0;
    int m_currentVersion = 0;
    eBrennacTable m_table;
    eSaveGame m_saveGame;
    int m_nameId;
    int m_versionIn;
    int m_versionOut;
    int m_saveGameIn;
    int m_saveGameOut;
    CreateFn m_create = nullptr;
    CreateFn m_init = nullptr;
    NameInListFn m_nameInList = nullptr;
    TBrennac* m_owner;
    bool m_scrambled = false;
    uint32_t m_placeKey;
};
