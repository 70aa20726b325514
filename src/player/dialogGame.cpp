// The dialog display: laying the offered dialog parts out as lines in the
// character's dialog area, the mouse and the wheel, scrolling, drawing, and
// the action a chosen part runs.
#include "player/dialogGame.h"

#include <algorithm>
#include <climits>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "fonts/cfont.h"
#include "fonts/fxtags.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "player/action/actionGame.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/texts/gameText.h"

namespace {

constexpr int kWheelUp = 12;
constexpr int kWheelDown = 13;
// A wheel message that comes less than this many milliseconds after the last handled one is
// dropped.
constexpr int kWheelPauseMs = 10;

using DPart = TTDialogPart;

TDialogHost defaultDialogHost;
// Never null: SetDialogHost() turns null into the default host, so DialogHost() can dereference it
// unchecked.
TDialogHost* dialogHost = &defaultDialogHost;

// The display owns its tags as raw pointers. Clearing the outer list right after the deletes
// leaves no dangling pointer, so a second call does nothing.
void deleteTags(std::vector<std::vector<FXTag*>>& all) {
    for (std::vector<FXTag*>& tags : all)
        for (FXTag* t : tags)
            delete t;
    all.clear();
}

// Lets callers add coordinates in 64 bits first: 3000000000 becomes 2147483647 instead of wrapping
// to a negative position.
int clampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The game's alignment of dialog lines: 1 right, 2 centred, anything else
// (a missing field reads -1) left.
int dialogAlignment() {
    // Draw() casts the result to TextAlignmentEnum, so values other than 0, 1 and 2 are stopped
    // here. Without a game the lines are left-aligned.
    TBrennac* game = ActionHost().Game();
    const int alignment = game ? game->GetGame().GetInt(TTGame::GameDialogTextAlignment) : 0;
    return alignment == 1 || alignment == 2 ? alignment : 0;
}

// Looks at the available flag alone; conditions and value tests are left to SetDialog(), which
// asks IsActive() when the dialog is shown.
bool hasAvailablePart(const TBrnObjRef& dialog) {
    TBList parts;
    dialog.GetList(TTDialog::DialogDialogParts, parts);
    for (TBrennacObject* p : parts)
        if (TBrnObjRef(p).GetBool(DPart::DialogPartAvailable))
            return true;
    return false;
}

// A text link counts when its text says something in the current language:
// every new dialog part comes with its three text objects, mostly empty.
bool saysSomething(const TBrnObjRef& text) {
    if (text.IsEmpty())
        return false;
    // Speech alone is enough, so a line that is only recorded still gets its ShowText part in
    // choose().
    const TTextLanguage& v = TTText(text).GetTextLanguage();
    return v.text.IsOk() || v.speech.IsOk();
}

bool pointIn(const TPictureIO& picture, const wxPoint& p) {
    return wxRect(picture.GetPosition().x, picture.GetPosition().y, picture.GetWidth(), picture.GetHeight())
        .Contains(p);
}

}  // namespace

// ---- the default host: the running game control

TFontManager* TDialogHost::Fonts() { return GameParts() ? GameParts()->GetFontManager() : nullptr; }
// Without a running game control the window is empty, and so is the area SetDialog() falls back
// to.
wxSize TDialogHost::WindowSize() { return GameParts() ? GameParts()->GetGameSize() : wxSize(0, 0); }
void TDialogHost::EndDialog() {
    if (GameParts())
        GameParts()->EndDialog();
}

TDialogHost& DialogHost() { return *dialogHost; }
void SetDialogHost(TDialogHost* host) { dialogHost = host ? host : &defaultDialogHost; }

// ---- the display

TGDialog::TGDialog()
    : m_activeScrollUp(std::make_unique<TPictureIO>()),
      m_inactiveScrollUp(std::make_unique<TPictureIO>()),
      m_activeScrollDown(std::make_unique<TPictureIO>()),
      m_inactiveScrollDown(std::make_unique<TPictureIO>()),
      m_background(std::make_unique<TPictureIO>()) {
    m_wheelTimer.SetTime();
}

// Only the tags need deleting by hand; the pictures are held by unique_ptr.
TGDialog::~TGDialog() { deleteTags(m_partTags); }

