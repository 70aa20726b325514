// Drawing one frame of the running game.
#include <box2d/b2_world.h>

#include <SDL2/SDL_timer.h>

#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "fonts/cfont.h"
#include "fonts/font.h"
#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "graphics/texture.h"
#include "media/video.h"
#include "player/components/physicsSystem.h"
#include "player/cursorControl.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"
#include "player/scriptFrameHooks.h"
#include "player/textscrollpane.h"

namespace {

// Floor division by 2 (toward minus infinity).
int halfDown(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The draw hook may be unset, in which case the place is passed over. DrawFrame calls this three
// times in a frame: before the scene, after it and after the interfaces.
void runScriptDraws(TScriptDrawPlace place) {
    if (ScriptFrameHooks().draw)
        ScriptFrameHooks().draw(place);
}

}  // namespace

// Gives the top left corner for the action text. Mode 2 centres it in rect, mode 1 puts it beside
// the cursor, and other modes give (0, 0).
wxPoint ActionTextPosition(int mode, const wxRect& rect, const wxPoint& nextToCursor, const wxPoint& textSize,
                           const wxSize& gameSize) {
    // With rect.x 100, width 201 and a text 51 wide this is 100 + 100 - 25 = 175. A text wider
    // than the rectangle sticks out on both sides.
    if (mode == 2)
        return wxPoint(rect.x + halfDown(rect.width) - halfDown(textSize.x), rect.y);
    if (mode != 1)
        return wxPoint(0, 0);
    // Kept inside the window on the right and at the bottom only.
    wxPoint at = nextToCursor;
    // At x 780 a text 100 wide in a window of 800 moves back to 700. A text wider than the window
    // gets a negative x, so its end stays visible rather than its start.
    if (at.x + textSize.x > gameSize.width)
        at.x = gameSize.width - textSize.x;
    if (at.y + textSize.y > gameSize.height)
        at.y = gameSize.height - textSize.y;
    return at;
}

// Ends the scene pass at the point chosen by GameShaderExclude and opens a new one, so what
// DrawFrame draws later is left out of the first pass. During a scene change the fade takes the
// place of AfterDrawScene.
void TGameControl::compose(bool& /*composed*/) {
    if (m_sceneControl.FadingToNewScene())
        m_sceneControl.DrawFade();
    else if (graphics)
        graphics->AfterDrawScene(false, true);
    if (graphics)
        graphics->BeforeDrawScene(false, 0);
    matricesActive = false;
}

void TGameControl::DrawInterfaces() {
    const TBrnObjRef game = GetGameObject();
    const TBrnObjRef scene = m_sceneControl.GetSceneObject();
    // In a menu scene this hides even the interfaces marked as always shown, unlike the hide flag
    // below.
    if (game.GetBool(TTGame::GameAutoHideInterfacesInMenu) && !m_moviePlaying && !scene.IsEmpty() &&
        scene.GetBool(TTScene::SceneIsMenu))
        return;
    const bool hide = game.GetBool(TTGame::GameHideInterfaces) || m_moviePlaying;
    // Walked from the end, so the first entry is drawn last and lies on top. HandleMouseMove
    // relies on the same order when it gives the pointer to the first interface that contains it.
    for (size_t i = m_shownInterfaces.size(); i-- > 0;) {
        TRuntimeInterface* shown = m_shownInterfaces[i];
        if (shown->object.GetBool(TTInterface::InterfaceShowAlways) || !hide)
            shown->Draw();
    }
}

void TGameControl::Draw(bool present) { DrawFrame(present, nullptr); }

void TGameControl::DrawFrame(bool present, const std::function<void()>& beforeSwap) {
    // A playing movie is the whole presented frame, also the one it ends in.
    if (m_moviePlaying && present) {
        // Held until the return, so beforeSwap also runs under the lock.
        wxCriticalSectionLocker lock(g_loadingScreenLock);
        VideoFrame();
        if (beforeSwap)
            beforeSwap();
        return;
    }
    m_intro = false;
    // Tested before the lock is entered, because the matching Leave stands at the very end and an
    // early return after Enter would keep the lock.
    if (!graphics)
        return;
    if (present)
        g_loadingScreenLock.Enter();
    matricesActive = true;
    if (present)
        graphics->BeforeDrawScene(true, 0);
    const TBrnObjRef game = GetGameObject();
    TScriptCallService& scripts = *Runtime().scripts;

    runScriptDraws(eDrawBeforeScene);
    m_sceneControl.Draw();
    for (size_t i = 0; i < gameBehaviours.size(); ++i) {
        void* behaviour = gameBehaviours[i];
        // The extra reference keeps the behaviour alive for its own call, even if the script drops
        // it while rendering.
        scripts.AddRef(behaviour);
        scripts.BehaviourRender(behaviour);
        scripts.Release(behaviour);
    }
    if (box2dDebug)
        EPhysicsSystem::instance.World().DebugDraw();
    runScriptDraws(eDrawAfterScene);

    // Modes 1, 2 and 3 compose after the scene, after the interfaces or after the texts. With
    // another value nothing is composed midway and the pass is closed near the end of the frame.
    const int mode = game.GetInt(TTGame::GameShaderExclude);
    bool composed = false;
    if (mode == 1)
        compose(composed);
    DrawInterfaces();
    // Panes shown by an interface element are drawn with its entity.
    const std::vector<TextScrollPane*>& panes = TextScrollPane::Shown();
    for (size_t i = 0; i < panes.size(); ++i)
        if (panes[i]->object.IsEmpty())
            panes[i]->Render();
    if (mode == 2)
        compose(composed);

    bool cursorDrawn = false;
    // The dialog and the action text get their turn only when DisplayTexts returns false.
    if (!DisplayTexts()) {
        const int actionText = game.GetInt(TTGame::GameDrawActionText);
        TDialogService& dialog = *Runtime().dialog;
        if (dialog.IsRunning()) {
            // Makes the cursor step further down choose the normal cursor over the wait cursor
            // while a dialog runs.
            if (m_cursor)
                m_cursor->normalCursor = true;
            dialog.Draw();
        } else if (actionText != 0 && IsNormalCursor() && m_fonts) {
            // Set before the text is measured, since the size depends on the current font.
            m_fonts->SetCurrentFont(game.GetLink(TTGame::GameActionTextFont), false);
            if (m_cursor)
                m_cursor->Draw();
            const wxString text = Runtime().objects->GetActionText();
            wxPoint size(0, 0);
            m_fonts->GetTextDimension(text, size);
            const wxPoint at =
                ActionTextPosition(actionText, game.GetRect(TTGame::GameActionTextRect),
                                   m_cursor ? m_cursor->GetPositionNextToCursor() : wxPoint(0, 0), size, m_gameSize);
            TMatrix3 identity;
            identity.Identity();
            if (!text.empty() && m_fonts->GetCurrentFont())
                m_fonts->PrintText(identity, text, static_cast<TextAlignmentEnum>(0), at, 1.0f, false);
            // The cursor was drawn ahead of the text so that the text lies over it. The flag stops
            // a second drawing, which would cover the text, and is set even when the text is
            // empty.
            cursorDrawn = true;
        }
    }
    runScriptDraws(eDrawAfterInterfaces);
    if (mode == 3)
        compose(composed);
    if (!cursorDrawn && m_cursor) {
        if (m_cursor->normalCursor)
            m_cursor->Draw();
        else
            m_cursor->DrawWaitCursor();
    }
    matricesActive = false;
    const int overlay = game.GetInt(TTGame::GameOverlayVisibility);
    // The visibility is a percentage: 50 gives an opacity of 0.5, and 0 skips the box.
    if (overlay != 0)
        graphics->DrawBox(0.0f, 0.0f, static_cast<float>(graphics->GetWidth()),
                          static_cast<float>(graphics->GetHeight()),
                          static_cast<unsigned>(game.GetInt(TTGame::GameOverlayColor)), overlay * 0.01f);
    Runtime().consoles->DrawInScene();
    // In modes 1 to 3 compose has already handled the fade, so it must not be drawn again here.
    if (m_sceneControl.FadingToNewScene() && (mode < 1 || mode > 3))
        m_sceneControl.DrawFade();
    else if (present)
        graphics->AfterDrawScene(false, mode < 1 || mode > 3);
    graphics->SetDirectToScreen();
    TCFont::DrawFullSizeText();
    Runtime().consoles->Draw();
    if (present) {
        // Runs when the picture is complete but not yet swapped, still under the loading screen
        // lock.
        if (beforeSwap)
            beforeSwap();
        graphics->Swap();
        lastFrameEnd = SDL_GetTicks();
        g_loadingScreenLock.Leave();
    }
}
