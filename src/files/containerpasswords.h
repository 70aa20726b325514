// The passwords of game containers, savegames and movie headers. Each is a
// setting whose default is the built-in value; none of them is ever logged.
#pragma once

#include "base/wxstring.h"

class wxFileConfig;

class TContainerPasswords {
public:
    static const wxString& GetGamePassword();
    static const wxString& GetSavegamePassword();
    static const wxString& GetMoviePassword();
    static void SetGamePassword(const wxString& password);
    static void SetSavegamePassword(const wxString& password);
    static void SetMoviePassword(const wxString& password);
    // Takes "Password", "SavegamePassword" and "MoviePassword" from the
    // settings when they are present; absent keys keep the current values.
    static void ReadSettings(const wxFileConfig& config);
    // Back to the built-in values.
    static void ResetToDefaults();
};