// The lists run in parallel and must be emptied together: lines, rectangles, part indices and used
// flags have one entry per line, the others one per shown part, and m_linePart joins the two sets.
void TGDialog::clearLists() {
    m_partLines.clear();
    m_lines.clear();
    m_lineRects.clear();
    m_linePart.clear();
    m_lineUsed.clear();
    m_shownParts.clear();
    deleteTags(m_partTags);
    m_partTagOffsets.clear();
    m_partLineWidths.clear();
}

// Dropping the object reference is what ends the display's dialog, since the service reports it as
// running while the reference is set. Fonts, area, pictures and character stay until SetDialog()
// reads them anew.
void TGDialog::Clear() {
    TBrnObjRef::Clear();
    clearLists();
    m_currentPart = -1;
    m_scrollPosition = 0;
    m_scrollUpShown = m_scrollDownShown = false;
    m_scrollUpHover = m_scrollDownHover = false;
    m_selectedByCall = false;
}

// With both a condition and a value linked, either one passing is enough. With a value alone only
// the comparison counts; with neither, the empty condition is evaluated and the negate flag
// applied.
bool TGDialog::IsActive(const TBrnObjRef& part) {
    const TBrnObjRef condition = part.GetLink(DPart::DialogPartCondition);
    const TBrnObjRef value = part.GetLink(DPart::DialogPartValue);
    bool active = false;
    if (!condition.IsEmpty() || value.IsEmpty())
        active = TTCondition(condition).IsTrue() != part.GetBool(DPart::DialogPartConditionNegate);
    if (!value.IsEmpty()) {
        // The linked value stands on the left: a value of 3 against a part number of 5 passes
        // operators 1, 2 and 3. An unknown operator leaves the condition's result as it was.
        const int n = value.GetInt(TTValue::ValueInt);
        const int k = part.GetInt(DPart::DialogPartValueInt);
        switch (part.GetInt(DPart::DialogPartValueOperator)) {
        case 0: active = active || n == k; break;
        case 1: active = active || n != k; break;
        case 2: active = active || n <= k; break;
        case 3: active = active || n < k; break;
        case 4: active = active || n >= k; break;
        case 5: active = active || n > k; break;
        default: break;
        }
    }
    return active;
}

// Makes the font current for the measuring calls that follow; false means there is no font manager
// and nothing was selected.
bool TGDialog::selectFont(const TBrnObjRef& font) {
    TFontManager* fonts = DialogHost().Fonts();
    if (!fonts)
        return false;
    fonts->SetCurrentFont(font, false);
    return true;
}

// The height comes from the font manager, not from a given font, so the wanted font has to be
// selected before the call.
int TGDialog::lineHeight() const {
    TFontManager* fonts = DialogHost().Fonts();
    return fonts ? fonts->GetLineHeight() : 0;
}

// Moves every line rectangle by dy, kept in the int range whatever the
// data's spacing.
void TGDialog::moveLines(int64_t dy) {
    for (wxRect& r : m_lineRects)
        r.y = clampToInt(static_cast<int64_t>(r.y) + dy);
}

// A part counts as used when it and every available, active part of the
// dialogs below it were chosen.
bool TGDialog::partUsed(const TBrnObjRef& part) const {
    // A part that was not chosen itself needs no look at the dialogs below it. One that was chosen
    // and has no next dialog passes at the end with an empty list.
    if (!part.GetBool(DPart::DialogPartUsed))
        return false;
    TBList dialogs;
    const TBrnObjRef first = part.GetLink(DPart::DialogPartNextDialog);
    if (!first.IsEmpty())
        dialogs.push_back(first, false);
    // The list grows while it is walked: read its size each time.
    for (size_t i = 0; i < dialogs.size(); ++i) {
        TBList parts;
        TBrnObjRef(dialogs[i]).GetList(TTDialog::DialogDialogParts, parts);
        for (TBrennacObject* raw : parts) {
            const TBrnObjRef p(raw);
            // Parts that are not offered neither count against the result nor lead the walk to
            // their next dialog.
            if (!p.GetBool(DPart::DialogPartAvailable) || !IsActive(p))
                continue;
            const TBrnObjRef next = p.GetLink(DPart::DialogPartNextDialog);
            // Each dialog enters the list once, which ends the walk when dialogs link back to each
            // other: with A to B to A, the second A is already known. An empty link counts as
            // known, so it is not queued.
            bool known = next.IsEmpty();
            for (size_t k = 0; !known && k < dialogs.size(); ++k)
                known = TBrnObjRef(dialogs[k]) == next;
            if (!known)
                dialogs.push_back(next, false);
            if (!p.GetBool(DPart::DialogPartUsed))
                return false;
        }
    }
    return true;
}

