// What every table type class shares: the data versions, the row layout of
// a field list and the helper that declares a field list on a type group.
//
// A type class keeps its fields as one constant array of TFieldRow in
// declaration order (that order fixes positions and data-block offsets) and
// declares them in InitType:
//
//   static const TFieldRow kFields[] = {
//       //  id   kind         link         vIn  vOut  savegame      sgIn sgOut
//       {  271, TYPE_STRING, eAnyTable,    -1,  -1, eSaveGameNo,   -1,  -1},
//       {  171, TYPE_LINK,   eAnimations,  -1,  -1, eSaveGameBoth, 100, -1},
//   };
//   void TTObject::InitType(TTypeGroup& group, int loaded, int current) {
//       brnDeclareFields(group, loaded, current, kFields);
//       group.SetCreate(OnCreate);
//       group.SetInit(OnInit);
//   }
#pragma once

#include <cstddef>
#include <span>

#include "base/wxstring.h"
#include "data/brennac.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "data/datakinds.h"
#include "data/typegroup.h"

// eBrennacTable (table ids, eGame = -1, eAnyTable = -2) and eSaveGame
// (eSaveGameNo 0, eSaveGameOnly 1, eSaveGameBoth 2) come from typegroup.h.

// The data version a game database holds and writes.
constexpr int kBrnCurrentDataVersion = 207;
// The oldest data version that still loads.
constexpr int kBrnOldestDataVersion = 99;
// An open version bound.
constexpr int kBrnOpenVersion = -1;

// One field of a table: XML-name id, value kind, the table a link points
// into (eAnyTable when none is fixed), the game-data version range, the
// savegame kind and the savegame version range. A field without savegame
// columns is game data only with an open savegame range. The fields game
// makers set in the tables they write most (game, scenes, objects,
// characters) carry what they mean: the reference is written from these
// rows, and its freshness test fails for such a field without a meaning.
// A path field of those tables also says what it names.
//
// What a path field names: a file of the game's that the player opens (the
// builder checks that the assets hold it), a file kept with the game that
// the player does not open, or no file of the game's at all (a container
// or a folder beside the game), which neither the builder nor extraction
// looks for among the game's files.
enum ePathNames : unsigned char { ePathOpened, ePathKept, ePathOutside };

struct TFieldRow {
    int id;
    eTypeData kind;
    eBrennacTable link;
    int versionIn;
    int versionOut;
    eSaveGame saveGame;
    int saveGameIn;
    int saveGameOut;
    const char* meaning = nullptr;
    ePathNames path = ePathOpened;
};

// The descriptor of one row (the full TTypeData form; the two short forms
// are the same descriptor with default savegame columns).
inline TTypeData brnFieldData(const TFieldRow& row) {
    return TTypeData(row.id, row.kind, row.saveGame, row.versionIn, row.versionOut, row.saveGameIn, row.saveGameOut,
                     row.link);
}

// ClearTypes with the two versions, then one AddType per row in order. The
// version rule of AddType alone decides which rows the group receives.
// Hooks are set by the caller afterwards.
inline void brnDeclareFields(TTypeGroup& group, int loadedVersion, int currentVersion,
                             std::span<const TFieldRow> rows) {
    group.ClearTypes(loadedVersion, currentVersion);
    for (const TFieldRow& row : rows)
        group.AddType(brnFieldData(row));
}

// Whether a version lies in [first, end), -1 bounds open.
constexpr bool brnVersionInRange(int version, int first, int end) {
    return (first == -1 || version >= first) && (end == -1 || version < end);
}
