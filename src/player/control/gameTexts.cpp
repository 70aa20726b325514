// Texts on screen and the dialog: the one blocking current text, the
// background texts beside the game and the texts attached to objects; how
// they start, advance, draw, are skipped and end.
//
// Text code calls back into scripts ("textStarted", "textStopped",
// "textRender" and the typed hooks), and those may start or clear texts
// while a text operation is still walking its lists or running a text. A
// text removed meanwhile therefore leaves its list at once but is deleted
// only when the outermost text operation returns, and list walks go over
// snapshots.
#include <algorithm>

#include "audio/soundInterface.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/text.h"
#include "fonts/font.h"
#include "graphics/mathtypes.h"
#include "player/components/components.h"
#include "player/cursorControl.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"
#include "player/texts/gameText.h"
#include "player/texts/textServices.h"

namespace {
constexpr int kActiveTexts = 24;
constexpr int kObjectsTable = 6;

// Accepts null, so m_currentText can be passed without a test.
bool running(const THText* t) { return t && t->GetBool(TSText::TextActive); }

template <class T>
bool contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}
// Removes the first match only and does not delete it; the caller hands the text to dropText. The
// removal invalidates the iterators of a running loop, so loops that call this on their own list
// must leave at once.
template <class T>
void erase(std::vector<T*>& list, const T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}
}  // namespace

// One text operation: texts dropped inside it are deleted when the
// outermost one ends.
class TGameControl::TextOperation {
public:
    // Operations nest. StartObjectText raises the depth to 1 and its call to ClearObjectText to 2;
    // the inner end brings it back to 1 and deletes nothing, and the old text goes when
    // StartObjectText returns.
    explicit TextOperation(TGameControl& c) : m_control(c) { ++c.m_textDepth; }
    ~TextOperation() {
        if (--m_control.m_textDepth == 0) {
            // Deleting may drop further texts, so the list is swapped out before it is walked and
            // the loop repeats until nothing new has arrived. Walking the member itself would
            // break as soon as a destructor's hook appended to it.
            while (!m_control.m_droppedTexts.empty()) {
                std::vector<THText*> doomed;
                doomed.swap(m_control.m_droppedTexts);
                ++m_control.m_textDepth;  // a destructor's hooks may drop more
                for (THText* t : doomed)
                    delete t;
                --m_control.m_textDepth;
            }
        }
    }
    // A copy would lower the depth a second time for a single raise, and texts would be deleted
    // while still in use.
    TextOperation(const TextOperation&) = delete;
    TextOperation& operator=(const TextOperation&) = delete;

private:
    TGameControl& m_control;
};

// Takes over ownership. It belongs inside a TextOperation, whose end performs the deletion;
// without one the text would wait for the next operation to finish.
void TGameControl::dropText(THText* text) {
    if (text)
        m_droppedTexts.push_back(text);
}

// A text leaves its list exactly when it is dropped, so a walk over a
// snapshot skips the dropped ones (few, and usually none).
bool TGameControl::dropped(const THText* text) const { return contains(m_droppedTexts, text); }

// The text works on a fresh active object, separate from the data object it was made from. Both
// identities are used later: GetActiveText compares the active object, ClearText and IsTextActive
// the data object. The caller owns the result and has to put it in a list, make it current or drop
// it.
THText* TGameControl::newText(const TBrnObjRef& text, TTextSpeaker* speaker, const TBrnObjRef& owner,
                              TextAlignmentEnum alignment, const TBrnObjRef& font, const wxPoint& position,
                              bool background, bool timedLastPart, bool scalePosition) {
    TBrnObjRef active = m_game->CreateActiveObject(kActiveTexts, text);
    return new THText(active, text, speaker, owner, alignment, font, position, background, timedLastPart,
                      scalePosition);
}

// Goes with every reset of m_currentText to null, so that the game's field does not go on naming a
// text that is about to be deleted.
void TGameControl::clearCurrentLink() { GetGameObject().SetLink(TTGame::GameCurrentText, TBrnObjRef(), true); }

