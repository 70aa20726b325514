/*
 * Runs the texts shown in the game, from start through line splitting to clearing. startText fills
 * the active text object, links its owner, runs the script's start handler and sets the speaker
 * talking; CalculateRestText lets hooks change the text before SplitText turns it into tags, lines
 * and widths. ClearText undoes the start, and the destructor goes through it too. Texts built with
 * the full constructor share a static list through which they are paused and continued together.
 * THText adds event handling that notices when the position is changed from elsewhere.
 */
#include <algorithm>
#include <cmath>

#include "base/wxlog.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "fonts/fxtags.h"
#include "player/texts/gameText.h"
#include "player/texts/textServices.h"
#include "script/argument.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "script/playercommands.h"

TTextGameControl* g_textGameControl = nullptr;
// Does not own its entries: the full constructor adds a text and the destructor takes it out.
std::vector<TGText*> TGText::s_vRunningTexts;

// The static inside the function is built on first use, so hooks can be registered at any time,
// even during static initialisation.
TTextTypedHooks& TextTypedHooks() {
    static TTextTypedHooks hooks;
    return hooks;
}

namespace {

constexpr int kCharacterTable = 0;

TSignalSlot* soundManager() { return g_textGameControl ? g_textGameControl->GetSoundManager() : nullptr; }

TFontManager* fontManager() { return g_textGameControl ? g_textGameControl->GetFontManager() : nullptr; }

}  // namespace

// Only binds the objects. Nothing is started and the text does not join s_vRunningTexts, so the
// static pause and continue calls do not reach it.
TGText::TGText(const TBrnObjRef& activeText, const TBrnObjRef& textObject)
    : TSActiveText(activeText, textObject, soundManager(), true) {}

TGText::TGText(const TBrnObjRef& activeText, const TBrnObjRef& textObject, TTextSpeaker* speaker,
               const TBrnObjRef& owner, TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position,
               bool background, bool timedLastPart, bool scalePosition)
    : TSActiveText(activeText, textObject, soundManager(), timedLastPart) {
    // Named before startText, so the start handler already sees the name.
    if (!IsEmpty() && !textObject.IsEmpty())
        SetName(textObject.GetName());
    m_scalePosition = scalePosition;
    startText(speaker, owner, alignment, font, position, background);
    s_vRunningTexts.push_back(this);
}

// Remove comes last because ClearText still reads and writes the object. ClearText notifies the
// owner again, which has no effect since the first call reset m_ownerEntity.
TGText::~TGText() {
    deleteTags();
    auto it = std::find(s_vRunningTexts.begin(), s_vRunningTexts.end(), this);
    if (it != s_vRunningTexts.end())
        s_vRunningTexts.erase(it);
    NotifyOwnerTextFinished();
    // Not virtual here any more: TGText's own ClearText.
    TGText::ClearText();
    Remove();
}

void TGText::deleteTags() {
    for (FXTag* t : m_tags)
        delete t;
    m_tags.clear();
}

// Reuses this text for another active text object; membership in s_vRunningTexts stays as it was.
void TGText::SetText(const TBrnObjRef& activeText, TTextSpeaker* speaker, const TBrnObjRef& owner,
                     TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position, bool background) {
    Set(activeText.GetObjectPointer());
    startText(speaker, owner, alignment, font, position, background);
}

// With a speaker, the font comes from the character and the font and position arguments are
// ignored; they count only for texts without one.
void TGText::startText(TTextSpeaker* speaker, const TBrnObjRef& owner, TextAlignmentEnum alignment,
                       const TBrnObjRef& font, const wxPoint& position, bool background) {
    int balance = 0;
    TBrnObjRef speakerObject;
    if (speaker) {
        speakerObject = speaker->GetObject();
        SetLink(TextFont, speakerObject.GetLink(TTCharacter::CharacterFont), true);
        balance = CalculateSpeakerSoundBalance(speaker);
    } else {
        SetLink(TextFont, font, true);
        SetValue(TextPosition, position, eSendNever);
    }
    // Texts of characters and texts without an owner follow the general output setting; an owner
    // from any other table switches to the setting for objects.
    int output = gameSetting(TTGame::GameTextOutput);
    if (!owner.IsEmpty() && owner.GetId().table != kCharacterTable)
        output = gameSetting(TTGame::GameObjectTextOutput);
    TSActiveText::SetTextIntern(TextOutputEnum(output), balance, speakerObject);
    m_paused = false;
    SetValue(TextBackground, background);
    SetValue(TextAlignment, int(alignment));
    m_speaker = speaker;
    // The speaker wins over the owner argument. With neither, the link is cleared so that a reused
    // object does not keep its former owner.
    if (speaker)
        SetLink(TextOwner, speakerObject, true);
    else if (!owner.IsEmpty())
        SetLink(TextOwner, owner, true);
    else if (GetObjectPointer())
        GetObjectPointer()->ClearLink(TextOwner, true);
    // A text that is not active after SetTextIntern gets neither the start handler nor a talk
    // animation.
    if (!GetBool(TextActive))
        return;
    TextStarted();
    if (!speaker)
        return;
    // A background text leaves a walking character walking, without a talk animation. Otherwise
    // the walk is stopped first, except for spine characters, which may talk while they walk.
    if (speaker->IsWalking() && !speaker->IsSpineAnimation() && background)
        return;
    if (!speaker->IsSpineAnimation())
        speaker->StopWalking(true);
    speaker->StartTalkAnim(&m_cues, m_soundId);
}

