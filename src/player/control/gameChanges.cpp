// The change handler of the game object, the change of the controlled
// character, the layout of the shown interfaces, the game size and the
// pausing of in-scene videos with the window's focus.
#include <algorithm>
#include <cmath>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "media/video.h"
#include "player/components/components.h"
#include "player/cursorControl.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"
#include "player/display.h"
#include "player/eventTranslation.h"

namespace {}  // namespace

// The field counts thousandths: 1500 becomes 1.5, while -1 becomes 0 and stops the scrolling.
float ScrollSpeedFromField(int value) {
    // A negative speed would scroll away from every target; it counts as 0
    // (a game without the field reads -1).
    if (value < 0)
        return 0.0f;
    return static_cast<float>(value) / 1000.0f;
}

// Brings the running game in line with a changed field of the game object. The value is read back
// from the game object and the object passed in is ignored. Some cases write further fields, so a
// new case must not set its own field in a way that calls it again without end.
void TGameControl::OnEvent(int field, TBrennacObject* /*object*/) {
    TBrnObjRef game = GetGameObject();
    if (game.IsEmpty())
        return;
    TObjectManagerService* objects = Runtime().objects;
    switch (field) {
    case TTGame::GameScrollSpeed:
        m_scrollSpeed = ScrollSpeedFromField(game.GetInt(field));
        if (game.GetInt(field) < 0)
            wxLog::log(wxLOG_Warning, L"GameScrollSpeed %d is negative; scrolling stands still", game.GetInt(field));
        break;
    case TTGame::GameStandardLanguage: {
        TTText::SetLanguage(game.GetLink(field));
        // A copy is walked, so the loop stays valid even if applying a text changes
        // m_allInterfaces. The language is set before it, because the texts are to be applied in
        // the new one.
        const std::vector<TRuntimeInterface*> all = m_allInterfaces;
        for (TRuntimeInterface* i : all)
            i->ApplyTextComponent();
        break;
    }
    case TTGame::GameHoldTime: g_frameInput.minDownTime = game.GetInt(field); break;
    case TTGame::GameCurrentCharacter: ChangeCharacter(game.GetLink(field), true, TBrnObjRef()); break;
    case TTGame::GameCurrentScene: m_sceneControl.ShowScene(game.GetLink(field), true, false); break;
    case TTGame::GameScrollPosition: {
        const wxPoint& p = game.GetPoint(field);
        // Target and present scroll get the same values, so the view jumps there and has no way
        // left to travel.
        m_scrollTargetX = static_cast<float>(p.x);
        m_scrollTargetY = static_cast<float>(p.y);
        if (RSceneScroll* s = GetSceneScroll()) {
            s->scroll.x = m_scrollTargetX;
            s->scroll.y = m_scrollTargetY;
        }
        break;
    }
    case TTGame::GameScrollToPoint:
        // Written without sending a change, so the flag raises no event of its own. Scrolling at
        // the edges is switched off below so that it does not pull against the requested point.
        game.SetValue(TTGame::GameScrollTo, true, eSendNever);
        resetScrollMotion();
        if (RSceneScroll* s = GetSceneScroll())
            s->scrollOnEdges = false;
        break;
    case TTGame::GameCurrentText:
    case TTGame::GameHideCursor:
        // The normal cursor is on only with no current text and the hide flag off, which is why
        // both fields share this case. During a fade to a new scene the cursor keeps its state.
        if (m_cursor && !m_sceneControl.FadingToNewScene())
            m_cursor->normalCursor =
                game.GetLink(TTGame::GameCurrentText).IsEmpty() && !game.GetBool(TTGame::GameHideCursor);
        break;
    case TTGame::GameHideInterfaces: AdjustInterfacesOnScreen(false, nullptr); break;
    case TTGame::GameSavedObject: objects->SavedObjectChanged(); break;
    case TTGame::GameActiveCommand: {
        TBrnObjRef command = game.GetLink(field);
        if (command.IsEmpty())
            break;
        // The parent of the command is the interface that it belongs to, and that interface
        // records it as its active command.
        command.GetParent().SetLink(TTInterface::InterfaceActiveCommand, command, true);
        if (m_cursor)
            m_cursor->SetCursor(command);
        // The event info survives only when a used item is picked and the command is draggable; in
        // every other combination it is reset.
        if (!(game.GetBool(TTGame::GameUsedItemPicked) && command.GetBool(TTButton::ButtonDraggable)))
            objects->ResetEventInfo();
        break;
    }
    case TTGame::GameScrollCharacter: {
        TBrnObjRef character = game.GetLink(field);
        // An empty or unknown link makes the current character the one to follow, while the call
        // below still receives the link as it was set.
        m_scrollCharacter = GetCharacterPointer(character);
        ScrollToCharacterIfNeeded(character);
        break;
    }
    case TTGame::GameQuakeForce: {
        const int force = game.GetInt(field);
        game.SetValue(TTGame::GameQuakeForceX, force, eSendChanged);
        game.SetValue(TTGame::GameQuakeForceY, force, eSendChanged);
        break;
    }
    case TTGame::GameUsedItem:
    case TTGame::GameUsedItemPicked:
        // The item and its picked flag are passed on together, whichever of the two fields
        // changed.
        objects->SetItem(game.GetLink(TTGame::GameUsedItem), game.GetBool(TTGame::GameUsedItemPicked));
        break;
    case TTGame::GameCurrentObject: objects->MouseMove(GetObject(game.GetLink(field))); break;
    case TTGame::GameSpeechLanguage: TTText::SetSpeechLanguage(game.GetLink(field)); break;
    case TTGame::GameDefaultSpeechBus:
    case TTGame::GameDefaultSoundBus:
    case TTGame::GameWalksoundBus:
    case TTGame::GameDefaultMusicBus:
        if (m_sound)
            m_sound->UpdateBusses();
        break;
    case TTGame::GameWaitCursor:
        if (m_cursor)
            m_cursor->SetWaitCursor(game.GetLink(field));
        break;
    case TTGame::GameActivateMipmapping: MipmappingActivated = game.GetBool(field); break;
    case TTGame::GameActivateMultiresolution: TCFont::RenderTextAtFullSize = game.GetBool(field); break;
    default: break;
    }
}

