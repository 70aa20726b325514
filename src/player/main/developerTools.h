// Tools for game developers beside playing: a savegame decoded into readable
// files ("-dec"), the list of every field of the game schema ("-doc"), and
// the helpers they share.
#pragma once

#include <cstddef>
#include <string>

#include "base/wxstring.h"

class TBrennac;
class TBrennacObject;

// Writes path + ".bc.txt" (conditions and values), ".lua" (the Lua globals)
// and ".xml" (the whole state); each atomically, a file that cannot be
// written is logged. False when the savegame could not be read.
bool DecodeSavegame(const wxString& path);
// Writes "fields.lst" into the folder; false (logged) when it cannot.
bool DoGenLuaDoc(TBrennac& database, const wxString& folder);

// The text dump of a table variable, children sorted by name (A) or in link
// order; nesting deeper than the savegame's ten levels is cut.
std::string RecursiveTableA(TBrennacObject* variable, int depth);
std::string RecursiveTable(TBrennacObject* variable, int depth);

// Compares at most n characters as signed characters; null sorts first.
int m_strncmp(const char* a, const char* b, size_t n);