void TGameControl::StartText(const TBrnObjRef& text, TTextSpeaker* speaker, TextAlignmentEnum alignment,
                             const TBrnObjRef& font, const wxPoint& position) {
    if (!m_game)
        return;
    TextOperation op(*this);
    // A speaker says one thing at a time, and the blocking text wins: the speaker's background
    // text is taken out first. The break is needed because erase has just changed the list being
    // walked.
    if (speaker) {
        for (THText* t : m_backgroundTexts) {
            if (t->GetSpeaker() == speaker) {
                erase(m_backgroundTexts, t);
                t->ClearText();
                dropText(t);
                break;
            }
        }
    }
    // The pointer is reset before the link, so a handler of the link change no longer finds the
    // old text as the current one.
    if (m_currentText) {
        THText* old = m_currentText;
        m_currentText = nullptr;
        dropText(old);
        clearCurrentLink();
    }
    THText* t = newText(text, speaker, m_game->GetEmptyObject(), alignment, font, position, false, true, false);
    // Only a text that is really running becomes current; otherwise the game would wait for
    // something that never shows.
    if (running(t)) {
        m_currentText = t;
        GetGameObject().SetLink(TTGame::GameCurrentText, TBrnObjRef(static_cast<const TBrnObjRef&>(*t)), true);
    } else {
        // A text with nothing to show never blocks.
        dropText(t);
    }
}

// Here the newcomer yields, the reverse of StartText: if the speaker already has a running current
// text or a background text, the request is ignored. Texts without a speaker are always added,
// even the same one twice.
void TGameControl::StartBackgroundText(const TBrnObjRef& text, TTextSpeaker* speaker, TextAlignmentEnum alignment,
                                       const TBrnObjRef& font, const wxPoint& position) {
    if (!m_game)
        return;
    if (speaker) {
        if (running(m_currentText) && m_currentText->GetSpeaker() == speaker)
            return;
        for (THText* t : m_backgroundTexts)
            if (t->GetSpeaker() == speaker)
                return;
    }
    TextOperation op(*this);
    THText* t = newText(text, speaker, m_game->GetEmptyObject(), alignment, font, position, true, true, false);
    // Added without asking whether it runs; DisplayTexts takes out an entry that has nothing to
    // show.
    m_backgroundTexts.push_back(t);
}

void TGameControl::StartObjectText(const TBrnObjRef& text, const TBrnObjRef& owner, TextAlignmentEnum alignment,
                                   const TBrnObjRef& font, const wxPoint& position, bool flag) {
    if (!m_game)
        return;
    TextOperation op(*this);
    // Clearing first keeps one text per owner.
    ClearObjectText(owner);
    THText* t = newText(text, nullptr, owner, alignment, font, position, true, false, flag);
    m_objectTexts.push_back(t);
    // An owner without an entity keeps its text in the list, where ReattachSceneObjectTexts can
    // find it later.
    const int entity = GetObject(owner);
    if (entity >= 0)
        SetText(entity, t);
}

// Ties a text to an entity through its RText component, which only points at the text; ownership
// stays with m_objectTexts. The earlier text is detached before the component is replaced, since
// its pointer is lost afterwards. SetOwner comes last, so that attaching the same text again ends
// with its owner set. The text must not be null.
void SetText(int entity, TGText* text) {
    EEntityHub& hub = *EE();
    const uint32_t e = static_cast<uint32_t>(entity);
    if (RText* old = hub.FGet<RText>(e))
        if (old->text)
            old->text->DetachOwner(entity);
    hub.FAssignOrReplace<RText>(e, RText{text});
    hub.FAssignOrReplace<ERenderable>(e);
    text->SetOwner(entity);
}

void TGameControl::ClearObjectText(const TBrnObjRef& owner) {
    TextOperation op(*this);
    for (THText* t : m_objectTexts) {
        if (t->GetLink(TSText::TextOwner) == owner) {
            erase(m_objectTexts, t);
            dropText(t);
            return;
        }
    }
}