// Gives null where GetCharacterPointer would give the current character; use this one when it
// matters whether the link really matched.
TRuntimeCharacter* TGameControl::GetCharacterPointerEx(const TBrnObjRef& character) const {
    if (character.IsEmpty())
        return nullptr;
    for (TRuntimeCharacter* c : m_characters)
        if (c->object == character)
            return c;
    return nullptr;
}

TRuntimeCharacter* TGameControl::GetCharacterPointer(const TBrnObjRef& character) const {
    TRuntimeCharacter* c = GetCharacterPointerEx(character);
    return c ? c : m_currentCharacter;
}

void TGameControl::ResetState() {
    TObjectManagerService* objects = Runtime().objects;
    objects->ResetCurrentObject();
    objects->ResetEventInfo();
    GetGameObject().SetLink(TTGame::GameSavedObject, TBrnObjRef(), false);
    objects->RemoveItem(true);
    m_enteredInterfaces.clear();
}

void TGameControl::ChangeCharacter(const TBrnObjRef& character, bool fade, const TBrnObjRef& scene) {
    TBrnObjRef game = GetGameObject();
    // Skipped when the character is already the current one, so choosing it again keeps the saved
    // object and the held item; the scene part below runs all the same.
    if (!m_currentCharacter || character != m_currentCharacter->object) {
        TRuntimeCharacter* wanted = GetCharacterPointer(character);
        for (TRuntimeCharacter* c : m_characters) {
            if (!wanted || c->object != wanted->object)
                continue;
            // There is no previous character when the first one is chosen.
            if (m_currentCharacter)
                m_currentCharacter->SetRandomTime();
            // Both pointers change before the links are written, so whatever reacts to the links
            // or runs in the calls below already finds the new character.
            m_currentCharacter = c;
            m_scrollCharacter = c;
            game.SetLink(TTGame::GameCurrentCharacter, c->object, false);
            game.SetLink(TTGame::GameScrollCharacter, c->object, false);
            c->SetRandomTime();
            ResetState();
            SetInterfaces();
            SetCharacterActiveCommand();
            break;
        }
    }
    // The scene passed in wins; without one the scene of the current character is taken, which by
    // now is the new one.
    TBrnObjRef target = scene;
    if (target.IsEmpty() && m_currentCharacter)
        target = m_currentCharacter->scene;
    // If the target is already the scene of scene control, only the layout and the scroll position
    // follow the change, with no scene change and no fade.
    if (target == m_sceneControl.GetSceneObject()) {
        AdjustInterfacesOnScreen(false, nullptr);
        ScrollToCharacterIfNeeded(character);
    } else {
        m_sceneControl.ShowScene(target, fade, false);
    }
    // (-1, -1) means that no mouse position is known yet. Otherwise the last one is replayed,
    // because something else may now lie under a mouse that has not moved.
    if (m_lastMousePos != wxPoint(-1, -1))
        HandleMouseMove(m_lastMousePos);
}