// Needs m_area set and the inactive font selected, because the text is parsed for the area's width
// and measured at once. The rectangles stay empty until layout() fills them.
void TGDialog::addPart(const TBrnObjRef& part, bool used) {
    TTText text(part.GetLink(DPart::DialogPartText));
    wxString line = text.GetTextLanguage().text.c_str();
    line.Replace(L"<br/>", L"\n", true);
    // Values are filled in before the pause is looked for, so a "<p" that comes from a value cuts
    // the line too.
    if (TBrennac* game = ActionHost().Game())
        TTText::ReplaceValues(line, game);
    // "<p" marks a pause of a spoken text: the choice shows what comes before.
    const size_t pause = line.find(L"<p");
    if (pause != wxString::npos)
        line = line.Mid(0, static_cast<int>(pause));
    std::vector<FXTag*> tags;
    std::vector<int> offsets;
    std::vector<wxString> lines;
    TGText::ParseTags(tags, offsets, line, lines, m_area.width);
    std::vector<int> widths;
    TFontManager* fonts = DialogHost().Fonts();
    // The index this part gets when it is appended to m_shownParts below; it has to be read before
    // that.
    const int partIndex = static_cast<int>(m_shownParts.size());
    // A text of three lines adds three entries with the same part index. A text that yields no
    // line still takes an index, but the mouse cannot hit it.
    for (const wxString& l : lines) {
        wxPoint size(0, 0);
        if (fonts)
            fonts->GetTextDimension(l, size);
        widths.push_back(size.x);
        m_lines.push_back(l);
        m_lineRects.push_back(wxRect());
        m_linePart.push_back(partIndex);
        m_lineUsed.push_back(used);
    }
    // The moves come after the loop, which still reads the lines. All five part lists grow
    // together, so one index fits them all.
    m_partLines.push_back(std::move(lines));
    m_partTags.push_back(std::move(tags));
    m_partTagOffsets.push_back(std::move(offsets));
    m_partLineWidths.push_back(std::move(widths));
    m_shownParts.push_back(part, false);
}

// Places every line for scroll position 0, so it belongs right after Clear() and the addPart()
// calls. Scrolling afterwards only shifts the rectangles.
void TGDialog::layout() {
    TFontManager* fonts = DialogHost().Fonts();
    const int alignment = dialogAlignment();
    const int height = lineHeight();
    int64_t y = m_area.y;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        wxPoint size(0, 0);
        if (fonts)
            fonts->GetTextDimension(m_lines[i], size);
        wxRect& r = m_lineRects[i];
        r = wxRect(m_area.x, clampToInt(y), size.x, size.y);
        if (alignment == 1)
            r.x = m_area.x + m_area.width - size.x;
        else if (alignment == 2)
            r.x = m_area.x + m_area.width / 2 - size.x / 2;
        // The extra space goes between parts, not between the lines of one part. With the area at
        // y 100, line height 20 and space 5, a part of two lines sits at 100 and 120 and the next
        // part at 145.
        const bool samePart = i + 1 < m_lines.size() && m_linePart[i + 1] == m_linePart[i];
        y += height + (samePart ? 0 : static_cast<int64_t>(m_verticalSpace));
    }
}

