// What a first pass of a game load keeps for the second pass (the binary
// body or the parsed XML document). It belongs to the database being loaded,
// never to the process, so two databases can load at the same time.
#pragma once

#include <cstdint>
#include <memory>

#include "base/membuffer.h"
#include "base/pagewarmer.h"
#include "base/workcrew.h"

class TBrennac;
class TSlabArena;

struct TPendingProjectLoad {
    bool binary = false;
    TMemoryBuffer body;         // binary: the inflated body
    std::shared_ptr<void> xml;  // XML: the text and its parsed document
    // A large binary game's: where its objects' slabs are cut from (closed
    // when the state goes), what makes the pages of the body and the arena
    // ahead of use, and the threads its tables are read on. The warmer comes
    // after the arena and body: it stops before they go.
    std::shared_ptr<TSlabArena> arena;
    std::unique_ptr<TPageWarmer> warmer;
    std::unique_ptr<TWorkCrew> crew;
};

// The state a first pass left in the database; null when there is none.
TPendingProjectLoad* brnPendingLoad(TBrennac& database);
// Hands the state to the database (null drops it).
void brnSetPendingLoad(TBrennac& database, std::shared_ptr<TPendingProjectLoad> state);

class TPkfFile;
class wxString;

// The content of a project file: size bytes, and a zero byte behind them so
// that text can be parsed in place.
struct TProjectContent {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    // The bytes before the first zero byte, when the read found that out
    // (SIZE_MAX: not known). A text ends there.
    size_t textLength = SIZE_MAX;
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(data.get()); }
};

// The content of a project or savegame file with its stored form undone
// (compression, chunks, encipherment) by the file's content flags. Flags no
// reader here can undo are refused with a log line.
bool brnReadProjectContent(TPkfFile& file, const wxString& password, TProjectContent& content);
