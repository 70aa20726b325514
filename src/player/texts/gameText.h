// The texts characters and objects say and show. TSActiveText runs one row
// of the savegame-only ActiveText table: it picks text and speech, plays the
// speech, reads the lip-sync cues and cuts the text into parts at its pause
// marks. TGText is a text on screen: speaker, markup tags, lines, the script
// events and hooks, placement and drawing. THText notices a position set from
// outside.
#pragma once

#include <utility>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brennacobject.h"
#include "data/schema/text.h"
#include "fonts/cfont.h"

class FXTag;
class TArgument;
class TSignalSlot;
class TTextSpeaker;
struct TMatrix3;

enum TextOutputEnum : int {
    eTextAndSpeechOutput = 0,
    eOnlySpeechOutput = 1,
    eOnlyTextOutput = 2,
};

using TLipSyncCues = std::vector<std::pair<float, int>>;

// Lip-sync cues from the text of a ".tsv" file: one "time<tab>shape" a line.
void ParseLipSyncCues(const char* data, size_t size, TLipSyncCues& cues);
// The cue text a container entry carries after its audio: the bytes after
// the entry's last zero byte. False (no cues) when it holds no zero byte.
bool FindLipSyncText(const unsigned char* data, size_t size, size_t& start, size_t& length);

class TSActiveText : public TSText {
public:
    TSActiveText(const TBrnObjRef& activeText, const TBrnObjRef& textObject, TSignalSlot* soundManager,
                 bool timedLastPart);
    virtual ~TSActiveText() = default;
    TSActiveText(const TSActiveText&) = delete;
    TSActiveText& operator=(const TSActiveText&) = delete;

    TBrnObjRef GetDataObject() const { return m_textObject; }
    virtual void SetText(const TBrnObjRef& textObject);
    virtual void SetTextIntern(TextOutputEnum output, int balance, const TBrnObjRef& soundOwner);
    virtual void ClearText();
    virtual void CalculateCurrentText(int ms);
    void SkipCurrentText() { CalculateRestText(); }
    virtual void CalculateRestText();
    void InvalidTag() const;

    const TLipSyncCues& GetCues() const { return m_cues; }
    int GetSoundId() const { return m_soundId; }
    int GetElapsed() const { return m_elapsed; }
    bool IsPaused() const { return m_paused; }
    const wxFileName& GetSpeechFile() const { return m_speechFile; }

protected:
    bool speechFileExists() const;
    void readLipSyncCues();
    // The game object's setting, 0 without a game.
    int gameSetting(int field) const;

    wxFileName m_speechFile;
    bool m_speechDropped = false;
    bool m_timedLastPart = true;
    int m_elapsed = 0;
    bool m_paused = false;
    TBrnObjRef m_textObject;
    TLipSyncCues m_cues;
    int m_soundId = -1;
    TSignalSlot* m_soundManager = nullptr;
};

class TGText : public TSActiveText {
public:
    // A text restored from a savegame: nothing happens until Load.
    TGText(const TBrnObjRef& activeText, const TBrnObjRef& textObject);
    TGText(const TBrnObjRef& activeText, const TBrnObjRef& textObject, TTextSpeaker* speaker, const TBrnObjRef& owner,
           TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position, bool background,
           bool timedLastPart, bool scalePosition);
    ~TGText() override;

    using TSActiveText::SetText;
    void SetText(const TBrnObjRef& activeText, TTextSpeaker* speaker, const TBrnObjRef& owner,
                 TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position, bool background);
    void ClearText() override;
    void CalculateCurrentText(int ms) override;
    void CalculateRestText() override;
    void SplitText();
    void Load();
    void Save();

    void SetOwner(int entity) { m_ownerEntity = entity; }
    void DetachOwner(int entity) {
        if (m_ownerEntity == entity)
            m_ownerEntity = -1;
    }
    int GetOwner() const { return m_ownerEntity; }
    void NotifyOwnerTextFinished();
    TTextSpeaker* GetSpeaker() const { return m_speaker; }
    const std::vector<wxString>& GetLines() const { return m_lines; }
    const std::vector<int>& GetLineWidths() const { return m_lineWidths; }
    const std::vector<FXTag*>& GetTags() const { return m_tags; }
    const std::vector<int>& GetLineStarts() const { return m_lineStarts; }
    bool PositionSetFromOutside() const { return m_positionSetFromOutside; }
    bool PlacedFromSpeaker() const { return m_placedFromSpeaker; }

    static int CalculateSpeakerSoundBalance(TTextSpeaker* speaker);
    void TextStarted();
    void TextStopped();

    // Placement and drawing.
    void CalculateTextPos();
    void Draw(const TMatrix3& matrix, float alpha, bool direct, wxPoint position, int alignment);

    // Markup.
    static void ParseTags(std::vector<FXTag*>& tags, std::vector<int>& lineStarts, wxString& text,
                          std::vector<wxString>& lines, int width);
    bool SkipTags();

    // Script names (kept with the script commands that set them).
    static void RegisterEventHandlerTextStarted(const wxString& name);
    static void RegisterEventHandlerTextStopped(const wxString& name);
    static wxString GetEventHandlerTextStarted();
    static wxString GetEventHandlerTextStopped();
    static void RegisterHookFunctionSetTextPosition(const wxString& name);
    static void RegisterHookFunctionRender(const wxString& name);
    static void RegisterHookFunctionText(const wxString& name);
    static void SetPrefixText(const wxString& text);

    // Scene changes.
    static void StopRunningTexts();
    static void ContinueStoppedTexts();
    static void RestartTalkAnimations(const TBrnObjRef& scene);
    void ContinueStoppedText();
    static const std::vector<TGText*>& RunningTexts() { return s_vRunningTexts; }

protected:
    void startText(TTextSpeaker* speaker, const TBrnObjRef& owner, TextAlignmentEnum alignment, const TBrnObjRef& font,
                   const wxPoint& position, bool background);
    void deleteTags();
    void restartTalk();
    // Calls the Lua hook `name` (when set) with the ActiveText object; true
    // when the call succeeded and filled `result`.
    bool callHook(const wxString& name, const char* debugName, TArgument& result);

    bool m_positionSetFromOutside = false;
    std::vector<wxString> m_lines;
    std::vector<int> m_lineWidths;
    bool m_placedFromSpeaker = false;
    bool m_scalePosition = false;
    TTextSpeaker* m_speaker = nullptr;
    int m_ownerEntity = -1;
    std::vector<FXTag*> m_tags;
    std::vector<int> m_lineStarts;

    static std::vector<TGText*> s_vRunningTexts;
};

class THText : public TGText, public TEventHandlerInterface {
public:
    THText(const TBrnObjRef& activeText, const TBrnObjRef& textObject);
    THText(const TBrnObjRef& activeText, const TBrnObjRef& textObject, TTextSpeaker* speaker, const TBrnObjRef& owner,
           TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position, bool background,
           bool timedLastPart, bool scalePosition);
    ~THText() override;
    using TGText::SetText;
    // Follows the text to its new ActiveText object.
    void SetText(const TBrnObjRef& activeText, TTextSpeaker* speaker, const TBrnObjRef& owner,
                 TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position, bool background);
    void OnEvent(int field, TBrennacObject* object) override;
};

// True when a tag begins at `at`, a "<" in a zero-terminated text.
bool canBeValidTag(const wchar_t* at);
// "#" for a colour content, else the content up to its first space.
wxString TagName(const wxString& content);
