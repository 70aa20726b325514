// Helpers of the project-file tests: a game database filled with a value of
// every kind in every stored field, and the text form used to compare two
// databases.
#pragma once

#include <string>
#include <vector>

#include "data/schema/brennacgame.h"
#include "data/table.h"
#include "data/schema/tabletypes.h"
#include "files/binaryProjectReader.h"
#include "files/brennacLoad.h"
#include "files/xmlWriter.h"

namespace projecttest {

// A string that needs escaping in XML and is not ASCII.
inline const char* kAwkwardText = "say \"hi\" <now> & 'then' \xC3\xBC";

inline void fillValue(TBrennacObject& o, const TTypeData& t, int seed, TBrennac& db) {
    void* place = o.GetData(t);
    if (!place)
        return;
    const int k = seed % 7;
    switch (t.GetType()) {
    case TYPE_BOOL: GetRefBool(place) = (seed & 1) != 0; break;
    case TYPE_INT: GetRefInt(place) = seed * 37 - 1000; break;
    case TYPE_STRING:
        GetRefString(place) = TCharHolder((std::string(kAwkwardText) + std::to_string(seed)).c_str());
        break;
    case TYPE_PATH: GetRefPath(place) = TCharHolder(("pics/p" + std::to_string(seed) + ".png").c_str()); break;
    case TYPE_FLOAT: GetRefFloat(place) = 0.1f * static_cast<float>(seed) + 1e-7f; break;
    case TYPE_VRECT: GetRefVRect(place) = {wxRect(k, -k, 10 + k, 20), wxRect(1, 2, 3, 4)}; break;
    case TYPE_VSPRITE: {
        TSprite s;
        s.SetPath(TCharHolder("anim/frame.png"));
        s.SetName(TCharHolder(kAwkwardText));
        s.SetPosition(wxPoint(k, -3));
        s.SetPause(40 + k);
        GetRefVSprite(place) = {s, TSprite()};
        break;
    }
    case TYPE_VPOINT: GetRefVPoint(place) = {wxPoint(k, 2), wxPoint(-5, 7)}; break;
    case TYPE_VSTRING: GetRefVString(place) = {TCharHolder("one"), TCharHolder(kAwkwardText)}; break;
    case TYPE_VINT: GetRefVInt(place) = {seed, -seed, 0}; break;
    case TYPE_VPATH: GetRefVPath(place) = {TCharHolder("a/b.ogg")}; break;
    case TYPE_VFLOAT: GetRefVFloat(place) = {1.5f, -0.3f, 3.4e38f, 1e-30f}; break;
    case TYPE_POINT: GetRefPoint(place) = wxPoint(seed, -seed); break;
    case TYPE_RECT: GetRefRect(place) = wxRect(k, k + 1, 30 + k, 40); break;
    case TYPE_SPRITE: {
        TSprite& s = GetRefSprite(place);
        s.SetPath(TCharHolder("bg/back.png"));
        s.SetName(TCharHolder("back"));
        s.SetPosition(wxPoint(3, k));
        s.SetPause(k);
        break;
    }
    case TYPE_VTEXT: {
        TTextLanguage t1;
        t1.text = TCharHolder(kAwkwardText);
        t1.speech = TCharHolder("speech/line.ogg");
        t1.language = k;
        GetRefVText(place) = {t1};
        break;
    }
    case TYPE_VBOOL: GetRefVBool(place) = {true, false, (seed & 1) != 0}; break;
    case TYPE_LINK: {
        const TLink& l = GetRefLink(place);
        if (l.IsParentLink() || l.GetId() != TId())
            break;
        const int table = t.GetTypeLink() >= 0 ? t.GetTypeLink() : eScenes;
        TBList targets;
        db.GetList(table, targets, false);
        if (!targets.empty() && targets.front())
            o.SetLink(t.GetDescription(), targets.front()->GetId(), false);
        break;
    }
    case TYPE_LINKS: {
        const TLinkList& list = GetRefLinks(place);
        if (!list.empty())
            break;
        const int table = t.GetTypeLink() >= 0 ? t.GetTypeLink() : eTexts;
        TBList targets;
        db.GetList(table, targets, false);
        for (TBrennacObject* target : targets)
            if (target)
                o.SetLink(t.GetDescription(), target->GetId(), false);
        break;
    }
    default: break;
    }
}

inline void fillObject(TBrennacObject& o, int seed, TBrennac& db) {
    const TTypeGroup* group = o.GetTypeGroup();
    if (!group)
        return;
    int n = seed;
    for (const TTypeData* t : group->GetTypes())
        if (!t->IsTempType())
            fillValue(o, *t, ++n, db);
}

// A database with perTable objects in every table (the savegame-only tables
// included) and a value in every field.
inline void populate(TBrennacGame& db, int perTable = 2) {
    for (TTable* table : db.GetRegisteredTables())
        for (int i = 0; i < perTable; ++i) {
            // Tables of older data versions only hold nothing in current data.
            const TTypeGroup* g = table->GetTypeGroup();
            if (!g->AppliesToFileVersion(false, 207) && !g->AppliesToFileVersion(true, 207))
                break;
            TBrnObjRef o = db.CreateObject(table->GetIdentifier(), TBrnObjRef(), -1, true);
            o.SetName(TCharHolder((std::string("obj ") + std::to_string(i) + " & <" +
                                   std::to_string(static_cast<int>(table->GetIdentifier())) + ">")
                                      .c_str()));
        }
    int seed = 1;
    fillObject(*db.GetGamePointer(), seed, db);
    for (TTable* table : db.GetRegisteredTables()) {
        TBList list;
        table->GetList(list, false);
        for (TBrennacObject* o : list)
            if (o)
                fillObject(*o, seed += 13, db);
    }
    db.BeforeSave();
    // Loading runs the initialisation hooks, which reset run-time values:
    // the source is brought to the same state.
    db.GetGameSchema()->OnInit(db.GetGamePointer());
    for (TTable* table : db.GetRegisteredTables()) {
        TBList list;
        table->GetList(list, false);
        for (TBrennacObject* o : list)
            if (o && table->GetTypeGroup())
                table->GetTypeGroup()->OnInit(o);
    }
    // The project formats do not store the game object's name.
    db.GetGamePointer()->GetNameNonConst().Clear();
    db.SetProjectType(0);
    db.SetRevision(17);
}

// The whole game data as XML text.
inline std::string xmlText(TBrennacGame& db) {
    TXMLStringWriter w;
    w.SetSaveGame(false);
    if (!brnSaveData(db, w, nullptr, false))
        return "<failed>";
    const TMemoryBuffer& b = w.GetBuffer();
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
}

// The savegame state as XML text.
inline std::string savegameXml(TBrennacGame& db) {
    TXMLStringWriter w;
    w.SetSaveGame(true);
    if (!brnSaveData(db, w, nullptr, true))
        return "<failed>";
    const TMemoryBuffer& b = w.GetBuffer();
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
}

// The binary image of the game data (savegame state with saveGame).
inline std::string binaryImage(TBrennacGame& db, bool saveGame = false) {
    TXMLStringWriter w;
    if (!brnBinarySave(db, wxFileName(), nullptr, saveGame, &w))
        return std::string();
    const TMemoryBuffer& b = w.GetBuffer();
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
}

// The first line where two texts differ, with its neighbours; empty when
// they are equal.
inline std::string firstDifference(const std::string& a, const std::string& b) {
    if (a == b)
        return std::string();
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const size_t from = at > 160 ? at - 160 : 0;
    return "at byte " + std::to_string(at) + "\nexpected: " + a.substr(from, 240) +
           "\n---- got: " + b.substr(from, 240);
}

// A number as the binary format stores it.
inline std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A binary image around an uncompressed body.
inline std::string imageOf(const std::string& body) {
    return "BBIN" + le32(0) + le32(static_cast<uint32_t>(body.size())) + le32(static_cast<uint32_t>(body.size())) +
           body;
}

// The inflated body of a binary image.
inline std::string bodyOf(const std::string& image) {
    TMemoryBuffer body;
    if (!brnBinaryImageBody(reinterpret_cast<const unsigned char*>(image.data()), image.size(), body))
        return std::string();
    return std::string(reinterpret_cast<const char*>(body.GetData()), body.GetLen());
}

}  // namespace projecttest
