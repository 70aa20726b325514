// Scrolling of the running scene: following the scroll character out of its
// comfort zone, scroll-to a destination, edge scrolling with the mouse and
// the clamps into the scene's scroll area. The state lives in the scene
// entity's RSceneScroll; every result is published as whole pixels in
// "GameScrollPosition" without notification, so that only scripts' writes
// reach the change handler.
#include <algorithm>
#include <cmath>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "player/components/components.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"

namespace {
// Edge-scroll speeds between -1 and 1 and their smoothing factor.
float g_edgeSpeedX = 0, g_edgeSpeedY = 0;
// Each smoothed frame keeps nine tenths of the old speed and adds a tenth of the wanted direction:
// from rest toward the right edge the speed goes 0.1, 0.19, 0.271 and so on toward 1. The step is
// per call and does not depend on the elapsed milliseconds.
constexpr double kEdgeSmoothing = 0.1;

// At most hi first, then at least lo.
float clampHiLo(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }

// The cast cuts toward zero, so 12.9 gives 12 and -0.5 gives 0.
wxPoint truncated(float x, float y) { return wxPoint(static_cast<int>(x), static_cast<int>(y)); }

// Keeps the view inside the scroll area. Because the lower bound is applied last, an area smaller
// than the view pins the scroll to the area's origin: area x 0 with width 800 and a view of 1024
// gives an upper bound of -224, and the result is 0.
void clampToArea(RSceneScroll& s) {
    const wxRect& a = s.scrollArea;
    s.scroll.x = clampHiLo(s.scroll.x, static_cast<float>(a.x), static_cast<float>(a.x + a.width - s.viewSize.width));
    s.scroll.y = clampHiLo(s.scroll.y, static_cast<float>(a.y), static_cast<float>(a.y + a.height - s.viewSize.height));
}
}  // namespace

// The speeds belong to no scene, so they outlive a scene change. A horizontal speed left over from
// smooth scrolling would otherwise let the next edge-scrolled scene glide on by itself.
void ResetEdgeScrollSpeeds() { g_edgeSpeedX = g_edgeSpeedY = 0; }

// Returns the live component, so writing through the pointer moves the scene itself. It is null
// while no scene runs or the scene has no entity yet, and callers have to test for that before
// use.
RSceneScroll* TGameControl::GetSceneScroll() const {
    TRunningScene* scene = m_sceneControl.GetScene();
    if (!scene || scene->GetEntity() < 0)
        return nullptr;
    return EE()->FGet<RSceneScroll>(static_cast<uint32_t>(scene->GetEntity()));
}

// Only the published copy is cut to whole pixels. RSceneScroll keeps the fraction, so a slow
// motion of 0.3 pixels a frame still adds up to a pixel after a few frames.
void TGameControl::publishScroll(const RSceneScroll& s) {
    GetGameObject().SetValue(TTGame::GameScrollPosition, truncated(s.scroll.x, s.scroll.y), eSendNever);
}

// A zero direction is what MoveScene recognises as standing still; the next motion then starts its
// speed ramp from zero time.
void TGameControl::resetScrollMotion() {
    m_scrollTime = 0;
    m_scrollDirX = m_scrollDirY = 0;
}

// Ends a scripted scroll without notifying handlers, and sets edge scrolling back to what the
// scene's own field says.
void TGameControl::endScrollTo(RSceneScroll& s) {
    GetGameObject().SetValue(TTGame::GameScrollTo, false, eSendNever);
    s.scrollOnEdges = m_sceneControl.GetSceneObject().GetBool(TTScene::SceneScrollOnEdges);
}