// Starts from a cleared display, so an empty or wrong object leaves nothing running. The
// character's fonts, area and pictures are read first, since wrapping and placing the parts depend
// on them.
void TGDialog::SetDialog(const TBrnObjRef& dialog) {
    Clear();
    if (dialog.IsEmpty())
        return;
    // A savegame may link anything: a display of no dialog could never end.
    if (dialog.GetId().table != eDialogs) {
        BRN_LOG(wxLOG_Warning, L"\"%s\" (id: %d) is no dialog and is not shown as one.",
                wxString(dialog.GetName().c_str()), dialog.GetId().nr);
        return;
    }
    // The base's assignment is named explicitly because this class deletes its own.
    TBrnObjRef::operator=(dialog);
    // The current character is kept for as long as the dialog is shown: choose() makes it the
    // speaker of the chosen line.
    m_character = ActionHost().CurrentCharacter();
    const TBrnObjRef& c = m_character;
    m_activeFont = c.GetLink(TTCharacter::CharacterActiveDialogFont);
    m_inactiveFont = c.GetLink(TTCharacter::CharacterInactiveDialogFont);
    m_activeUsedFont = c.GetLink(TTCharacter::CharacterActiveUsedDialogFont);
    m_inactiveUsedFont = c.GetLink(TTCharacter::CharacterInactiveUsedDialogFont);
    m_area = c.GetRect(TTCharacter::CharacterDialogArea);
    m_activeScrollUp->Set(c.GetSprite(TTCharacter::CharacterDialogActiveScrollUp));
    m_inactiveScrollUp->Set(c.GetSprite(TTCharacter::CharacterDialogInactiveScrollUp));
    m_activeScrollDown->Set(c.GetSprite(TTCharacter::CharacterDialogActiveScrollDown));
    m_inactiveScrollDown->Set(c.GetSprite(TTCharacter::CharacterDialogInactiveScrollDown));
    m_background->Set(c.GetSprite(TTCharacter::CharacterDialogSprite));
    for (TPictureIO* p :
         {m_activeScrollUp.get(), m_inactiveScrollUp.get(), m_activeScrollDown.get(), m_inactiveScrollDown.get()})
        if (!p->IsEmpty()) {
            // The size of the hit rectangle is known before the sprite is drawn.
            p->RefreshSprite(false);
            p->EnsureSizeValid();
        }
    m_verticalSpace = c.GetInt(TTCharacter::CharacterDialogVerticalSpace);
    // An area with top -1, or whose bottom is not below its top, is taken as not set, and the
    // whole window is used.
    if (m_area.y == -1 || m_area.GetBottom() <= m_area.y) {
        const wxSize window = DialogHost().WindowSize();
        m_area = wxRect(0, 0, window.width, window.height);
    }
    // Lines are broken and measured in the inactive font only. The active and used fonts change
    // how a line is drawn, not its rectangle, so highlighting moves nothing.
    selectFont(m_inactiveFont);
    TBList parts;
    dialog.GetList(TTDialog::DialogDialogParts, parts);
    for (TBrennacObject* raw : parts) {
        const TBrnObjRef part(raw);
        const bool used = partUsed(part);
        if (part.GetBool(DPart::DialogPartAvailable) && IsActive(part))
            addPart(part, used);
    }
    layout();
    // Reads the last line's rectangle, so it has to follow layout().
    SetScrollButtons();
}

// Must run after every change of position or rectangles. With an area bottom of 199 and a last
// line ending at 210, the down arrow is shown.
void TGDialog::SetScrollButtons() {
    m_scrollUpShown = m_scrollPosition > 0;
    m_scrollDownShown = !m_lineRects.empty() && m_lineRects.back().GetBottom() > m_area.GetBottom();
}

// Tests the dialog itself and then up to kMaxParentSteps parents. The result is empty when the
// parents run out or the limit is reached; choose() then adds the answer without a speaker.
TBrnObjRef TGDialog::GetDialogCharacter() const {
    TBrnObjRef o = *this;
    for (int step = 0; step <= kMaxParentSteps; ++step) {
        if (o.IsEmpty() || o.GetId().table == eCharacters)
            return o;
        o = o.GetParent();
    }
    BRN_LOG(wxLOG_Warning, L"Dialog \"%s\" (id: %d) has no character among its first %d parents.",
            wxString(GetName().c_str()), GetId().nr, kMaxParentSteps);
    return TBrnObjRef();
}

