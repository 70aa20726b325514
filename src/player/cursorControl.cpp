/*
 * Keeps the loaded cursors and decides which picture stands at the mouse position. A cursor is
 * loaded first, then linked to buttons, then chosen by SetCursor, which starts one of its two
 * animations on this component's entity. Draw shows the running animation or the dragged item,
 * while DrawWaitCursor swaps in the wait picture until the next Draw takes it away. m_current
 * survives that swap, which is how Draw knows what to restart.
 */
#include "player/cursorControl.h"

#include "data/schema/animation.h"
#include "data/schema/interface.h"
#include "data/typegroup.h"
#include "player/runtimeServices.h"

namespace {

TAnimationService& animations() { return *Runtime().animations; }

}  // namespace

// Pairs with the two preloads in LoadCursor. It needs the animation service, so cursors must be
// deleted while that service still exists.
SCursor::~SCursor() {
    animations().UnloadAnimation(activeAnimation);
    animations().UnloadAnimation(inactiveAnimation);
}

TCursorControl::TCursorControl() {
    const uint64_t id = ClassId<TCursorControl>();
    EE()->RegisterEvent(id, EEntityHub::EventId<::AnimationStopped>(),
                        EHandler<&TCursorControl::AnimationStopped>::Call);
    AddEvents(id);
}

TCursorControl::~TCursorControl() {
    // Events come off first, so nothing below can call AnimationStopped on a component that is
    // being torn down.
    RemoveEvents();
    EE()->DestroyEntity(entity);
    animations().DeleteItem(m_moveObject);
    for (SCursor* c : m_cursors)
        delete c;
}

void TCursorControl::GetSCursor(const TBrnObjRef& cursor, SCursor& out) {
    out.cursor = cursor;
    const wxString name = wxString(cursor.GetName().c_str());
    out.activeAnimation = cursor.GetLink(TTCursor::CursorActiveAnimation);
    out.activeAnimation.SetValue(TTAnimation::AnimationNumberOfLoops, 0, eSendChanged);
    out.activeAnimation.SetName(TCharHolder(name + L" (active)"));
    out.inactiveAnimation = cursor.GetLink(TTCursor::CursorInactiveAnimation);
    out.inactiveAnimation.SetValue(TTAnimation::AnimationNumberOfLoops, 0, eSendChanged);
    out.inactiveAnimation.SetName(TCharHolder(name + L" (inactive)"));
}

void TCursorControl::LoadCursor(const TBrnObjRef& cursor) {
    // Loading the same cursor twice is a no-op, which also keeps its button links and the current
    // choice.
    for (SCursor* c : m_cursors)
        if (c->cursor == cursor)
            return;
    auto* c = new SCursor();
    GetSCursor(cursor, *c);
    animations().PreloadAnimation(c->activeAnimation);
    animations().PreloadAnimation(c->inactiveAnimation);
    m_cursors.push_back(c);
    m_current = nullptr;
}

void TCursorControl::LinkButtonCursor(const TBrnObjRef& cursor, const TBrnObjRef& button) {
    // The cursor must already be loaded; otherwise the link is dropped without a message.
    for (SCursor* c : m_cursors)
        if (c->cursor == cursor) {
            c->linkedButtons.push_back(button.GetId().nr);
            return;
        }
}

void TCursorControl::SetCursor(const TBrnObjRef& target) { SetCursor(m_current ? m_current->active : false, target); }

void TCursorControl::hideRunning() {
    if (m_cursorAnimation)
        animations().HideAnimation(m_cursorAnimation, static_cast<int>(entity));
    m_cursorAnimation = nullptr;
}

void TCursorControl::start(SCursor* cursor, bool active) {
    m_current = cursor;
    cursor->active = active;
    m_cursorAnimation = animations().StartAnimation(active ? cursor->activeAnimation : cursor->inactiveAnimation,
                                                    static_cast<int>(entity));
}

