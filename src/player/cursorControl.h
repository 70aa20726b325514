// The game's mouse cursor: cursors of the Cursors table with an active and
// an inactive animation, cursors linked to buttons, the wait cursor, and the
// item the player drags, which replaces the cursor picture while held.
#pragma once

#include <vector>

#include "base/wxgeometry.h"
#include "data/brnobjref.h"
#include "player/components/entitySystem.h"

class TGAnimation;
class TItem;

struct SCursor {
    SCursor() = default;
    ~SCursor();
    SCursor(const SCursor&) = delete;
    SCursor& operator=(const SCursor&) = delete;
    TBrnObjRef activeAnimation;
    TBrnObjRef inactiveAnimation;
    bool active = false;
    std::vector<int> linkedButtons;
    TBrnObjRef cursor;
};

class TCursorControl : public EComponent {
public:
    TCursorControl();
    ~TCursorControl() override;

    void LoadCursor(const TBrnObjRef& cursor);
    static void GetSCursor(const TBrnObjRef& cursor, SCursor& out);
    void LinkButtonCursor(const TBrnObjRef& cursor, const TBrnObjRef& button);
    void SetCursor(const TBrnObjRef& target);
    void SetCursor(bool active, const TBrnObjRef& target);
    void SetActiveCursor() { switchTo(true); }
    void SetInactiveCursor() { switchTo(false); }
    bool IsCursorActive() const;
    const TBrnObjRef& GetCurrentCursor() const;
    void SetWaitCursor(const TBrnObjRef& cursor) { m_waitCursor = cursor; }
    void SetCursorPosition(int x, int y) { m_position = wxPoint(x, y); }
    const wxPoint& GetCursorPosition() const { return m_position; }
    wxPoint GetPositionNextToCursor() const;
    void SetMoveObject(const TBrnObjRef& item);
    void ReleaseMoveObject();
    bool IsActiveMoveObject() const { return m_moveObject != nullptr; }
    void Draw();
    void DrawWaitCursor();
    void AnimationStopped(TGAnimation* animation);
    void ClearCurrentAnimation() { m_cursorAnimation = nullptr; }
    void Clear();
    wxString GetOwnerName() const { return L"Cursor"; }

    // Set while the normal cursor shows and the player may interact.
    bool normalCursor = true;

    size_t GetCursorCount() const { return m_cursors.size(); }
    TGAnimation* GetCursorAnimation() const { return m_cursorAnimation; }
    TGAnimation* GetWaitAnimation() const { return m_waitAnimation; }

private:
    void switchTo(bool active);
    void start(SCursor* cursor, bool active);
    void hideRunning();

    std::vector<SCursor*> m_cursors;
    SCursor* m_current = nullptr;
    wxPoint m_position{0, 0};
    TGAnimation* m_cursorAnimation = nullptr;
    TGAnimation* m_waitAnimation = nullptr;
    TBrnObjRef m_waitCursor;
    TItem* m_moveObject = nullptr;
};