void TGDialog::HandleMouseMove(const wxPoint& p) {
    // The hit test uses the active picture even while the inactive one is drawn, so position and
    // size of the active one decide. An arrow that is not shown cannot be hovered.
    m_scrollUpHover = m_scrollUpShown && pointIn(*m_activeScrollUp, p);
    m_scrollDownHover = m_scrollDownShown && pointIn(*m_activeScrollDown, p);
    int hit = -1;
    if (m_area.Contains(p))
        for (size_t i = 0; i < m_lineRects.size(); ++i) {
            const wxRect& r = m_lineRects[i];
            // Only lines lying wholly inside the area can be hit, the same test by which Draw()
            // leaves lines out.
            if (r.Contains(p) && r.y >= m_area.y && r.GetBottom() <= m_area.GetBottom()) {
                hit = m_linePart[i];
                break;
            }
        }
    // A part selected through SetCurrentDialogPart() survives mouse moves over empty space until
    // the mouse touches a line. Otherwise leaving the lines clears the highlight to -1.
    if (!m_selectedByCall || hit != -1) {
        m_selectedByCall = false;
        m_currentPart = hit;
    }
}

void TGDialog::HandleMouseWheel(int message) {
    // Dropped messages return before the timer is set again, so a dense stream still scrolls once
    // per pause instead of being held off for good.
    if (m_wheelTimer.GetTime() < kWheelPauseMs)
        return;
    // The flags stay until the mouse moves: a wheel message also drops the
    // other direction's, or turning the wheel back would scroll on the old way.
    if (message == kWheelDown) {
        m_scrollUpHover = false;
        if (m_scrollDownShown)
            m_scrollDownHover = true;
    } else if (message == kWheelUp) {
        m_scrollDownHover = false;
        if (m_scrollUpShown)
            m_scrollUpHover = true;
    }
    // With a hover flag set, the click handler scrolls one line and returns, so the wheel cannot
    // choose a part.
    if (m_scrollUpHover || m_scrollDownHover)
        HandleMouseClick();
    m_wheelTimer.SetTime();
}

// The arrows come before the parts: while either is hovered a click scrolls, or does nothing at
// the end of the range, but does not choose.
void TGDialog::HandleMouseClick() {
    const int count = static_cast<int>(m_lineRects.size());
    if (m_scrollUpHover) {
        // The position is the index of the top line, from 0 to the line count. Going up needs the
        // line before it, index position - 1, hence the lower bound of 1.
        if (count > 0 && m_scrollPosition >= 1 && m_scrollPosition <= count) {
            moveLines(static_cast<int64_t>(m_lineRects[m_scrollPosition - 1].height) + m_verticalSpace);
            --m_scrollPosition;
            SetScrollButtons();
        }
        return;
    }
    if (m_scrollDownHover) {
        // Going down moves the lines by the height of the line that is now on top, so the position
        // must still be a valid line index.
        if (count > 0 && m_scrollPosition >= 0 && m_scrollPosition < count) {
            moveLines(-(static_cast<int64_t>(m_lineRects[m_scrollPosition].height) + m_verticalSpace));
            ++m_scrollPosition;
            SetScrollButtons();
        }
        return;
    }
    // SetCurrentDialogPart() stores any index it is given, so the range is checked here; -1 means
    // no part. The part is passed as a reference object of its own, because the choice ends the
    // dialog and that empties m_shownParts.
    if (m_currentPart >= 0 && m_currentPart < static_cast<int>(m_shownParts.size()))
        choose(TBrnObjRef(m_shownParts[m_currentPart]));
}