void TCursorControl::SetCursor(bool active, const TBrnObjRef& target) {
    const int table = target.GetId().table;
    if (table == eCursors) {
        // A cursor that was never loaded leaves none current, so SetActiveCursor and
        // SetInactiveCursor then do nothing.
        m_current = nullptr;
        for (SCursor* c : m_cursors)
            if (c->cursor == target) {
                hideRunning();
                start(c, active);
                return;
            }
        return;
    }
    if (table == eButtons) {
        const int nr = target.GetId().nr;
        for (SCursor* c : m_cursors) {
            // A button linked to the current cursor must not restart it. Among the others, the
            // first one loaded wins.
            if (c == m_current)
                continue;
            for (int linked : c->linkedButtons)
                if (linked == nr) {
                    hideRunning();
                    start(c, active);
                    return;
                }
        }
    }
}

void TCursorControl::switchTo(bool active) {
    // Asking for the state already shown returns early, so repeated calls don't restart the
    // animation from its beginning.
    if (!m_current || m_current->active == active)
        return;
    hideRunning();
    start(m_current, active);
}

bool TCursorControl::IsCursorActive() const { return m_current && m_current->active; }

const TBrnObjRef& TCursorControl::GetCurrentCursor() const {
    static const TBrnObjRef none;
    return m_current ? m_current->cursor : none;
}

wxPoint TCursorControl::GetPositionNextToCursor() const {
    if (m_moveObject)
        return animations().PositionNextToItem(m_moveObject);
    if (m_cursorAnimation)
        return animations().PositionNextTo(m_cursorAnimation, m_position);
    return m_position;
}

void TCursorControl::SetMoveObject(const TBrnObjRef& item) {
    animations().DeleteItem(m_moveObject);
    m_moveObject = item.IsEmpty() ? nullptr : animations().NewItem(item);
}

void TCursorControl::ReleaseMoveObject() {
    if (!m_moveObject)
        return;
    animations().DeleteItem(m_moveObject);
    m_moveObject = nullptr;
    // The state is worked out afresh from what lies under the mouse now that the item is gone.
    if (Runtime().objects->IsCurrentObjectDetectable())
        SetActiveCursor();
    else
        SetInactiveCursor();
}

void TCursorControl::Draw() {
    if (m_waitAnimation) {
        animations().HideAnimation(m_waitAnimation, static_cast<int>(entity));
        m_waitAnimation = nullptr;
    }
    // Brings back the cursor that DrawWaitCursor hid, or whose animation ended, in the state it
    // last had.
    if (!m_cursorAnimation && m_current)
        start(m_current, m_current->active);
    if (m_moveObject) {
        animations().DrawItem(m_moveObject, m_position);
        return;
    }
    if (m_cursorAnimation)
        animations().DrawAnimation(m_cursorAnimation, m_position);
}

void TCursorControl::DrawWaitCursor() {
    // Starts the wait animation once; later calls just draw it. A wait cursor missing from
    // m_cursors shows nothing.
    if (!m_waitCursor.IsEmpty() && !m_waitAnimation) {
        hideRunning();
        for (SCursor* c : m_cursors)
            if (c->cursor == m_waitCursor) {
                m_waitAnimation = animations().StartAnimation(c->inactiveAnimation, static_cast<int>(entity));
                break;
            }
    }
    if (m_waitAnimation && animations().HasData(m_waitAnimation))
        animations().DrawAnimation(m_waitAnimation, m_position);
}

// Forgets the stopped animation so that it is neither hidden nor drawn again. m_current stays, so
// the next Draw starts the cursor anew.
void TCursorControl::AnimationStopped(TGAnimation* animation) {
    if (animation == m_cursorAnimation)
        m_cursorAnimation = nullptr;
    if (animation == m_waitAnimation)
        m_waitAnimation = nullptr;
}

void TCursorControl::Clear() {
    animations().DeleteItem(m_moveObject);
    m_moveObject = nullptr;
    for (SCursor* c : m_cursors)
        delete c;
    m_cursors.clear();
    // Pointed into the list just deleted, so it has to go with it.
    m_current = nullptr;
    m_position = wxPoint(0, 0);
    m_cursorAnimation = nullptr;
    m_waitCursor.Clear();
    m_waitAnimation = nullptr;
}
