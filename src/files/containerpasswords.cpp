/*
 * Holds three process-wide strings, each starting at a built-in value and replaced by a setter, a
 * settings read or a reset. All of these paths go through the same accessor functions, so the last
 * write wins.
 */
#include "files/containerpasswords.h"

#include "base/wxfileconfig.h"

namespace {

const wchar_t* const kBuiltInGamePassword = L"BROKT8QUENS3";
const wchar_t* const kBuiltInSavegamePassword = L"KLOPTRUXEMB47";
const wchar_t* const kBuiltInMoviePassword = L"QTRK7ZDAXB";

// A function-local static is built on the first call, so static initialisers in other files can
// use it too.
wxString& gamePassword() {
    static wxString value = kBuiltInGamePassword;
    return value;
}
wxString& savegamePassword() {
    static wxString value = kBuiltInSavegamePassword;
    return value;
}
wxString& moviePassword() {
    static wxString value = kBuiltInMoviePassword;
    return value;
}

void readKey(const wxFileConfig& config, const wchar_t* key, wxString& target) {
    if (config.GetEntryType(key) == 0)
        return;
    // Reading into a local leaves the target untouched when Read fails.
    wxString value;
    if (config.Read(key, &value))
        target = value;
}

}  // namespace

// The reference is to the live string: a later set, settings read or reset shows through it, so
// copy it to keep a value.
const wxString& TContainerPasswords::GetGamePassword() { return gamePassword(); }
const wxString& TContainerPasswords::GetSavegamePassword() { return savegamePassword(); }
const wxString& TContainerPasswords::GetMoviePassword() { return moviePassword(); }
void TContainerPasswords::SetGamePassword(const wxString& password) { gamePassword() = password; }
void TContainerPasswords::SetSavegamePassword(const wxString& password) { savegamePassword() = password; }
void TContainerPasswords::SetMoviePassword(const wxString& password) { moviePassword() = password; }

void TContainerPasswords::ReadSettings(const wxFileConfig& config) {
    readKey(config, L"Password", gamePassword());
    readKey(config, L"SavegamePassword", savegamePassword());
    readKey(config, L"MoviePassword", moviePassword());
}

void TContainerPasswords::ResetToDefaults() {
    gamePassword() = kBuiltInGamePassword;
    savegamePassword() = kBuiltInSavegamePassword;
    moviePassword() = kBuiltInMoviePassword;
}