// Moves the view one step toward a target, which is either the scripted destination or the centred
// scroll character. UpdateAt calls it before ScrollUpdate, so m_scrolling and m_smoothScrolling
// still hold what the previous frame's ScrollUpdate found.
void TGameControl::MoveScene(int ms) {
    RSceneScroll* sp = GetSceneScroll();
    TBrnObjRef game = GetGameObject();
    if (!sp || game.IsEmpty())
        return;
    RSceneScroll& s = *sp;
    const bool scrollTo = game.GetBool(TTGame::GameScrollTo);
    // Following the character gives way while the mouse rests in an edge zone, and needs the
    // current character to be in this scene. A scripted scroll-to ignores both conditions.
    if (!scrollTo) {
        if (m_scrolling)
            return;
        if (!m_currentCharacter || m_currentCharacter->scene != m_sceneControl.GetSceneObject())
            return;
    }
    // The scene cannot be null here, since GetSceneScroll found its entity. The scroll character
    // is required for a scroll-to as well, not only for following.
    TRunningScene* scene = m_sceneControl.GetScene();
    if (scene->IsMenu() || !m_scrollCharacter || m_sceneControl.FadingToNewScene() || m_moviePlaying)
        return;

    const float ex = static_cast<float>(s.viewSize.width), ey = static_cast<float>(s.viewSize.height);
    // Targets are limited by the size of the scene; the scroll area comes into play only in
    // clampToArea at the end.
    const float limX = static_cast<float>(s.sceneSize.width) - ex, limY = static_cast<float>(s.sceneSize.height) - ey;
    float px = s.scroll.x, py = s.scroll.y;

    if (scrollTo) {
        const wxPoint& to = game.GetPoint(TTGame::GameScrollToPoint);
        m_scrollTargetX = static_cast<float>(to.x);
        m_scrollTargetY = static_cast<float>(to.y);
    } else {
        if (!game.GetBool(TTGame::GameScrollCenterCharacter))
            return;
        const wxPoint pos = m_scrollCharacter->position;
        wxRect r = m_scrollCharacter->GetCurrentSpriteRect();
        // Without a sprite of any size, the character's position stands in as an empty rectangle,
        // so following still works.
        if (r.width <= 0 || r.height <= 0)
            r = wxRect(pos.x, pos.y, 0, 0);
        const float mh = static_cast<float>(game.GetInt(TTGame::GameHorizontalScrollDistance));
        const float mv = static_cast<float>(game.GetInt(TTGame::GameVerticalScrollDistance));
        const float left = static_cast<float>(r.x), top = static_cast<float>(r.y);
        const float right = static_cast<float>(r.x + r.width - 1), bottom = static_cast<float>(r.y + r.height - 1);
        // Tests the sprite plus its margins against the view. With a view 1000 wide, scroll 200,
        // margin 100 and a sprite from 1050 to 1120, the right side gives 1120 + 100 - 200 = 1020,
        // which is outside.
        const bool out = right + mh - px > ex || left - mh - px < 0 || bottom + mv - py > ey || top - mv - py < 0;
        // One side outside is enough to centre on both axes; the sprite of the example, 71 wide,
        // gives a target x of 1050 + 35 - 500 = 585. While the character is inside, the earlier
        // target stays, so a motion once begun runs to its end even if the character steps back.
        if (out) {
            m_scrollTargetX = clampHiLo(static_cast<float>(r.x + r.width / 2 - s.viewSize.width / 2), 0, limX);
            m_scrollTargetY = clampHiLo(static_cast<float>(r.y + r.height / 2 - s.viewSize.height / 2), 0, limY);
        }
    }
    // Limits the scripted destination, and also a target kept from an earlier frame in case the
    // sizes have changed since.
    m_scrollTargetX = clampHiLo(m_scrollTargetX, 0, limX);
    m_scrollTargetY = clampHiLo(m_scrollTargetY, 0, limY);

    if (scrollTo) {
        // A destination outside the scene is corrected in the field; that
        // write reaches the change handler, which restarts the motion.
        game.SetValue(TTGame::GameScrollToPoint, truncated(m_scrollTargetX, m_scrollTargetY), eSendChanged);
        // The view is already there: the scroll-to ends now, since the motion branch below, which
        // otherwise ends it, is not entered.
        if (m_scrollTargetX == px && m_scrollTargetY == py)
            endScrollTo(s);
    }
    if (m_scrollTargetX == px && m_scrollTargetY == py) {
        resetScrollMotion();
    } else {
        // Full speed in pixels per second, with m_scrollSpeed in pixels per millisecond and 960
        // taken for the second: a speed of 0.5 gives 480.
        const float full = m_scrollSpeed * 16.0f * 60.0f;
        if (std::sqrt(m_scrollDirX * m_scrollDirX + m_scrollDirY * m_scrollDirY) < 0.1f)
            m_scrollTime = 0;
        // The distance cannot be zero, because this branch is entered only when the target differs
        // from the position in at least one coordinate. The divisions below rely on that.
        const float dx = m_scrollTargetX - px, dy = m_scrollTargetY - py;
        const float d = std::sqrt(dx * dx + dy * dy);
        m_scrollDirX = dx / d;
        m_scrollDirY = dy / d;
        m_scrollTime += static_cast<float>(ms) / 1000.0f;
        float k = static_cast<float>(ms) / 1000.0f;
        // Eases in over the first second and out over the last stretch, whichever is slower. After
        // 0.25 s the first factor is 0.5; with a full speed of 480 and 120 pixels left, the second
        // is sqrt(0.25) = 0.5.
        if (m_smoothScrolling) {
            float f = m_scrollTime <= 1.0f ? std::sqrt(m_scrollTime) : 1.0f;
            if (d <= full && full > 0)
                f = std::min(f, std::sqrt(d / full));
            k *= f;
        }
        const float stepX = k * full * m_scrollDirX, stepY = k * full * m_scrollDirY;
        // A step that would reach or pass the target lands on it exactly. Otherwise the view would
        // swing around the target and the equality tests above would not see the arrival.
        if (std::sqrt(stepX * stepX + stepY * stepY) < d) {
            px += stepX;
            py += stepY;
        } else {
            // The field is read afresh rather than taken from scrollTo, because writing the
            // corrected destination above may have run handlers that changed it.
            if (game.GetBool(TTGame::GameScrollTo))
                endScrollTo(s);
            px = m_scrollTargetX;
            py = m_scrollTargetY;
            resetScrollMotion();
        }
    }
    s.scroll.x = px;
    s.scroll.y = py;
    clampToArea(s);
    publishScroll(s);
}

