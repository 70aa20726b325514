/*
 * Keeps the scroll position of a window over a larger worktop, stored both as floats and as whole
 * pixels, and sets the two together. The AdjustWindow methods clamp it to the allowed area, while
 * SetScrollPos takes its values as they are.
 */
#include "player/control/paintControl.h"

void TPaintControl::InitControl(int w, int h) {
    m_worktop = wxSize(w, h);
    m_visible = wxSize(w, h);
    m_area = wxRect(0, 0, w, h);
    m_scroll = wxPoint(0, 0);
    m_scrollX = m_scrollY = 0;
    m_origin = wxPoint(0, 0);
}

void TPaintControl::SetWorktopSize(int w, int h) {
    m_worktop = wxSize(w, h);
    m_area = wxRect(0, 0, w, h);
}

void TPaintControl::SetWorktopArea(const wxRect& rect, int w, int h) {
    m_worktop = wxSize(w, h);
    wxRect area = rect;
    if (rect.GetLeft() < 0 || rect.GetLeft() > w)
        area.x = 0;
    if (rect.GetRight() < 0 || rect.GetRight() > w)
        area.width = w;
    if (rect.GetTop() < 0 || rect.GetTop() > h)
        area.y = 0;
    if (rect.GetBottom() < 0 || rect.GetBottom() > h)
        area.height = h;
    m_area = area;
    // The old scroll position may lie outside the new area, so both axes are clamped again.
    AdjustWindowHorizontal(m_scrollX);
    AdjustWindowVertical(m_scrollY);
}

void TPaintControl::AdjustWindowHorizontal(float x) {
    // GetRight is the last pixel inside: with an area of 0 to 999 and a window of 800, x = 300
    // becomes 999 - 800 + 1 = 200.
    if (x + m_visible.width > m_area.GetRight())
        x = static_cast<float>(m_area.GetRight() - m_visible.width + 1);
    // This test comes second so that an area narrower than the window ends up at its left edge.
    if (x < m_area.GetLeft())
        x = static_cast<float>(m_area.GetLeft());
    m_scrollX = x;
    m_scroll.x = static_cast<int>(x);
}

void TPaintControl::AdjustWindowVertical(float y) {
    if (y + m_visible.height > m_area.GetBottom())
        y = static_cast<float>(m_area.GetBottom() - m_visible.height + 1);
    if (y < m_area.GetTop())
        y = static_cast<float>(m_area.GetTop());
    m_scrollY = y;
    m_scroll.y = static_cast<int>(y);
}

void TPaintControl::SetScrollPos(const wxPoint& p) {
    m_scroll = p;
    m_scrollX = static_cast<float>(p.x);
    m_scrollY = static_cast<float>(p.y);
}

void TPaintControl::SetScrollPos(float x, float y) {
    m_scrollX = x;
    m_scrollY = y;
    m_scroll = wxPoint(static_cast<int>(x), static_cast<int>(y));
}
