// The database of a running game: the generic database with the complete
// game schema registered in it (the game table and the 44 tables), the schema
// XML names, the schema kept matching the data version being read, and the
// preparation of game data before it is written.
//
// Every instance is complete and independent; instances share only the
// process-wide XML name registry, which the first one fills.
#pragma once

#include <vector>

#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "data/brennac.h"
#include "data/schema/tabletypes.h"

class TBrennacGame : public TBrennac {
public:
    // A complete, empty game database: names registered, 44 tables, schema of
    // the current data version, a game object with its defaults.
    TBrennacGame();
    ~TBrennacGame() override;

    // Makes every type group match the data version (a file's version while
    // it is read, the current version otherwise). Does nothing when the
    // schema is already built for that version.
    void InitWithVersion(int version) override;
    // Orders the outfits' animation lists by direction and names the
    // animations of items after their items. Always true.
    bool BeforeSave() override;
    // Empties the database and gives the game object its defaults.
    bool NewGame();

    // Registers the internal and the schema XML names; only the first call
    // in the process does anything.
    static void InitXMLNames();

    // ---- migration ----
    // Brings game data of an older data version forward and applies the
    // corrections every load needs (with flag set, the mirror, pause-minimum
    // and first-character corrections are left out).
    bool UpdateVersion(int version, bool flag);
    // Migrates savegame state of an older data version. Always true.
    bool UpdateVersionGame(int version);

    // The objects of a table; for the Texts table the texts in the order in
    // which a player meets them.
    void PopulateList(int tableId, TBList& list, bool sortByOrder);
};

// Registers the 44 tables of the game schema on a database in their order,
// each with a new type group (the game database and the clipboard's).
void brnRegisterGameTables(TBrennac& database);
// Declares the fields of every registered table for data of the version.
void brnInitGameTables(TBrennac& database, int loadedVersion);

// Ordering of an outfit's animations before saving: smaller
// "AnimationDirection" first, then smaller order number.
bool cmpCharacterAnim(const TBrennacObject* a, const TBrennacObject* b);

// The list of every field of the schema of a database, the game table first
// and then the tables 0 to 43: a "Table: <id> <name>" header per table and
// one line per field in schema order with savegame kind, name id, versions,
// savegame versions, value kind, name and name without the table prefix.
wxString brnFieldListText(TBrennac& database);