// Scrolls by the mouse at the window's edges and leaves m_scrolling and m_smoothScrolling for the
// next MoveScene. The final clamp and publish happen even when edge scrolling is off, so a
// position stored by SetScrollPosition is brought into range and published here.
void TGameControl::ScrollUpdate(int ms) {
    if (m_quit)
        return;
    RSceneScroll* sp = GetSceneScroll();
    TBrnObjRef game = GetGameObject();
    if (!sp || game.IsEmpty())
        return;
    RSceneScroll& s = *sp;
    m_smoothScrolling = game.GetBool(TTGame::GameSmoothScrolling);
    m_scrolling = false;
    if (s.scrollOnEdges) {
        const int zx = game.GetInt(TTGame::GameCursorHorizontalScrollDistance);
        const int zy = game.GetInt(TTGame::GameCursorVerticalScrollDistance);
        const int w = m_gameSize.width, h = m_gameSize.height;
        const int mx = m_mousePos.x, my = m_mousePos.y;
        // The zone's border counts as inside the zone: with a width of 1024 and a zone of 20, both
        // x 20 and x 1004 set the flag. It is set even when the scene has no room left in that
        // direction, so following stays off as long as the mouse is there.
        if (!(zx < mx && mx < w - zx && zy < my && my < h - zy))
            m_scrolling = true;
        // Pixels for this frame at an edge speed of 1: 16 ms at a scroll speed of 0.5 gives 8.
        const double u = static_cast<double>(ms) * m_scrollSpeed;
        const double c = kEdgeSmoothing;
        const bool smooth = m_smoothScrolling;
        // Scrolls only while some of the scene is still hidden on that side. Once the end is
        // reached, the last branch takes over and lets the speed fade, and clampToArea removes the
        // overshoot.
        if (mx >= w - zx && s.sceneSize.width > w + s.scroll.x) {
            g_edgeSpeedX = smooth ? static_cast<float>(g_edgeSpeedX * (1 - c) + c) : 1.0f;
            s.scroll.x += static_cast<float>(g_edgeSpeedX * u);
        } else if (mx <= zx && s.scroll.x > 0) {
            g_edgeSpeedX = smooth ? static_cast<float>(g_edgeSpeedX * (1 - c) - c) : -1.0f;
            s.scroll.x += static_cast<float>(g_edgeSpeedX * u);
        } else {
            g_edgeSpeedX = smooth ? static_cast<float>(g_edgeSpeedX * (1 - c)) : 0.0f;
            if (g_edgeSpeedX != 0)
                s.scroll.x += static_cast<float>(g_edgeSpeedX * u);  // the view glides out
        }
        if (my >= h - zy && s.sceneSize.height > h + s.scroll.y) {
            g_edgeSpeedY = smooth ? static_cast<float>(g_edgeSpeedY * (1 - c) + c) : 1.0f;
            s.scroll.y += static_cast<float>(g_edgeSpeedY * u);
        } else if (my <= zy && s.scroll.y > 0) {
            g_edgeSpeedY = smooth ? static_cast<float>(g_edgeSpeedY * (1 - c) - c) : -1.0f;
            s.scroll.y += static_cast<float>(g_edgeSpeedY * u);
        } else {
            // Vertically the view stops at once: the speed only decays.
            g_edgeSpeedY = static_cast<float>(g_edgeSpeedY * (1 - c));
            if (g_edgeSpeedY != 0)
                g_edgeSpeedY = static_cast<float>(g_edgeSpeedY * (1 - c));
        }
    }
    clampToArea(s);
    publishScroll(s);
}

