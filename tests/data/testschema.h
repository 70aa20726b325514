// A small game database for the data-model tests: a game table and a few
// tables with one field of every kind that matters.
#pragma once

#include <cstdio>
#include <string>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/table.h"

namespace ts {

constexpr int kDataVersion = 207;
constexpr int kFieldIdCount = 952;

// Field ids.
enum : int {
    // game (table -1)
    GameInt = 500,
    GameScenes = 501,  // links, parent: the scenes
    // scenes (table 4)
    SceneBool = 600,
    SceneInt = 601,
    SceneFloat = 602,
    SceneName = 603,     // string
    ScenePath = 604,     // path
    SceneObjects = 605,  // links, parent: the objects
    SceneLink = 606,     // link, plain
    ScenePoint = 607,
    SceneRect = 608,
    SceneSprite = 609,
    SceneInts = 610,
    ScenePoints = 611,
    SceneStrings = 612,
    SceneTexts = 613,
    SceneRefs = 614,   // links, plain
    SceneOld = 615,    // string, versions [100, 180): temporary when loading 150
    SceneNew = 616,    // int, versions [180, -1)
    SceneChild = 617,  // link, parent
    SceneFloats = 618,
    SceneBools = 619,
    SceneRects = 620,
    SceneSprites = 621,
    ScenePaths = 622,
    // objects (table 6)
    ObjInt = 700,
    ObjLink = 701,      // link, plain
    ObjRefs = 702,      // links, plain
    ObjChildren = 703,  // links, parent: other objects
    ObjName = 704,
    // values (table 20)
    ValueInt = 328,
    ValueFloat = 805,
    // conditions (table 10)
    ConditionConditions = 844,
    ConditionInt = 845,
    // active texts (table 24, savegame only)
    ActiveTextLink = 624,
};

// XML ids of the tables.
enum : int { XmlScenes = 101, XmlObjects = 107, XmlConditions = 111, XmlValues = 326, XmlActiveTexts = 532 };

class TTestBrennac : public TBrennac {
public:
    // Builds the schemas for loadedVersion (the current version is always 207).
    explicit TTestBrennac(int loadedVersion = kDataVersion);
    void InitWithVersion(int version) override;
    int initCount = 0;
};

// Counts OnEvent calls and remembers what it was told.
// A new object of the table, named, created under the parent's field (or
// at the top without a parent).
TBrnObjRef NamedObject(TBrennac& db, int table, const char* name, const TBrnObjRef& parent = TBrnObjRef(),
                       int field = -1);

// Whether the database's link index holds source -> target through the field.
bool HasLinkRef(const TBrennac& db, const TId& source, const TId& target, int field);

class TRecordingHandler final : public TEventHandlerInterface {
public:
    void OnEvent(int field, TBrennacObject* object) override {
        ++calls;
        lastField = field;
        lastObject = object;
        if (onEvent)
            onEvent(field, object);
    }
    int calls = 0;
    int lastField = -1;
    TBrennacObject* lastObject = nullptr;
    void (*onEvent)(int, TBrennacObject*) = nullptr;
};

// Captures the log lines written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text() const;
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    FILE* m_file;
    wxLogStderr* m_target;
    wxLogStderr* m_previous;
};

}  // namespace ts
