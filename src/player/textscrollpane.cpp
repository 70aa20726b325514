/*
 * Wraps text into lines that fit a rectangle, keeps a scroll position over them and draws the
 * visible ones in a frame. SetText does the wrapping, HandleMouse moves the first visible line,
 * and Render reads both. Show puts the pane in a list shared by all panes and attaches its pointer
 * to the entities of the linked elements, so elements must be linked before Show to be reached by
 * it. The destructor undoes both, since the list and the entities hold bare pointers.
 */
#include "player/textscrollpane.h"

#include <algorithm>

#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/gameParts.h"

namespace {

constexpr int kFallbackLineHeight = 16;
constexpr int kPadding = 2;

TCFont* paneFont() {
    // Looked up at each use, so a change of the current font alters the line height and drawing at
    // once, but not lines already wrapped.
    TFontManager* fonts = GameParts() ? GameParts()->GetFontManager() : nullptr;
    return fonts ? fonts->GetCurrentFont() : nullptr;
}

}  // namespace

TextScrollPane::TextScrollPane(const wxRect& rect, unsigned colour) : m_rect(rect), m_colour(colour) {}

std::vector<TextScrollPane*>& TextScrollPane::Shown() {
    static std::vector<TextScrollPane*> shown;
    return shown;
}

TextScrollPane::~TextScrollPane() {
    // Without a running game the list was emptied when game control ended.
    if (GameParts())
        std::erase(Shown(), this);
    // Entities may have died or been given to another pane since Show recorded them, so each is
    // checked before its components are removed.
    for (uint32_t e : m_entities) {
        if (!EE()->IsAlive(e))
            continue;
        // An element meanwhile showing another pane keeps it.
        TextScrollPane** held = EE()->FGet<TextScrollPane*>(e);
        if (held && *held == this) {
            EE()->FRemove<TextScrollPane*>(e);
            EE()->FRemove<ERenderable>(e);
        }
    }
}

int TextScrollPane::lineHeight() const {
    const TCFont* font = paneFont();
    const int h = font ? font->GetLineHeight() : 0;
    // Always positive, because VisibleLines and the drag code divide by it.
    return h > 0 ? h : kFallbackLineHeight;
}

// A height of 100 with 16 pixel lines gives (100 - 4) / 16 = 6; a pane too low for one line still
// counts as showing one.
int TextScrollPane::VisibleLines() const { return std::max(1, (m_rect.height - 2 * kPadding) / lineHeight()); }

void TextScrollPane::SetText(const wxString& text) {
    m_lines.clear();
    const TCFont* font = paneFont();
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(L'\n', start);
        const wxString line = text.substr(start, end == wxString::npos ? wxString::npos : end - start);
        if (font) {
            std::vector<wxString> parts;
            font->SplitIntoLines(line, parts, std::max(1, m_rect.width - 2 * kPadding), false);
            // A blank line must keep its place in the text even if the font splits it into
            // nothing.
            if (parts.empty())
                parts.push_back(wxString());
            m_lines.insert(m_lines.end(), parts.begin(), parts.end());
        } else {
            m_lines.push_back(line);
        }
        // The last piece is stored before this test, so empty text gives one empty line and a
        // trailing newline adds one.
        if (end == wxString::npos)
            break;
        start = end + 1;
    }
    // Keeps the old position where the new text is long enough, otherwise pulls it back to the
    // last full page.
    scrollTo(m_first);
}

void TextScrollPane::Link(const TBrnObjRef& element) {
    if (element.IsEmpty())
        return;
    if (object.IsEmpty())
        object = element;
    m_elements.push_back(element);
}

void TextScrollPane::Show() {
    TGameParts* parts = GameParts();
    if (!parts)
        return;
    std::vector<TextScrollPane*>& shown = Shown();
    if (std::find(shown.begin(), shown.end(), this) == shown.end())
        shown.push_back(this);
    for (const TBrnObjRef& element : m_elements) {
        const int entity = parts->GetObject(element);
        if (entity < 0 || !EE()->IsAlive(static_cast<uint32_t>(entity)))
            continue;
        const uint32_t e = static_cast<uint32_t>(entity);
        EE()->FAssignOrReplace<TextScrollPane*>(e, this);
        EE()->FAssignOrReplace<ERenderable>(e);
        // Remembered once per entity, however often Show runs, for the destructor to clean up.
        if (std::find(m_entities.begin(), m_entities.end(), e) == m_entities.end())
            m_entities.push_back(e);
    }
}

void TextScrollPane::scrollTo(int first) {
    // With 10 lines and 6 visible the last start is 4; a shorter text gives 0, which keeps the
    // clamp range valid.
    const int last = std::max(0, static_cast<int>(m_lines.size()) - VisibleLines());
    m_first = std::clamp(first, 0, last);
}

bool TextScrollPane::HandleMouse(TMouseMessageEnum msg, const wxPoint& pos) {
    const bool inside = m_rect.Contains(pos);
    switch (msg) {
    case eMouseWheelUp:
    case eMouseWheelDown:
        if (!inside)
            return false;
        scrollTo(m_first + (msg == eMouseWheelUp ? -1 : 1));
        return true;
    case eMouseLeftDown:
        if (!inside)
            return false;
        m_dragging = true;
        m_dragStartY = pos.y;
        m_dragStartFirst = m_first;
        return true;
    case eMouseMove:
        // A drag that began inside goes on when the pointer leaves the rectangle.
        if (!m_dragging)
            return false;
        // Measured from the start of the drag, so that parts of a line are not lost between moves.
        // Pulling 32 pixels down with 16 pixel lines goes back two lines.
        scrollTo(m_dragStartFirst - (pos.y - m_dragStartY) / lineHeight());
        return true;
    case eMouseLeftUp:
    case eMouseLeftUpAfterHold:
    case eMouseLeftDouble:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    default: return false;
    }
}

void TextScrollPane::Render() {
    if (!graphics)
        return;
    const wxPoint a(m_rect.x, m_rect.y), b(m_rect.x + m_rect.width, m_rect.y),
        c(m_rect.x + m_rect.width, m_rect.y + m_rect.height), d(m_rect.x, m_rect.y + m_rect.height);
    // The first corner is repeated to close the frame, which is drawn even without a font.
    graphics->DrawLineStrip({a, b, c, d, a}, m_colour, 1.0f);
    TCFont* font = paneFont();
    if (!font)
        return;
    TMatrix3 identity;
    identity.Identity();
    const int h = lineHeight();
    const int shown = VisibleLines();
    for (int i = 0; i < shown && m_first + i < static_cast<int>(m_lines.size()); ++i)
        font->PrintText(identity, m_lines[static_cast<size_t>(m_first + i)], eAlignLeft,
                        wxPoint(m_rect.x + kPadding, m_rect.y + kPadding + i * h), 1.0f, static_cast<int>(m_colour),
                        false);
}