// Jumps to the current character without any motion. Horizontally the position is centred,
// vertically the middle of the sprite: position x 900 in a view of 1024 gives 388, and a sprite at
// y 300 of height 200 in a view of 768 gives 300 + 100 - 384 = 16. A position of (-1, -1) counts
// as not placed and leaves the scroll alone.
void TGameControl::CenterScene() {
    RSceneScroll* sp = GetSceneScroll();
    TBrnObjRef game = GetGameObject();
    if (!sp || game.IsEmpty() || !m_currentCharacter || m_currentCharacter->scene != m_sceneControl.GetSceneObject())
        return;
    RSceneScroll& s = *sp;
    const wxPoint pos = m_currentCharacter->position;
    if (pos != wxPoint(-1, -1)) {
        const wxRect r = m_currentCharacter->GetCurrentSpriteRect();
        s.scroll.x = static_cast<float>(pos.x - (s.viewSize.width >> 1));
        if (r.width > 0 && r.height > 0)
            s.scroll.y = static_cast<float>(r.y + (r.height >> 1) - (s.viewSize.height >> 1));
        else
            s.scroll.y = static_cast<float>(pos.y - (s.viewSize.height >> 1));
        clampToArea(s);
    }
    game.SetValue(TTGame::GameScrollDirectionHorizontal, 0, eSendNever);
    game.SetValue(TTGame::GameScrollDirectionVertical, 0, eSendNever);
    publishScroll(s);
}

// Finishes a scroll-to at once. With character centring switched on, CenterScene runs afterwards
// and its result wins over the destination whenever the current character is in this scene and
// placed.
void TGameControl::SetOnScrollDestination() {
    RSceneScroll* sp = GetSceneScroll();
    TBrnObjRef game = GetGameObject();
    if (!sp || game.IsEmpty())
        return;
    const wxPoint& to = game.GetPoint(TTGame::GameScrollToPoint);
    sp->scroll.x = static_cast<float>(to.x);
    sp->scroll.y = static_cast<float>(to.y);
    clampToArea(*sp);
    publishScroll(*sp);
    if (game.GetBool(TTGame::GameScrollCenterCharacter))
        CenterScene();
    game.SetValue(TTGame::GameScrollTo, false, eSendNever);
}

// Brings both the view and the pending target back within the scene's size; changing only the view
// would let the next motion head for a place outside. Nothing is published here, so the field
// follows with the next publishScroll.
void TGameControl::CheckScrollArea() {
    RSceneScroll* sp = GetSceneScroll();
    if (!sp)
        return;
    const float limX = static_cast<float>(sp->sceneSize.width - sp->viewSize.width);
    const float limY = static_cast<float>(sp->sceneSize.height - sp->viewSize.height);
    m_scrollTargetX = clampHiLo(m_scrollTargetX, 0, limX);
    m_scrollTargetY = clampHiLo(m_scrollTargetY, 0, limY);
    sp->scroll.x = clampHiLo(sp->scroll.x, 0, limX);
    sp->scroll.y = clampHiLo(sp->scroll.y, 0, limY);
}

void TGameControl::SetScrollPosition(float x, float y) {
    // Infinite or NaN values would survive every clamp; they are refused.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        wxLog::log(wxLOG_Warning, L"Scroll position (%g, %g) is not a number; ignored", static_cast<double>(x),
                   static_cast<double>(y));
        return;
    }
    // The target moves along with the view, otherwise MoveScene would glide back toward the old
    // target. Neither value is clamped here; MoveScene and ScrollUpdate do that in the next frame.
    m_scrollTargetX = x;
    m_scrollTargetY = y;
    if (RSceneScroll* sp = GetSceneScroll()) {
        sp->scroll.x = x;
        sp->scroll.y = y;
    }
}

// Stops the present motion by making the current position the target. MoveScene then picks a new
// target only if the character is outside its comfort zone, so a character already in comfortable
// view causes no movement. Anyone but the game's scroll character is ignored.
void TGameControl::ScrollToCharacterIfNeeded(const TBrnObjRef& character) {
    RSceneScroll* sp = GetSceneScroll();
    TBrnObjRef game = GetGameObject();
    TRunningScene* scene = m_sceneControl.GetScene();
    if (!sp || game.IsEmpty() || !scene || scene->IsMenu() || !m_scrollCharacter)
        return;
    if (game.GetLink(TTGame::GameScrollCharacter) != character || !game.GetBool(TTGame::GameScrollCenterCharacter) ||
        m_scrollCharacter->scene != m_sceneControl.GetSceneObject())
        return;
    m_scrollTargetX = clampHiLo(sp->scroll.x, 0, static_cast<float>(sp->sceneSize.width - sp->viewSize.width));
    m_scrollTargetY = clampHiLo(sp->scroll.y, 0, static_cast<float>(sp->sceneSize.height - sp->viewSize.height));
    resetScrollMotion();
}
