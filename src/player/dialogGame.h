// The display of a running dialog's choices: the available and active
// dialog parts as text lines in the current character's dialog area, the
// highlight under the mouse, scrolling, and the action a choice builds (the
// spoken line, the answer, the part's actions and the next dialog layer).
#pragma once

#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"
#include "data/schema/dialog.h"

class FXTag;
class TFontManager;
class TPictureIO;

// What the display needs of game control besides the action host's game
// and current character; tests install a fake.
class TDialogHost {
public:
    virtual ~TDialogHost() = default;
    virtual TFontManager* Fonts();
    virtual wxSize WindowSize();
    // Ends the running dialog (which clears the display).
    virtual void EndDialog();
};
TDialogHost& DialogHost();
// Null restores the default. The caller keeps ownership.
void SetDialogHost(TDialogHost* host);

class TGDialog : public TTDialog {
public:
    TGDialog();
    ~TGDialog();
    TGDialog(const TGDialog&) = delete;
    TGDialog& operator=(const TGDialog&) = delete;

    void Clear();
    void SetDialog(const TBrnObjRef& dialog);
    void HandleMouseMove(const wxPoint& p);
    void HandleMouseWheel(int message);
    void HandleMouseClick();
    void SetCurrentDialogPart(int part);
    int GetCurrentDialogPart() const { return m_currentPart; }
    bool IsActiveDialogPart() const { return m_currentPart != -1; }
    void SetCurrentScrollPosition(int position);
    int GetCurrentScrollPosition() const { return m_scrollPosition; }
    int GetDialogPartsCount() const { return static_cast<int>(m_lineRects.size()); }
    void SetScrollButtons();
    TBrnObjRef GetDialogCharacter() const;
    void Draw();
    void Update(int ms);
    void Load() {}
    void Save() {}

    // Whether a dialog part is offered: its condition, or its value test.
    static bool IsActive(const TBrnObjRef& part);

    // Read by tests and the script interfaces.
    const std::vector<wxString>& GetLines() const { return m_lines; }
    const std::vector<wxRect>& GetLineRects() const { return m_lineRects; }
    const std::vector<int>& GetLineParts() const { return m_linePart; }
    const std::vector<bool>& GetLinesUsed() const { return m_lineUsed; }
    const TBList& GetShownParts() const { return m_shownParts; }
    const wxRect& GetArea() const { return m_area; }
    bool IsScrollUpShown() const { return m_scrollUpShown; }
    bool IsScrollDownShown() const { return m_scrollDownShown; }

    // A parent walk longer than this is a cycle in the data.
    static constexpr int kMaxParentSteps = 64;

private:
    void clearLists();
    bool selectFont(const TBrnObjRef& font);
    int lineHeight() const;
    void moveLines(int64_t dy);
    bool partUsed(const TBrnObjRef& part) const;
    void addPart(const TBrnObjRef& part, bool used);
    void layout();
    void choose(const TBrnObjRef& part);

    std::vector<std::vector<wxString>> m_partLines;
    std::vector<wxString> m_lines;
    std::vector<wxRect> m_lineRects;
    std::vector<int> m_linePart;
    std::vector<bool> m_lineUsed;
    TBList m_shownParts;
    std::vector<std::vector<FXTag*>> m_partTags;
    std::vector<std::vector<int>> m_partTagOffsets;
    std::vector<std::vector<int>> m_partLineWidths;
    TBrnObjRef m_activeFont, m_inactiveFont, m_activeUsedFont, m_inactiveUsedFont;
    TBrnObjRef m_character;
    TTimer m_wheelTimer;
    wxRect m_area;
    std::unique_ptr<TPictureIO> m_activeScrollUp, m_inactiveScrollUp, m_activeScrollDown, m_inactiveScrollDown,
        m_background;
    int m_verticalSpace = 0;
    int m_currentPart = -1;
    int m_scrollPosition = 0;
    bool m_scrollUpShown = false;
    bool m_scrollDownShown = false;
    bool m_scrollUpHover = false;
    bool m_scrollDownHover = false;
    bool m_selectedByCall = false;
};

// The one dialog display game control runs.
TGDialog& GameDialogDisplay();
// Installs the display as game control's dialog service.
void InstallDialogRuntime();
