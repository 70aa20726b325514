// The Font and Loading tables. A font object describes a bitmap font (a
// picture of letters with their rectangles, alphabet, spacing and kerning)
// or a TrueType font (file, size, colour, border and shadow); a loading
// object describes one loading screen: picture, music and status picture.
#pragma once

#include "data/schema/tabletypes.h"

class TTFont : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        FontSprite = 248,
        FontLetters = 143,
        FontAlphabet = 249,
        FontLetterSpacing = 250,
        VerticalLetterSpacing = 540,
        FontSpaceWidth = 623,
        FontAutoLineBreak = 634,
        FontLineWidth = 635,
        FontKerning = 703,
        FontTrueTypeFont = 769,
        FontFont = 770,
        FontTrueTypeFontPath = 771,
        FontSize = 772,
        FontColor = 773,
        FontBorder = 774,
        FontBorderColor = 775,
        FontBorderSize = 776,
        FontShadow = 777,
        FontShadowOffset = 778,
        FontSubtypes = 934,
        FontShadowColor = 947,
    };

    TTFont() = default;
    TTFont(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTLoading : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        LoadingMusic = 357,
        LoadingSprite = 353,
        LoadingStatusSprite = 355,
        LoadingStatusCover = 356,
    };

    TTLoading() = default;
    TTLoading(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
