/*
 * Describes the database tables for fonts and loading screens and gives a new font its starting
 * values. Each table is an array of rows that ties a field id to a value kind, the table its links
 * lead to, and the version limits for game data and savegames. InitType passes those rows to
 * brnDeclareFields and registers the two callbacks with the group that CreateTypeGroup made. A new
 * field therefore needs an id in the header, a row here and, where its initial value will not do,
 * a line in OnCreate.
 */
#include "data/schema/font.h"

#include <cstdint>

namespace {

// clang-format off
// Font (3): game data, all versions.
const TFieldRow kFontFields[] = {
    // id                            kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTFont::FontSprite,            TYPE_SPRITE, eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontLetters,           TYPE_VRECT,  eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontAlphabet,          TYPE_STRING, eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontLetterSpacing,     TYPE_INT,    eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::VerticalLetterSpacing, TYPE_INT,    eAnyTable,              42,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontSpaceWidth,        TYPE_INT,    eAnyTable,             100,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontAutoLineBreak,     TYPE_BOOL,   eAnyTable,             100,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontLineWidth,         TYPE_INT,    eAnyTable,             100,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontKerning,           TYPE_STRING, eAnyTable,             138,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontTrueTypeFont,      TYPE_BOOL,   eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontFont,              TYPE_LINK,   eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontTrueTypeFontPath,  TYPE_PATH,   eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontSize,              TYPE_FLOAT,  eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontColor,             TYPE_INT,    eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontBorder,            TYPE_BOOL,   eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontBorderColor,       TYPE_INT,    eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontBorderSize,        TYPE_FLOAT,  eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontShadow,            TYPE_BOOL,   eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontShadowOffset,      TYPE_POINT,  eAnyTable,             171,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontSubtypes,          TYPE_LINKS,  eFonts,                204,   -1, eSaveGameNo,     -1,   -1},
    { TTFont::FontShadowColor,       TYPE_INT,    eAnyTable,             206,   -1, eSaveGameNo,     -1,   -1},
};

// Loading (21): game data from version 26.
const TFieldRow kLoadingFields[] = {
    // id                             kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTLoading::LoadingMusic,        TYPE_PATH,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTLoading::LoadingSprite,       TYPE_SPRITE, eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTLoading::LoadingStatusSprite, TYPE_SPRITE, eAnyTable,              99,   -1, eSaveGameNo,     -1,   -1},
    { TTLoading::LoadingStatusCover,  TYPE_BOOL,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// TTFont

TTypeGroup* TTFont::CreateTypeGroup(TBrennac* database) {
    // The group is allocated here and handed to the caller; this code neither keeps nor deletes
    // it. It carries eSaveGameNo, as each row of kFontFields does.
    return new TTypeGroup(database, 141, eFonts, eSaveGameNo, -1, -1, -1, -1);
}

void TTFont::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // Both version numbers are passed on untouched, so the limits in the rows, not this method,
    // settle what a given format version contains.
    brnDeclareFields(group, loadedVersion, currentVersion, kFontFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Sets 15 of the 21 fields. The sprite, letter rectangles, kerning, linked font, file path and
// subtypes keep their initial values, since they depend on the font's own material.
void TTFont::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // A new font starts as a bitmap font, yet the TrueType values below are filled in as well, so
    // turning this flag on later finds a size, colours, border and shadow already in place.
    object->SetValue(FontTrueTypeFont, false, eSendChanged);
    object->SetValue(FontSize, 12.0f, eSendChanged);
    // White, with the top byte left at zero; only the shadow colour below sets that byte.
    object->SetValue(FontColor, 0xFFFFFF, eSendChanged);
    object->SetValue(FontBorder, true, eSendChanged);
    object->SetValue(FontBorderColor, 0, eSendChanged);
    object->SetValue(FontBorderSize, 2.0f, eSendChanged);
    object->SetValue(FontShadow, true, eSendChanged);
    object->SetValue(FontShadowOffset, wxPoint(1, 1), eSendChanged);
    // These are 62 characters: 26 small letters, 26 capitals and 10 digits. The blank is not among
    // them; its width is the separate FontSpaceWidth.
    object->SetValue(FontAlphabet, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", eSendChanged);
    object->SetValue(FontLetterSpacing, -4, eSendChanged);
    object->SetValue(VerticalLetterSpacing, 3, eSendChanged);
    object->SetValue(FontSpaceWidth, 10, eSendChanged);
    object->SetValue(FontAutoLineBreak, false, eSendChanged);
    object->SetValue(FontLineWidth, 100, eSendChanged);
    // Opaque black: the bit pattern 0xFF000000 in a signed int.
    object->SetValue(FontShadowColor, static_cast<int>(static_cast<int32_t>(0xFF000000u)), eSendChanged);
}

void TTFont::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTLoading: a new loading screen keeps the initial value of every field.

TTypeGroup* TTLoading::CreateTypeGroup(TBrennac* database) {
    // The 26 stands where the font group passes -1: the whole table begins with that version, even
    // though three of its rows say 1.
    return new TTypeGroup(database, 352, eLoadings, eSaveGameNo, 26, -1, -1, -1);
}

void TTLoading::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kLoadingFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// The callback is registered although it does nothing, which keeps the table's set-up the same as
// that of the fonts.
void TTLoading::OnCreate(TBrennacObject*) {}
void TTLoading::OnInit(TBrennacObject*) {}