// Maps the speaker's place in the visible width to -100..100 and scales it by the pan factor in
// percent. With scroll 100, width 800 and speaker x 700, d is 600, u is 150 and b is 50; a pan
// factor of 50 gives 25. Speakers outside the view count as standing at its edge.
int TGText::CalculateSpeakerSoundBalance(TTextSpeaker* speaker) {
    if (!speaker || !g_textGameControl)
        return 0;
    TBrennac* db = g_textGameControl->GetGame();
    const int pan = db && db->GetGamePointer() ? db->GetGamePointer()->GetInt(TTGame::SpeakerSoundPanFactor) : 0;
    const TTextSceneScroll scroll = g_textGameControl->GetSceneScroll();
    const int sx = int(scroll.scrollX);
    const int w = scroll.visibleWidth;
    // Also keeps the division below from dividing by zero.
    if (w <= 0)
        return 0;
    const int d = std::clamp(speaker->GetPosition().x - sx, 0, w);
    const float u = float(d) / float(w / 200.0);
    const int b = int(std::trunc(u - 100.0));
    return int(std::trunc(b * (pan / 100.0)));
}

namespace {

void runTextEvent(const wxString& handler, const char* debugName, const TBrnObjRef& activeText) {
    if (handler.empty())
        return;
    LuaDebugName(debugName);
    LuaExecuteEventHandler(handler.mb_str(), activeText);
}

}  // namespace

void TGText::TextStarted() { runTextEvent(TextScriptNames().textStarted, "TextStartedHook", *this); }

void TGText::TextStopped() { runTextEvent(TextScriptNames().textStopped, "TextStoppedHook", *this); }

// Tags take seconds while the text counts milliseconds: 250 ms reaches them as 0.25.
void TGText::CalculateCurrentText(int ms) {
    for (FXTag* t : m_tags)
        t->Update(float(ms) / 1000.0f);
    TSActiveText::CalculateCurrentText(ms);
}

// The base class produces the text first, then the typed hooks run, then the named script
// function. The script comes last, so its string replaces whatever the others left, but only if
// the call succeeds.
void TGText::CalculateRestText() {
    TSActiveText::CalculateRestText();
    m_placedFromSpeaker = false;
    for (auto& hook : TextTypedHooks().text)
        hook(*this);
    TArgument result;
    result.SetType(eArgString);
    if (callHook(TextScriptNames().textText, "TextTextHook", result))
        SetValue(TextCurrentText, result.GetString());
    if (!GetStr(TextCurrentText).empty())
        SplitText();
}

bool TGText::callHook(const wxString& name, const char* debugName, TArgument& result) {
    if (name.empty())
        return false;
    LuaDebugName(debugName);
    TArgument object;
    // The cast hands over the plain object reference rather than the TGText itself.
    object.Set(static_cast<const TBrnObjRef&>(*this));
    std::vector<TArgument*> in{&object}, out{&result};
    return LuaExecuteFunction(name.mb_str(), in, out);
}

// Rebuilds all layout data from the current text. m_lineWidths gets one entry for each entry of
// m_lines, in the same order. Without a font manager the tags are still parsed, but lines and
// widths stay empty.
void TGText::SplitText() {
    m_lines.clear();
    m_lineWidths.clear();
    m_lineStarts.clear();
    deleteTags();
    TFontManager* fm = fontManager();
    // Line breaking and measuring below work with the current font, so it has to be selected
    // first.
    if (fm)
        fm->SetCurrentFont(GetLink(TextFont), false);
    wxString text = GetStr(TextCurrentText);
    std::vector<wxString> scratch;
    ParseTags(m_tags, m_lineStarts, text, scratch, -1);
    SetValue(TextCurrentText, text);
    if (!fm)
        return;
    fm->PerformAutoLineBreak(text, m_lines, false);
    for (const wxString& line : m_lines) {
        wxPoint size;
        fm->GetTextDimension(line, size);
        m_lineWidths.push_back(size.x);
    }
}

