// A text pane that scripts make: a framed rectangle showing lines of text,
// scrolled with the wheel or by dragging. Shown, it joins the shown panes
// and gives each interface element linked to it the pane to draw.
#pragma once

#include <cstdint>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"
#include "player/eventTranslation.h"

class TextScrollPane {
public:
    TextScrollPane(const wxRect& rect, unsigned colour);
    ~TextScrollPane();
    TextScrollPane(const TextScrollPane&) = delete;
    TextScrollPane& operator=(const TextScrollPane&) = delete;

    // The text, broken into lines that fit the pane.
    void SetText(const wxString& text);
    // An interface element that shows the pane; the first becomes its object.
    void Link(const TBrnObjRef& element);
    void Show();
    // Wheel scrolling over the pane and dragging: true when the pane used it.
    bool HandleMouse(TMouseMessageEnum msg, const wxPoint& pos);
    // The frame and the visible lines.
    void Render();

    int GetFirstLine() const { return m_first; }
    size_t GetLineCount() const { return m_lines.size(); }
    int VisibleLines() const;

    // The element the pane is bound to; empty when unbound.
    TBrnObjRef object;

    // The shown panes, in the order first shown: game control draws the
    // unbound ones and gives them the mouse; it forgets them when it ends.
    static std::vector<TextScrollPane*>& Shown();

private:
    void scrollTo(int first);
    int lineHeight() const;

    wxRect m_rect;
    unsigned m_colour;
    std::vector<wxString> m_lines;
    std::vector<TBrnObjRef> m_elements;
    std::vector<uint32_t> m_entities;
    int m_first = 0;
    bool m_dragging = false;
    int m_dragStartY = 0;
    int m_dragStartFirst = 0;
};