// Places one interface and books its space in run, so the result depends on the order of the calls
// and one run must serve a whole layout pass. A positive size replaces the worktop's extent as the
// space booked, but not in working out the position.
wxPoint InterfaceLayoutPosition(int displacement, int size, const wxSize& worktop, const wxPoint& offset,
                                const wxPoint& current, const wxSize& game, SInterfaceLayout& run) {
    switch (displacement) {
    case 0: {  // top: stacked downward
        const int s = size > 0 ? size : worktop.height;
        const wxPoint p(0, run.top);
        run.top += s;
        run.remaining -= s;
        return p;
    }
    case 1: {  // bottom: stacked upward
        const int s = size > 0 ? size : worktop.height;
        // With top 0 and 600 remaining, a top interface 40 high leaves top 40 and 560 remaining. A
        // bottom one 100 high then goes to y = 40 + 560 - 100 = 500, and the next, 50 high, to 40
        // + 460 - 50 = 450.
        const wxPoint p(0, run.top + run.remaining - worktop.height);
        run.remaining -= s;
        return p;
    }
    case 2: {  // left: stacked rightward
        const int s = size > 0 ? size : worktop.width;
        const wxPoint p(run.left, 0);
        run.left += s;
        return p;
    }
    case 3: {  // right: stacked leftward, the mirror of left
        const int s = size > 0 ? size : worktop.width;
        // In a game 800 wide, the first interface with a worktop of 100 goes to x = 700. It books
        // 100, so a second one of 60 goes to 800 - 100 - 60 = 640.
        const wxPoint p(game.width - run.right - worktop.width, 0);
        run.right += s;
        return p;
    }
    case 4: return offset;
    case 5: {  // relative: kept inside the window
        // Each axis is limited by itself: in a game 800 wide, a worktop of 200 at x = 700 is moved
        // back to 600, and one at x = -20 to 0.
        wxPoint p = current;
        if (p.x < 0)
            p.x = 0;
        else if (p.x + worktop.width > game.width)
            p.x = game.width - worktop.width;
        if (p.y < 0)
            p.y = 0;
        else if (p.y + worktop.height > game.height)
            p.y = game.height - worktop.height;
        return p;
    }
    default:
        wxLog::log(wxLOG_Warning, L"Unknown interface displacement %d; placed at the origin", displacement);
        return wxPoint(0, 0);
    }
}

void TGameControl::AdjustInterfacesOnScreen(bool dragging, TRuntimeInterface* moved) {
    // The items are refreshed before any of the returns below, so the current character's
    // interfaces stay up to date even if they are not shown or a menu scene is running.
    if (m_currentCharacter) {
        TBList items;
        m_currentCharacter->object.GetLinks(TTCharacter::CharacterItems, eOrderStored, items);
        TBList mine;
        m_currentCharacter->GetInterfaces(mine);
        for (TRuntimeInterface* i : m_allInterfaces)
            for (TBrennacObject* o : mine)
                if (i->object == TBrnObjRef(o))
                    i->UpdateItems(items);
    }
    // Moving an interface that is not shown cannot change the layout, so the pass ends here.
    if (moved && std::find(m_shownInterfaces.begin(), m_shownInterfaces.end(), moved) == m_shownInterfaces.end())
        return;
    if (TRunningScene* scene = m_sceneControl.GetScene())
        if (scene->IsMenu())
            return;
    TBrnObjRef game = GetGameObject();
    const bool hide = game.GetBool(TTGame::GameHideInterfaces);
    SInterfaceLayout run;
    run.remaining = m_gameSize.height;
    for (TRuntimeInterface* i : m_shownInterfaces) {
        // Skipped interfaces never reach the layout call, so they book no space and the others
        // close up. InterfaceShowAlways exempts an interface from the general hiding, but not from
        // having to be active.
        if (i->object.IsEmpty() || !i->IsActive() || (hide && !i->object.GetBool(TTInterface::InterfaceShowAlways)))
            continue;
        const int displacement = i->object.GetInt(TTInterface::InterfaceDisplacement);
        const wxPoint offset = i->object.GetPoint(TTInterface::InterfaceOffset);
        wxPoint current = i->GetPosition();
        // Only the dragged interface follows the mouse, and only with the relative displacement. A
        // mouse at (300, 200) with offset (20, 10) gives (280, 190), which the layout call then
        // keeps inside the window.
        if (displacement == 5 && dragging && i == moved)
            current = wxPoint(m_mousePos.x - offset.x, m_mousePos.y - offset.y);
        const wxPoint p = InterfaceLayoutPosition(displacement, i->object.GetInt(TTInterface::InterfaceSize),
                                                  i->GetWorktopSize(), offset, current, m_gameSize, run);
        i->object.SetValue(TTInterface::InterfacePosition, p, eSendChanged);
        i->SetPosition(p);
        // The transform is written at once, so the entity is in its new place without waiting for
        // the next transform pass. The inverse is formed on a copy because Inverse works in place.
        if (i->GetEntity() >= 0) {
            TMatrix3 m, inv;
            m.Identity();
            m.Translate(static_cast<float>(p.x), static_cast<float>(p.y));
            inv = m;
            inv.Inverse();
            EE()->FAssignOrReplace<RTransform>(static_cast<uint32_t>(i->GetEntity()), m, inv, false);
        }
    }
}