void TGameControl::ReattachSceneObjectTexts() {
    TRunningScene* scene = m_sceneControl.GetScene();
    if (!scene)
        return;
    for (THText* t : m_objectTexts) {
        TBrnObjRef owner = t->GetLink(TSText::TextOwner);
        // Only owners from the objects table are looked up in the scene; other owners are passed
        // over.
        if (owner.IsEmpty() || owner.GetId().table != kObjectsTable)
            continue;
        const int entity = scene->GetObject(owner);
        if (entity >= 0) {
            SetText(entity, t);
            return;
        }
    }
}

// Advances the background texts, then the current text, then the dialog. A current text that ended
// in this call has already been released when the dialog updates. Texts attached to objects are
// not advanced here.
void TGameControl::UpdateTexts(int ms) {
    TextOperation op(*this);
    // The copy holds plain pointers. They stay valid because the operation above postpones every
    // deletion, and the dropped test leaves out those a hook has removed during the walk.
    const std::vector<THText*> snapshot = m_backgroundTexts;
    for (THText* t : snapshot)
        if (!dropped(t) && running(t))
            t->CalculateCurrentText(ms);
    if (THText* t = m_currentText; running(t)) {
        t->CalculateCurrentText(ms);
        // A hook may have replaced or cleared the current text meanwhile.
        if (m_currentText == t && !running(t)) {
            m_currentText = nullptr;
            clearCurrentLink();
            dropText(t);
        }
    }
    if (Runtime().dialog->IsRunning())
        Runtime().dialog->Update(ms);
}

// Removes finished background texts, draws the rest and then the current text. The result says
// whether a blocking text is still running after drawing.
bool TGameControl::DisplayTexts() {
    TextOperation op(*this);
    {
        // One stable pass takes the finished texts out before any of them
        // runs script code on its end.
        std::vector<THText*> finished;
        // Running texts are moved down in place and keep their order, which is also the drawing
        // order. From A finished, B, C finished, D, the list becomes B, D with w = 2, and A and C
        // go to finished.
        size_t w = 0;
        for (size_t r = 0; r < m_backgroundTexts.size(); ++r) {
            THText* t = m_backgroundTexts[r];
            if (running(t))
                m_backgroundTexts[w++] = t;
            else
                finished.push_back(t);
        }
        m_backgroundTexts.resize(w);
        // The list is complete again before the first ClearText, so hooks may add to it or search
        // it. Dropping first is possible because the object lives until the operation ends.
        for (THText* t : finished) {
            dropText(t);
            t->ClearText();
        }
    }
    // Without a scene entity or its transform the texts are drawn with the identity matrix.
    TMatrix3 matrix;
    matrix.Identity();
    if (TRunningScene* scene = m_sceneControl.GetScene())
        if (scene->GetEntity() >= 0)
            if (const RTransform* tr = EE()->FGet<RTransform>(static_cast<uint32_t>(scene->GetEntity())))
                matrix = tr->matrix;
    // The matricesActive switch is global, so its value is put back after each text; otherwise one
    // speaker's setting would leak into whatever is drawn next. It is off only for a speaker whose
    // character has a matrix id of 0.
    auto draw = [&](THText* t) {
        const bool saved = matricesActive;
        TTextSpeaker* speaker = t->GetSpeaker();
        matricesActive = !speaker || speaker->GetObject().GetInt(TTCharacter::CharacterMatrixId) != 0;
        t->Draw(matrix, 1.0f, false, wxPoint(-1, -1), -1);
        matricesActive = saved;
    };
    // Drawing can run script code too, so this walk also uses a copy, taken after the finished
    // texts are gone.
    const std::vector<THText*> snapshot = m_backgroundTexts;
    for (THText* t : snapshot)
        if (!dropped(t))
            draw(t);
    if (running(m_currentText)) {
        draw(m_currentText);
        // Asked again after drawing, because a render hook may have ended or replaced the text.
        return running(m_currentText);
    }
    return false;
}

