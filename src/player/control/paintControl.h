// The viewport base of game control and of the loading control: the
// worktop (the whole drawing area), the part of it that may be shown, the
// visible size and the scroll position.
#pragma once

#include "base/wxgeometry.h"

// A derived control overrides Prepare and Draw as it needs; here both do nothing. InitControl sets
// all sizes and positions at once, but leaves the active and scrollable flags alone.
class TPaintControl {
public:
    TPaintControl() = default;
    virtual ~TPaintControl() = default;
    virtual void Prepare() {}
    virtual void Draw() {}

    void InitControl(int w, int h);
    void SetWorktopSize(int w, int h);
    // The scroll position isn't clamped to the new size until an AdjustWindow method runs.
    void SetVisibleSize(int w, int h) { m_visible = wxSize(w, h); }
    void SetWorktopArea(const wxRect& rect, int w, int h);
    void AdjustWindowHorizontal(float x);
    void AdjustWindowVertical(float y);
    void SetOrigin(int x, int y) { m_origin = wxPoint(x, y); }
    const wxPoint& GetOrigin() const { return m_origin; }
    void SetScrollPos(const wxPoint& p);
    void SetScrollPos(float x, float y);
    const wxPoint& GetScrollPos() const { return m_scroll; }
    float GetFloatScrollX() const { return m_scrollX; }
    float GetFloatScrollY() const { return m_scrollY; }
    const wxSize& GetVisibleSize() const { return m_visible; }
    const wxRect& GetWorktopArea() const { return m_area; }
    int GetWorktopWidth() const { return m_worktop.width; }
    int GetWorktopHeight() const { return m_worktop.height; }
    void SetActive(bool on) { m_active = on; }
    bool IsActive() const { return m_active; }
    // The flag is only stored: the scroll methods of this class work whatever it says.
    void SetIsScrollable(bool on) { m_scrollable = on; }
    bool IsScrollable() const { return m_scrollable; }
    // Turns a window point into a worktop point: with scroll (200, 0) and origin (10, 20), (110,
    // 70) becomes (300, 50).
    wxPoint GetRelativePoint(const wxPoint& p) const {
        return wxPoint(p.x + m_scroll.x - m_origin.x, p.y + m_scroll.y - m_origin.y);
    }

private:
    bool m_active = true;
    bool m_scrollable = false;
    // These keep the fraction that m_scroll cuts off.
    float m_scrollX = 0, m_scrollY = 0;
    wxPoint m_scroll{0, 0};
    wxPoint m_origin{0, 0};
    wxSize m_worktop{0, 0};
    // The AdjustWindow methods clamp to this, not to m_worktop.
    wxRect m_area{0, 0, 0, 0};
    wxSize m_visible{0, 0};
};