TRuntimeInterface* TGameControl::GetInterfaceAtCursor() {
    TBrnObjRef game = GetGameObject();
    if (game.GetBool(TTGame::GameHideInterfaces))
        return nullptr;
    // Does not depend on the general hiding: with this option set, no interface is found at the
    // cursor while the scene is a menu.
    if (game.GetBool(TTGame::GameAutoHideInterfacesInMenu) &&
        m_sceneControl.GetSceneObject().GetBool(TTScene::SceneIsMenu))
        return nullptr;
    // Where shown interfaces overlap, the first in the list is the answer.
    for (TRuntimeInterface* i : m_shownInterfaces)
        if (i->IsInside(m_cursorPos))
            return i;
    return nullptr;
}

void TGameControl::PauseSceneVideos() {
    auto& pool = EE()->assure<RMovie>();
    for (size_t n = pool.Size(); n-- > 0;) {
        RMovie& m = pool.At(n);
        // Only videos that are running now are paused and noted, so one that was already paused
        // stays so when ResumeSceneVideos runs.
        if (m.movie && !m.movie->IsPaused()) {
            m.movie->Pause();
            m_pausedVideos.push_back(m.movie);
        }
    }
}

void TGameControl::ResumeSceneVideos() {
    auto& pool = EE()->assure<RMovie>();
    for (size_t n = pool.Size(); n-- > 0;) {
        RMovie& m = pool.At(n);
        // The noted pointers are only compared, never followed, since a video may have been
        // destroyed in the meantime. Only a movie still found in the pool is resumed.
        auto it = std::find(m_pausedVideos.begin(), m_pausedVideos.end(), m.movie);
        if (m.movie && it != m_pausedVideos.end()) {
            m.movie->Resume();
            m_pausedVideos.erase(it);
        }
    }
    // Marks of videos gone meanwhile are dropped.
    m_pausedVideos.clear();
}

void TGameControl::UpdateAspectRatio() {
    const wxPoint resolution = GetGameObject().GetPoint(TTGame::GameWindowResolution);
    // With the aspect unlocked the game takes the size of the display's render area, otherwise the
    // resolution stored in the game. AdjustInterfacesOnScreen lays out against this size.
    m_gameSize = g_unlockAspect ? Display().renderSize : wxSize(resolution.x, resolution.y);
    InitControl(m_gameSize.width, m_gameSize.height);
}

void TGameControl::UpdateCurrentObject() {
    // Replays the last known mouse position, so that the object under the mouse is found again
    // after things have moved; without a known position nothing happens.
    if (m_lastMousePos != wxPoint(-1, -1))
        HandleMouseMove(m_lastMousePos);
}

// Appends to the list without clearing it, and characters that share a sound add it once each.
// Characters in other scenes, or without a usable path, add nothing.
void TGameControl::GetWalkingSounds(std::vector<wxFileName>& out) const {
    const TBrnObjRef scene = m_sceneControl.GetSceneObject();
    for (TRuntimeCharacter* c : m_characters) {
        if (c->object.GetLink(TTCharacter::CharacterScene) != scene)
            continue;
        wxFileName path = c->object.GetPath(TTCharacter::CharacterWalkingSound);
        if (!path.IsOk())
            continue;
        // Normalised before it is handed out, so that the caller gets paths in one form, however
        // they were stored.
        path.NormalizePath();
        out.push_back(path);
    }
}