// Skipping is refused while the cursor is hidden, unless the game always allows it, when no text
// runs, and when the last skip is too recent. UpdateAt counts m_textSkipTimer up in milliseconds:
// with a minimum of 200, a request after 150 does nothing.
void TGameControl::SkipCurrentText(bool /*all*/) {
    TBrnObjRef game = GetGameObject();
    if (game.GetBool(TTGame::GameHideCursor) && !game.GetBool(TTGame::GameAlwaysAllowSkipText))
        return;
    THText* t = m_currentText;
    if (!running(t))
        return;
    if (m_textSkipTimer < game.GetInt(TTGame::GameMinDelayBetweenTextSkips))
        return;
    TextOperation op(*this);
    // When SkipTags reports success, the request is used up by the transition. The timer is not
    // reset in that case, so the next request can skip the text itself without a new wait.
    if (game.GetBool(TTGame::GameSkipTextTransitionFirst) && t->SkipTags())
        return;
    m_textSkipTimer = 0;
    t->SkipCurrentText();
    // A text that still runs after the skip stays current. The first comparison covers a hook that
    // has already put another text in its place; that one must not be released here.
    if (m_currentText == t && !running(t)) {
        m_currentText = nullptr;
        clearCurrentLink();
        dropText(t);
    }
}

void TGameControl::ClearCurrentText() {
    TextOperation op(*this);
    if (THText* t = m_currentText) {
        m_currentText = nullptr;
        dropText(t);
        clearCurrentLink();
    }
}

// Each list is emptied by the swap before its texts are cleared. A text that a hook starts
// meanwhile lands in the member list and does not disturb the walk over the local one.
void TGameControl::ClearTexts() {
    TextOperation op(*this);
    std::vector<THText*> texts;
    texts.swap(m_backgroundTexts);
    for (THText* t : texts) {
        t->ClearText();
        dropText(t);
    }
    texts.clear();
    texts.swap(m_objectTexts);
    for (THText* t : texts) {
        t->ClearText();
        dropText(t);
    }
    ClearCurrentText();
}

// Goes by the data object, not the active one. It ends the first matching background text and also
// the current text if that matches; texts attached to objects are left alone.
void TGameControl::ClearText(const TBrnObjRef& text) {
    TextOperation op(*this);
    for (THText* t : m_backgroundTexts) {
        if (t->GetDataObject() == text) {
            erase(m_backgroundTexts, t);
            t->ClearText();
            dropText(t);
            break;
        }
    }
    if (m_currentText && m_currentText->GetDataObject() == text)
        ClearCurrentText();
}

// Looks up by active object, among background texts and the current text only. The pointer is
// borrowed and dies with the operation that drops the text, so it must not be stored.
TSText* TGameControl::GetActiveText(const TBrnObjRef& activeText) const {
    for (THText* t : m_backgroundTexts)
        if (static_cast<const TBrnObjRef&>(*t) == activeText)
            return t;
    if (m_currentText && static_cast<const TBrnObjRef&>(*m_currentText) == activeText)
        return m_currentText;
    return nullptr;
}

bool TGameControl::IsTextActive(const TBrnObjRef& text) const {
    return running(m_currentText) && m_currentText->GetDataObject() == text;
}

// Background and object texts do not count, since they never block the game.
bool TGameControl::IsNoTextDisplayed() const { return !running(m_currentText) && !Runtime().dialog->IsRunning(); }

// A background text counts as long as it is in the list, even if it has finished and is waiting
// for the next DisplayTexts to remove it.
bool TGameControl::IsTalking(const TBrnObjRef& character) const {
    auto speaks = [&](const THText* t) { return t->GetSpeaker() && t->GetSpeaker()->GetObject() == character; };
    if (running(m_currentText) && speaks(m_currentText))
        return true;
    for (const THText* t : m_backgroundTexts)
        if (speaks(t))
            return true;
    return false;
}

