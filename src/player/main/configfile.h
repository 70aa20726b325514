// "config.ini": the small settings file the player reads at start-up (the
// resources directory's, then the user's) and whose volume lines it rewrites
// at shutdown. One "Key = Value" per line; "'" or "#" starts a comment.
#pragma once

#include "base/wxgeometry.h"
#include "base/wxlog.h"
#include "base/wxstring.h"

enum eResolution : int { eResolutionGame = 0, eResolutionAuto = 1, eResolutionDesktop = 2, eResolutionSize = 3 };

enum eGraphicsInterface : int {
    eGraphicsNone = 0,
    eGraphicsOGL = 1,
    eGraphicsDX9 = 2,
    eGraphicsDX11 = 3,
    eGraphicsMetalWindow = 4,
    eGraphicsMetal = 5,
    eGraphicsDX12 = 6,
};

// A decimal integer with an optional minus sign and at most 9 digits.
bool ParseDecimal(const wxString& text, long& value);
// "Desktop", "Game", "Auto" (any case) or a size "<w>x<h>" (lower-case x,
// decimal digits, 1 to 16384 each). False, leaving both untouched, otherwise.
bool ParseResolution(const wxString& text, eResolution& mode, wxSize& size);
// "Error", "Warning", "Info", "Max" in any case.
bool ParseLogLevel(const wxString& text, wxLogLevel& level);

// Reads the file at path into the settings whose pointers are given (a null
// pointer leaves its key read and ignored). True when the file was read and
// every entry had an "=" and a known key. `savegame` is never written.
// "EOSEncryptionKey" overrides the store key's built-in default; like the
// password, its value never reaches the log, and neither does that of
// "SavegamePassword", which replaces the savegames' built-in password.
bool LoadConfigFile(const wxString& path, wxString* file, bool* fullScreen, bool* resizable, bool* intro,
                    eResolution* resolution, wxSize& size, wxLogLevel* logLevel, long* savegame, wxString* language,
                    long* musicVolume, long* soundVolume, long* speechVolume, long* movieVolume, long* globalVolume,
                    long* brightness, bool* textureCompression, eGraphicsInterface* device, bool* lockCursor,
                    wxString* password, wxString* eosEncryptionKey = nullptr, wxString* savegamePassword = nullptr);

// Rewrites the file at path (created with its directory when missing) with
// every line kept except the five volume lines, which follow at the end.
// The old file is replaced only once the new one is complete on disk; false
// with a log line when anything fails (the old file is then untouched).
bool WriteVolumeFile(const wxString& path, int music, int sound, int speech, int movie, int global);
// The same for the user's "config.ini" in the settings directory.
bool WriteVolume(int music, int sound, int speech, int movie, int global);
