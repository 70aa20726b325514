/*
 * Builds a small game database and offers helpers that create named objects, search the link index
 * and read back log output. The constructor registers the tables, InitWithVersion then runs one
 * add function per type group, and NewGame starts on the finished schema. The groups share one
 * field-id table, so a version change rebuilds them together. The log capture is independent of
 * the database and swaps the active log target while it lives.
 */
#include "testschema.h"

namespace ts {

namespace {

// The range of SceneNew includes the current 207, so the field is in the data block and can be set
// here even when the loaded version is 150.
void sceneCreate(TBrennacObject* o) { o->SetValue(SceneNew, 42, eSendNever); }

void addGameFields(TTypeGroup& g) {
    g.AddType(TTypeData(GameInt, TYPE_INT, -1, -1));
    g.AddType(TTypeData(GameScenes, TYPE_LINKS, eScenes, -1, -1));
}

void addSceneFields(TTypeGroup& g) {
    g.SetCreate(sceneCreate);
    g.AddType(TTypeData(SceneBool, TYPE_BOOL, -1, -1));
    g.AddType(TTypeData(SceneInt, TYPE_INT, -1, -1));
    g.AddType(TTypeData(SceneFloat, TYPE_FLOAT, -1, -1));
    g.AddType(TTypeData(SceneName, TYPE_STRING, -1, -1));
    g.AddType(TTypeData(ScenePath, TYPE_PATH, -1, -1));
    g.AddType(TTypeData(SceneObjects, TYPE_LINKS, eObjects, -1, -1));
    g.AddType(TTypeData(SceneLink, TYPE_LINK, eObjects, -1, -1));
    g.AddType(TTypeData(ScenePoint, TYPE_POINT, -1, -1));
    g.AddType(TTypeData(SceneRect, TYPE_RECT, -1, -1));
    g.AddType(TTypeData(SceneSprite, TYPE_SPRITE, -1, -1));
    g.AddType(TTypeData(SceneInts, TYPE_VINT, -1, -1));
    g.AddType(TTypeData(ScenePoints, TYPE_VPOINT, -1, -1));
    g.AddType(TTypeData(SceneStrings, TYPE_VSTRING, -1, -1));
    g.AddType(TTypeData(SceneTexts, TYPE_VTEXT, -1, -1));
    g.AddType(TTypeData(SceneRefs, TYPE_LINKS, -1, -1));
    // Loading 150 lies in [100, 180) but 207 does not, so the field goes to the temporary block;
    // loading 207 leaves it out altogether.
    g.AddType(TTypeData(SceneOld, TYPE_STRING, 100, 180));
    g.AddType(TTypeData(SceneNew, TYPE_INT, 180, -1));
    g.AddType(TTypeData(SceneChild, TYPE_LINK, eObjects, -1, -1));
    g.AddType(TTypeData(SceneFloats, TYPE_VFLOAT, -1, -1));
    g.AddType(TTypeData(SceneBools, TYPE_VBOOL, -1, -1));
    g.AddType(TTypeData(SceneRects, TYPE_VRECT, -1, -1));
    g.AddType(TTypeData(SceneSprites, TYPE_VSPRITE, -1, -1));
    g.AddType(TTypeData(ScenePaths, TYPE_VPATH, -1, -1));
}

void addObjectFields(TTypeGroup& g) {
    g.AddType(TTypeData(ObjInt, TYPE_INT, -1, -1));
    g.AddType(TTypeData(ObjLink, TYPE_LINK, -1, -1));
    g.AddType(TTypeData(ObjRefs, TYPE_LINKS, -1, -1));
    g.AddType(TTypeData(ObjChildren, TYPE_LINKS, eObjects, -1, -1));
    g.AddType(TTypeData(ObjName, TYPE_STRING, -1, -1));
}

void addValueFields(TTypeGroup& g) {
    g.AddType(TTypeData(ValueInt, TYPE_INT, -1, -1));
    g.AddType(TTypeData(ValueFloat, TYPE_FLOAT, -1, -1));
}

void addConditionFields(TTypeGroup& g) {
    g.AddType(TTypeData(ConditionConditions, TYPE_LINKS, eConditions, -1, -1));
    g.AddType(TTypeData(ConditionInt, TYPE_INT, -1, -1));
}

void addActiveTextFields(TTypeGroup& g) {
    // A savegame-only field is judged by its savegame range alone, and -1 at both ends admits
    // every version.
    g.AddType(TTypeData(ActiveTextLink, TYPE_LINK, eSaveGameOnly, -1, -1, -1, -1, eTexts));
}

}  // namespace

TTestBrennac::TTestBrennac(int loadedVersion) : TBrennac(new TTypeGroup(this, 100, eGame, -1, -1), kDataVersion) {
    CreateTables(44);
    AddTable(XmlScenes, eScenes, L"eScenes", L"Scene", L"Scenes", new TTypeGroup(this, XmlScenes, eScenes, -1, -1), -1,
             false);
    AddTable(XmlObjects, eObjects, L"eObjects", L"Object", L"Objects",
             new TTypeGroup(this, XmlObjects, eObjects, -1, -1), -1, false);
    AddTable(XmlConditions, eConditions, L"eConditions", L"Condition", L"Conditions",
             new TTypeGroup(this, XmlConditions, eConditions, -1, -1), -1, false);
    AddTable(XmlValues, eValues, L"eValues", L"Value", L"Values", new TTypeGroup(this, XmlValues, eValues, -1, -1), -1,
             false);
    AddTable(XmlActiveTexts, eActiveTexts, L"eActiveTexts", L"ActiveText", L"ActiveTexts",
             new TTypeGroup(this, XmlActiveTexts, eActiveTexts, eSaveGameOnly, -1, -1, -1, -1), ActiveTextLink, false);
    CompleteTables();
    // Needs the tables registered above, because it fetches their groups by table number. Called
    // from this constructor, it runs this class's version, which also counts in initCount.
    InitWithVersion(loadedVersion);
    NewGame();
}

void TTestBrennac::InitWithVersion(int version) {
    // Asking for the version already built changes nothing, initCount included.
    if (version == GetSchemaVersion())
        return;
    ++initCount;
    AllocFieldIdTable(kFieldIdCount);
    // Adding fields leaves the entries of omitted ones alone, so without this SceneOld would keep
    // a valid entry after going from 150 to 207.
    InvalidateFieldIds();
    struct Setup {
        TTypeGroup* group;
        void (*add)(TTypeGroup&);
    };
    const Setup setups[] = {
        {GetGameSchema(), addGameFields},          {GetTypeGroup(eScenes), addSceneFields},
        {GetTypeGroup(eObjects), addObjectFields}, {GetTypeGroup(eConditions), addConditionFields},
        {GetTypeGroup(eValues), addValueFields},   {GetTypeGroup(eActiveTexts), addActiveTextFields},
    };
    for (const Setup& s : setups) {
        s.group->ClearTypes(version, kDataVersion);
        s.add(*s.group);
    }
    SetSchemaVersion(version);
}

TBrnObjRef NamedObject(TBrennac& db, int table, const char* name, const TBrnObjRef& parent, int field) {
    TBrnObjRef o = db.CreateObject(table, parent, field, false);
    o.SetName(TCharHolder(name));
    return o;
}

bool HasLinkRef(const TBrennac& db, const TId& source, const TId& target, int field) {
    // All three must match; the same pair linked through another field does not count.
    for (const TLinkRef& r : db.GetLinkRefs())
        if (r.source == source && r.target == target && r.field == field)
            return true;
    return false;
}

LogCapture::LogCapture() : m_file(std::tmpfile()), m_target(new wxLogStderr(m_file)) {
    m_previous = wxLog::SetActiveTarget(m_target);
}

// The former target is active again before this one is deleted, and the file closes last because
// the target writes to it. Nested captures must therefore end in reverse order.
LogCapture::~LogCapture() {
    wxLog::SetActiveTarget(m_previous);
    delete m_target;
    if (m_file)
        std::fclose(m_file);
}

std::string LogCapture::text() const {
    std::string out;
    if (!m_file)
        return out;
    std::fflush(m_file);
    long end = std::ftell(m_file);
    std::rewind(m_file);
    // A failed ftell gives -1, which becomes an empty text.
    out.resize(static_cast<size_t>(end > 0 ? end : 0));
    if (!out.empty())
        out.resize(std::fread(out.data(), 1, out.size(), m_file));
    // Back to the end, so that later log lines append and the next ftell measures the whole file.
    // C also requires a reposition between reading and writing the same stream.
    std::fseek(m_file, 0, SEEK_END);
    return out;
}

}  // namespace ts
