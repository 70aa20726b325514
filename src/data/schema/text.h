// The Text table (every shown or spoken text, one version per language), the
// Language table, the TextLanguage table of older data versions, and the
// schema of the savegame-only ActiveText table. TTText also holds the
// process-wide current text and speech languages.
#pragma once

#include <vector>

#include "base/wxfilename.h"
#include "data/schema/tabletypes.h"

class TTText : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        TextAll = 253,
        TextTextLanguages = 761,
    };

    // A text whose value placeholders keep producing new ones (a value whose
    // string holds a placeholder of itself) stops after this many
    // replacements, or when it grows past kMaxExpandedLength characters.
    static constexpr int kMaxValueReplacements = 1000;
    static constexpr size_t kMaxExpandedLength = 1000000;

    TTText() = default;
    TTText(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // Only a Language object changes the language.
    static void SetLanguage(const TBrnObjRef& language);
    static int GetLanguageId() { return languageId; }
    // -1 stands for the text language.
    static void SetSpeechLanguage(const TBrnObjRef& language);
    static int GetSpeechLanguageId() { return speechLanguageId; }

    // The first version of the current (or the given) language; an empty
    // record when there is none. No other language stands in.
    const TTextLanguage& GetTextLanguage() const;
    const TTextLanguage& GetTextLanguage(int language) const;
    // The version of the language, appended to the object (unmarked, without
    // notification) when missing.
    TTextLanguage& GetTextLanguageOrCreate(int language);
    wxString GetTextString() const;
    // The text of the current language; the sound of the speech language.
    void GetTextProperties(wxString& text, wxFileName& sound) const;

    // Expands "<v=name>", "<vi=name>" (a Value's integer) and "<vs=name>" (its
    // string) in place, placeholders in inserted text included; an unknown
    // name becomes "'?'". False when a malformed placeholder (or the
    // replacement bound) stopped the expansion; the text is then expanded up
    // to that point.
    static bool ReplaceValues(wxString& text, TBrennac* database);

    static wxString GetNameInList(const TBrennacObject* text);
    static void SetStaticTexts(const wxString& word) { comment = word; }
    static void ShowIdInTextNames(bool show) { showIdInTextNames = show; }

    static int languageId;
    static int speechLanguageId;
    static bool showIdInTextNames;
    static wxString comment;
};

class TTLanguage : public TBrnObjRef {
public:
    TTLanguage() = default;
    TTLanguage(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTTextLanguage : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        TextLanguageText = 256,
        TextLanguageSound = 257,
        TextLanguageLanguage = 258,
    };

    TTTextLanguage() = default;
    TTTextLanguage(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

// The ActiveText table: one text being said or shown, as a savegame stores it.
class TSText : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        TextSavedObject = 624,
        TextRemainingText = 521,
        TextCurrentText = 522,
        TextPosition = 523,
        TextTimeToWait = 524,
        TextTimeElapsed = 525,
        TextFont = 526,
        TextBackground = 527,
        TextSpeaker = 528,
        TextActive = 529,
        TextWaitForAudio = 530,
        TextOwner = 684,
        TextAlignment = 744,
    };

    TSText() = default;
    TSText(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