namespace {

// The game's dialog action when it is an Actions object the game object
// holds in that field; any other link (a savegame may link any action,
// whose parts the choice would delete) is replaced by a new one.
TBrnObjRef dialogAction(TBrennac& db, TBrnObjRef& game) {
    const TBrnObjRef held = game.GetLink(TTGame::GameDialogAction);
    // All of these must hold before anything is removed: an action table entry, the game object as
    // parent, and this very field as the parent field.
    const bool own = !held.IsEmpty() && held.GetId().table == eActions && held.GetParent() == game &&
                     held.GetParentField() == TTGame::GameDialogAction;
    if (own) {
        // The parts are collected first, so the removal does not change the list being walked. The
        // action goes back empty; otherwise the parts of the previous choice would run again.
        TBList parts;
        held.GetList(TTAction::ActionActionParts, parts);
        TBrnObjRef action = held;
        for (TBrennacObject* p : parts)
            action.RemoveLink(TTAction::ActionActionParts, TBrnObjRef(p).GetId(), false);
        return action;
    }
    if (!held.IsEmpty())
        BRN_LOG(wxLOG_Warning,
                L"The game's dialog action \"%s\" (id: %d) is not its own dialog action; a new one is used.",
                wxString(held.GetName().c_str()), held.GetId().nr);
    // Made as the game object's child in that field, which links it.
    return db.CreateObject(eActions, game, TTGame::GameDialogAction, true);
}

// Returns the part so that the caller can still set a second link or move it within the action.
TBrnObjRef newPart(TBrennac& db, TBrnObjRef& action, eCommand command, const TBrnObjRef& link) {
    TBrnObjRef part = db.CreateObject(eActionParts, action, TTAction::ActionActionParts, true);
    part.SetValue(TTActionPart::ActionPartCommand, static_cast<int>(command), eSendNever);
    part.SetLink(TTActionPart::ActionPartLink, link, true);
    return part;
}

// Copies rather than links the parts: dialogAction() removes everything from the game's action at
// the next choice, and the dialog part's own action must outlive that.
void copyParts(TBrennac& db, TBrnObjRef& target, const TBrnObjRef& source) {
    TBList parts;
    source.GetList(TTAction::ActionActionParts, parts);
    for (TBrennacObject* p : parts)
        db.CopyObject(TBrnObjRef(p), target, TTAction::ActionActionParts);
}

}  // namespace

// Marks the part as chosen, fills the game's dialog action with copies of the part's actions, the
// spoken texts and the next dialog, starts that action and ends this dialog.
void TGDialog::choose(const TBrnObjRef& chosen) {
    TBrennac* db = ActionHost().Game();
    if (!db)
        return;
    TBrnObjRef game = db->GetGame();
    const TBrnObjRef owner = GetDialogCharacter();
    TBrnObjRef part = chosen;
    // Both flags are set before the next dialog is picked. A part that removes itself no longer
    // counts as available there, so a dialog that has just lost its last part is not started
    // again.
    if (part.GetBool(DPart::DialogPartRemove))
        part.SetValue(DPart::DialogPartAvailable, false, eSendNever);
    part.SetValue(DPart::DialogPartUsed, true, eSendChanged);

    TBrnObjRef action = dialogAction(*db, game);
    copyParts(*db, action, part.GetLink(DPart::DialogPartAction));
    copyParts(*db, action, part.GetLink(DPart::DialogPartLinkedAction));

    TBList parts;
    action.GetList(TTAction::ActionActionParts, parts);
    // When the first copied action part links to the chosen part itself, the action handles the
    // rest: neither texts nor a next dialog are added.
    const bool partSpeaks = !parts.empty() && TBrnObjRef(parts[0]).GetLink(TTActionPart::ActionPartLink) == part;
    if (!partSpeaks) {
        auto addText = [&](const TBrnObjRef& text, const TBrnObjRef& speaker) {
            TBrnObjRef p = newPart(*db, action, eCommand::ShowText, text);
            p.SetLink(TTActionPart::ActionPartAltLink, speaker, true);
            // Each text with a speaker goes to the front, so the answer is added first and the
            // line second: the order becomes line, answer, actions. A text without a speaker stays
            // behind the actions.
            if (!speaker.IsEmpty())
                p.ChangeOrder(eMoveFirst);
        };
        const TBrnObjRef answer = part.GetLink(DPart::DialogPartAnswerText);
        if (saysSomething(answer))
            addText(answer, owner);
        const TBrnObjRef line = part.GetBool(DPart::DialogPartUseAltText) ? part.GetLink(DPart::DialogPartAltText)
                                                                          : part.GetLink(DPart::DialogPartText);
        if (saysSomething(line))
            addText(line, m_character);

        TBrnObjRef next;
        const TBrnObjRef nextDialog = part.GetLink(DPart::DialogPartNextDialog);
        const TBrnObjRef self = *this;
        // Two parents up: the dialog part that holds this dialog, then the dialog that holds that
        // part. At the top layer this is no dialog, and upperOffers is false.
        const TBrnObjRef upper = self.GetParent().GetParent();
        const bool upperOffers = upper.GetId().table == eDialogs && !upper.IsEmpty() && hasAvailablePart(upper);
        // A next dialog with an available part wins. Otherwise return value 0 repeats this dialog,
        // or goes to the upper one when this has nothing available; 1 goes only to the upper one.
        // Any other value, or no candidate, starts no further dialog.
        if (!nextDialog.IsEmpty() && hasAvailablePart(nextDialog))
            next = nextDialog;
        else if (part.GetInt(DPart::DialogPartReturn) == 0)
            next = hasAvailablePart(self) ? self : (upperOffers ? upper : TBrnObjRef());
        else if (part.GetInt(DPart::DialogPartReturn) == 1 && upperOffers)
            next = upper;
        // Moved to the end so that the texts and actions come before the next dialog starts.
        if (!next.IsEmpty())
            newPart(*db, action, eCommand::StartDialog, next).ChangeOrder(eMoveLast);
    }
    // The action belongs to the game object, not to the display, so it is still there after
    // EndDialog() clears the display. Whatever is read from the display must be read before that
    // call.
    TGAction::AddRunningAction(action);
    DialogHost().EndDialog();
}

