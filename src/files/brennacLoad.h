// Loading and saving a whole database through the game's files: a project in
// either format, game data with its migration, and savegame states.
#pragma once

#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "data/brennac.h"

class EventHandler;
class TBrennacGame;
class TSignalSlot;
class TXMLWriter;

// Reads a binary or XML project, game data (kind 0) or a savegame state
// (kind 1), through the container registry. A failed load reports false and
// leaves no half-read data: game data leaves the database cleared, a savegame
// the state from before the load.
bool brnLoadProject(TBrennac& database, const wxFileName& file, const wxString& password, eSaveGame kind,
                    TLoadingTypeEnum type, int* fileVersion, TSignalSlot* progress, EventHandler* handler);
// Writes the project file: binary for the extension "pkb", XML otherwise;
// always through a temporary file renamed over the target.
bool brnSaveProject(TBrennac& database, const wxFileName& file, EventHandler* handler);
// The project or, for a savegame writer, the state into the writer: a binary
// savegame goes into a string writer's buffer unless forceXml.
bool brnSaveData(TBrennac& database, TXMLWriter& writer, EventHandler* handler, bool forceXml);
// The project as XML text; empty when it cannot be written.
wxString brnSaveProjectToString(TBrennac& database);
// The savegame state into the writer, finished.
bool brnSaveSaveGame(TBrennac& database, TXMLWriter& writer);

// Loads game data: loading type 0 reads the first part, 1 continues it, 2
// reads all. With changeDirectory the file's folder becomes the working
// directory. Runs the data migration; afterwards the schema is at the current
// version.
bool brnLoadGameData(TBrennacGame& game, const wxFileName& file, const wxString& password, TLoadingTypeEnum loadingType,
                     bool changeDirectory, TSignalSlot* slot, EventHandler* handler);
// Loads a savegame state over the game data and migrates it.
bool brnLoadSaveGame(TBrennacGame& game, const wxFileName& file, const wxString& password);