// The stop handler runs before the base class clears the text, and only if it was still active.
// Dropping m_speaker keeps a repeated call from stopping the talk animation again.
void TGText::ClearText() {
    if (GetBool(TextActive))
        TextStopped();
    TSActiveText::ClearText();
    if (m_speaker) {
        m_speaker->StopTalkAnim();
        m_speaker = nullptr;
        if (GetObjectPointer())
            GetObjectPointer()->ClearLink(TextOwner, true);
    }
    NotifyOwnerTextFinished();
}

// An m_ownerEntity of -1 means no owner entity. Resetting it here makes later calls do nothing.
void TGText::NotifyOwnerTextFinished() {
    if (m_ownerEntity != -1 && g_textGameControl)
        g_textGameControl->RemoveTextComponent(m_ownerEntity, this);
    m_ownerEntity = -1;
}

void TGText::Save() { SetValue(TextTimeElapsed, m_elapsed); }

// The speaker pointer cannot be stored, so it is looked up again from the owner link when that
// names a character. Lines and tags are rebuilt from the stored text; the talk animation is not
// started here.
void TGText::Load() {
    m_placedFromSpeaker = false;
    m_paused = false;
    m_elapsed = GetInt(TextTimeElapsed);
    m_speaker = nullptr;
    const TBrnObjRef owner = GetLink(TextOwner);
    if (!owner.IsEmpty() && owner.GetId().table == kCharacterTable && g_textGameControl)
        m_speaker = g_textGameControl->GetCharacterPointer(owner);
    SplitText();
}

void TGText::restartTalk() {
    if (m_speaker && !m_speaker->IsWalking())
        m_speaker->StartTalkAnim(&m_cues, m_soundId);
}

// Sets only the flag; talk animations are left to the speakers.
void TGText::StopRunningTexts() {
    for (TGText* t : s_vRunningTexts)
        t->m_paused = true;
}

void TGText::ContinueStoppedText() {
    m_paused = false;
    restartTalk();
}

void TGText::ContinueStoppedTexts() {
    for (TGText* t : s_vRunningTexts)
        t->ContinueStoppedText();
}

// Restarts only speakers who stand in the given scene and are not walking; the paused flag is not
// touched.
void TGText::RestartTalkAnimations(const TBrnObjRef& scene) {
    for (TGText* t : s_vRunningTexts)
        if (t->m_speaker && !t->m_speaker->IsWalking() &&
            t->m_speaker->GetObject().GetLink(TTCharacter::CharacterScene) == scene)
            t->m_speaker->StartTalkAnim(&t->m_cues, t->m_soundId);
}

// ---- script names ----

void TGText::RegisterEventHandlerTextStarted(const wxString& name) { TextScriptNames().textStarted = name; }
// The names are shared by all texts. An empty one switches its handler off, since runTextEvent
// returns at once.
void TGText::RegisterEventHandlerTextStopped(const wxString& name) { TextScriptNames().textStopped = name; }
wxString TGText::GetEventHandlerTextStarted() { return TextScriptNames().textStarted; }
wxString TGText::GetEventHandlerTextStopped() { return TextScriptNames().textStopped; }
void TGText::RegisterHookFunctionSetTextPosition(const wxString& name) { TextScriptNames().setTextPosition = name; }
void TGText::RegisterHookFunctionRender(const wxString& name) { TextScriptNames().textRender = name; }
void TGText::RegisterHookFunctionText(const wxString& name) { TextScriptNames().textText = name; }
void TGText::SetPrefixText(const wxString& text) { TextScriptNames().prefixText = text; }

// ---- THText ----

THText::THText(const TBrnObjRef& activeText, const TBrnObjRef& textObject) : TGText(activeText, textObject) {
    RegisterEventHandler(this, false);
}

THText::THText(const TBrnObjRef& activeText, const TBrnObjRef& textObject, TTextSpeaker* speaker,
               const TBrnObjRef& owner, TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position,
               bool background, bool timedLastPart, bool scalePosition)
    : TGText(activeText, textObject, speaker, owner, alignment, font, position, background, timedLastPart,
             scalePosition) {
    // Registered only after the base constructor has placed the text, so that first position does
    // not count as set from outside.
    RegisterEventHandler(this, false);
}

// Unregisters before the base destructor clears the object, so no event reaches a half-destroyed
// text.
THText::~THText() { UnRegisterEventHandler(this); }

void THText::SetText(const TBrnObjRef& activeText, TTextSpeaker* speaker, const TBrnObjRef& owner,
                     TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position, bool background) {
    // Events are off while the base switches objects and writes its fields; registering again
    // afterwards applies to the new object.
    UnRegisterEventHandler(this);
    TGText::SetText(activeText, speaker, owner, alignment, font, position, background);
    RegisterEventHandler(this, false);
}

// Reacts to the position field alone; changes to other fields are ignored.
void THText::OnEvent(int field, TBrennacObject* object) {
    (void)object;
    if (field == TextPosition)
        m_positionSetFromOutside = true;
}