// Selects a part without the mouse and scrolls it into view. An index without lines, such as -1,
// is stored too but scrolls nothing.
void TGDialog::SetCurrentDialogPart(int index) {
    m_selectedByCall = true;
    m_currentPart = index;
    // A set hover flag would suppress the highlight in Draw() and turn the next click into a
    // scroll.
    m_scrollUpHover = m_scrollDownHover = false;
    const int count = static_cast<int>(m_lineRects.size());
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i)
        if (m_linePart[i] == index) {
            if (first == -1)
                first = i;
            last = i;
        }
    if (first == -1)
        return;
    // The part begins above the visible lines: its first line becomes the top one.
    if (first < m_scrollPosition) {
        SetCurrentScrollPosition(first);
        return;
    }
    // One step per laid-out line at most: with a spacing that undoes the
    // line height the lines would never move.
    for (int steps = 0; steps < count && m_lineRects[last].GetBottom() > m_area.GetBottom(); ++steps)
        SetCurrentScrollPosition(m_scrollPosition + 1);
}

// The position is the index of the top line and is clamped to the line count, so callers may pass
// values outside the range.
void TGDialog::SetCurrentScrollPosition(int position) {
    const int count = static_cast<int>(m_lineRects.size());
    position = std::clamp(position, 0, count);
    // lineHeight() depends on the current font, and Draw() may have left another one selected.
    selectFont(m_inactiveFont);
    const int64_t step = static_cast<int64_t>(lineHeight()) + m_verticalSpace;
    // Moves by the difference only: with a step of 25, going from position 2 to 5 shifts the lines
    // by -75, and going back by 75.
    moveLines(step * (static_cast<int64_t>(m_scrollPosition) - position));
    m_scrollPosition = position;
    SetScrollButtons();
}