// Counts only texts without a speaker; the lines of characters are covered by IsTalking.
bool TGameControl::IsBackgroundTextRunning() const {
    for (const THText* t : m_backgroundTexts)
        if (!t->GetSpeaker())
            return true;
    return false;
}

// A second dialog is ignored while one runs. The game's field is set before the service gets the
// dialog, so code run by its start already finds the field filled.
void TGameControl::StartDialog(const TBrnObjRef& dialog) {
    TDialogService& d = *Runtime().dialog;
    if (d.IsRunning())
        return;
    if (m_cursor && m_currentCharacter)
        m_cursor->SetCursor(m_currentCharacter->object.GetLink(TTCharacter::CharacterDialogCursor));
    GetGameObject().SetLink(TTGame::GameDialog, dialog, true);
    d.SetDialog(dialog);
}

void TGameControl::EndDialog() {
    TDialogService& d = *Runtime().dialog;
    if (!d.IsRunning())
        return;
    d.Clear();
    TBrnObjRef game = GetGameObject();
    game.SetLink(TTGame::GameDialog, TBrnObjRef(), true);
    // The cursor goes back to the active command it had to give up for the dialog cursor; with no
    // active command it is left as it is.
    TBrnObjRef command = game.GetLink(TTGame::GameActiveCommand);
    if (!command.IsEmpty() && m_cursor)
        m_cursor->SetCursor(false, command);
}

// ---- what the texts need of game control

namespace {
// Lets the text code reach game control through an interface. Each getter returns null or an empty
// value when no game control exists, so texts can be asked for these during start and shutdown.
class TGameTextServices : public TTextGameControl {
public:
    TBrennac* GetGame() const override { return g_pGameControl ? g_pGameControl->GetGame() : nullptr; }
    TFontManager* GetFontManager() const override {
        return g_pGameControl ? g_pGameControl->GetFontManager() : nullptr;
    }
    TSignalSlot* GetSoundManager() const override {
        return g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr;
    }
    TBrnObjRef GetScene() const override {
        return g_pGameControl ? g_pGameControl->GetSceneControl().GetSceneObject() : TBrnObjRef();
    }
    // A copy of the values at the moment of the call; without a scene scroll the structure keeps
    // its defaults.
    TTextSceneScroll GetSceneScroll() const override {
        TTextSceneScroll out;
        if (const RSceneScroll* s = g_pGameControl ? g_pGameControl->GetSceneScroll() : nullptr) {
            out.scrollX = s->scroll.x;
            out.scrollY = s->scroll.y;
            out.visibleWidth = s->viewSize.width;
            out.visibleHeight = s->viewSize.height;
            out.sceneWidth = s->sceneSize.width;
            out.sceneHeight = s->sceneSize.height;
        }
        return out;
    }
    TTextSpeaker* GetCharacterPointer(const TBrnObjRef& character) const override {
        TRuntimeCharacter* c = g_pGameControl ? g_pGameControl->GetCharacterPointer(character) : nullptr;
        return c ? c->GetSpeaker() : nullptr;
    }
    void RemoveTextComponent(int entity, TGText* text) override {
        if (entity < 0)
            return;
        // The component is removed only if it still holds this very text. SetText may have given
        // the entity a newer one, which must stay when the old text goes away.
        const RText* r = EE()->FGet<RText>(static_cast<uint32_t>(entity));
        if (r && r->text == text)
            EE()->FRemove<RText>(static_cast<uint32_t>(entity));
    }
};
TGameTextServices g_gameTextServices;
}  // namespace

// Switching off clears the pointer only if it is still this object, so services installed by
// someone else in between are kept.
void InstallGameTextServices(bool on) {
    if (on)
        g_textGameControl = &g_gameTextServices;
    else if (g_textGameControl == &g_gameTextServices)
        g_textGameControl = nullptr;
}