void TGDialog::Draw() {
    TMatrix3 identity;
    identity.Identity();
    if (!m_background->IsEmpty())
        m_background->Draw(identity, 1.0f, 0xffffffffu, 1.0f, nullptr);
    TFontManager* fonts = DialogHost().Fonts();
    const int alignment = dialogAlignment();
    if (fonts)
        for (size_t i = 0; i < m_lineRects.size(); ++i) {
            const wxRect& r = m_lineRects[i];
            // A line that is cut by the area's edge is left out whole.
            if (r.y < m_area.y || r.GetBottom() > m_area.GetBottom())
                continue;
            const int partIndex = m_linePart[i];
            const bool lit = partIndex == m_currentPart && !m_scrollUpHover && !m_scrollDownHover;
            TBrnObjRef font = lit ? m_activeFont : m_inactiveFont;
            // A missing used font falls back to the plain font of the same state, so used lines
            // still show the highlight.
            if (m_lineUsed[i]) {
                const TBrnObjRef& usedFont = lit ? m_activeUsedFont : m_inactiveUsedFont;
                if (!usedFont.IsEmpty())
                    font = usedFont;
            }
            fonts->SetCurrentFont(font, false);
            // The line's index within its part.
            int within = 0;
            for (size_t k = i; k > 0 && m_linePart[k - 1] == partIndex; --k)
                ++within;
            int x = r.x;
            // The print call gets the anchor of the alignment, not the left edge: for a rectangle
            // at x 120, 80 wide, that is 200 when right-aligned and 160 when centred.
            if (alignment == 1)
                x = r.x + r.width;
            else if (alignment == 2)
                x = r.x + r.width / 2;
            const size_t p = static_cast<size_t>(partIndex);
            // The whole part is passed with the index of the line wanted, because tags and their
            // offsets are kept per part, not per line.
            fonts->PrintTextLines(identity, m_partLines[p], m_partLineWidths[p], TextAlignmentEnum(alignment),
                                  wxPoint(x, r.y), 1.0f, false, false, &m_partTags[p], &m_partTagOffsets[p], within);
        }
    // The arrows are drawn after the lines and so lie over them.
    if (m_scrollUpShown)
        (m_scrollUpHover ? m_activeScrollUp : m_inactiveScrollUp)->Draw(identity, 1.0f, 0xffffffffu, 1.0f, nullptr);
    if (m_scrollDownShown)
        (m_scrollDownHover ? m_activeScrollDown : m_inactiveScrollDown)
            ->Draw(identity, 1.0f, 0xffffffffu, 1.0f, nullptr);
}

// The tags take seconds: 1500 ms becomes 1.5. Nothing else in the display depends on time.
void TGDialog::Update(int ms) {
    const float seconds = static_cast<float>(ms) / 1000.0f;
    for (std::vector<FXTag*>& tags : m_partTags)
        for (FXTag* t : tags)
            t->Update(seconds);
}

// ---- game control's dialog service

namespace {

// Forwards each call to the one display, so the service keeps no state of its own.
class TDialogServiceImpl : public TDialogService {
public:
    // The display is itself the reference to the running dialog, so an empty one means that none
    // runs.
    bool IsRunning() override { return !display.IsEmpty(); }
    bool IsActiveDialogPart() override { return display.IsActiveDialogPart(); }
    void Draw() override { display.Draw(); }
    void HandleMouseMove(const wxPoint& pos) override { display.HandleMouseMove(pos); }
    void HandleMouseClick() override { display.HandleMouseClick(); }
    void HandleMouseWheel(int message) override { display.HandleMouseWheel(message); }
    void SetDialog(const TBrnObjRef& dialog) override { display.SetDialog(dialog); }
    void Clear() override { display.Clear(); }
    void Update(int ms) override { display.Update(ms); }
    // Returns a plain reference to the dialog, copied from the display's base; it stays set when
    // the display is cleared.
    TBrnObjRef GetDialog() override { return display; }
    int GetCurrentDialogPart() override { return display.GetCurrentDialogPart(); }
    void SetCurrentDialogPart(int index) override { display.SetCurrentDialogPart(index); }
    int GetCurrentScrollPosition() override { return display.GetCurrentScrollPosition(); }
    void SetCurrentScrollPosition(int position) override { display.SetCurrentScrollPosition(position); }
    int GetDialogPartsCount() override { return display.GetDialogPartsCount(); }

    TGDialog display;
};

// Made once and never destroyed: nothing it holds is released after the
// game's data at exit.
TDialogServiceImpl& dialogService() {
    static auto* service = new TDialogServiceImpl();
    return *service;
}

}  // namespace

// The same object the service forwards to, so changes made here show in game control at once.
TGDialog& GameDialogDisplay() { return dialogService().display; }

void InstallDialogRuntime() {
    // Works on a copy of the installed services and replaces only the dialog entry, so the other
    // services stay installed.
    TRuntimeServices services = Runtime();
    services.dialog = &dialogService();
    SetRuntimeServices(services);
}
