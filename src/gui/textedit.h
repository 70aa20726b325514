// The toolkit's editable text: UTF-8 helpers, the language-service interface
// of script editors, and TextBox (caret, selections, editing keys, clipboard,
// placeholder, word wrap, single-line mode and change notifications).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "fonts/font.h"
#include "gui/component.h"
#include "gui/controls.h"
#include "gui/skinmanager.h"
#include "gui/smallcomponents.h"

class TBrennacObject;

// What a script editor asks of its language service. The text box owns the
// service and deletes it through the virtual destructor.
class LangInterface {
public:
    virtual ~LangInterface() = default;
    virtual std::string GetSymbolAt(int position) = 0;
    virtual void Cleanup() = 0;
    virtual void Parse() = 0;
    virtual void GotoDefinition() = 0;
    virtual void UpdateHover() = 0;
    virtual void OnChar(int character) = 0;
    virtual void SelectObject(TBrennacObject* object) = 0;
    virtual void OnMovedCaret() = 0;
};

// Length of the character starting with byte c (1 for stray bytes).
extern const unsigned char utf8_length[256];
size_t utf8_charlen(const unsigned char* p);
// Length of the character ending at byte len (looks only at bytes that exist).
size_t utf8_charlenbackwards(const unsigned char* s, size_t len);
size_t countchars(const unsigned char* s, size_t pos, size_t bytes);
size_t countToUtf8Chars(const unsigned char* s, size_t pos, size_t n);
bool isWordDelimiter(unsigned char c);
size_t wordforward(const unsigned char* s, size_t pos, bool skipBlanks);
size_t wordbackward(const unsigned char* s, size_t pos, bool skipBlanks);
size_t findTextPosition(std::vector<rect>& rects, int x, int y);
// The length of the longest prefix of s[0, len) that is at most max bytes
// and ends on a whole character.
size_t utf8Cut(const char* s, size_t len, size_t max);
// The UTF-8 bytes of one code point (invalid ones become U+FFFD).
std::string utf8Encode(uint32_t codePoint);

// A widget's clip for the length of a scope: pushed by Component::Scissor,
// removed once (nothing when the widget is in no tree).
class ComponentClip {
public:
    explicit ComponentClip(Component* c) : m_base(c->GetBase()), m_depth(m_base ? m_base->scissorStack.size() : 0) {
        c->Scissor();
    }
    ~ComponentClip() {
        if (m_base && m_base->scissorStack.size() > m_depth)
            m_base->ScissorDisable();
    }
    ComponentClip(const ComponentClip&) = delete;
    ComponentClip& operator=(const ComponentClip&) = delete;

private:
    BaseContainer* m_base;
    size_t m_depth;
};

struct TextChangedEvent {
    bool removed = false;
    int32_t pos = 0;
    int32_t len = 0;
    std::string text;
};

class TextBox : public CssSkinnedObject, public Container, public TooltipHolder {
public:
    struct LineInfo {
        size_t start = 0;
        size_t length = 0;
        int32_t markColor = 0;
        bool marked = false;
    };
    struct RenderLineInfo {
        size_t start = 0;
        size_t length = 0;
        int32_t realLine = 0;
    };
    struct Selection {
        Selection() = default;
        Selection(int c, int f, int t) : caret(size_t(c)), from(size_t(f)), to(size_t(t)) {}
        size_t caret = 0;
        size_t from = 0;
        size_t to = 0;
        int column = 0;
        void Order() {
            if (from > to)
                std::swap(from, to);
        }
        bool Empty() const { return from == to; }
    };

    // The display lines a text may get; text beyond gets none.
    static constexpr size_t kMaxRenderLines = 100000;
    // Bytes of one display line drawn at most.
    static constexpr size_t kMaxDrawnBytes = 300;

    TextBox();
    ~TextBox() override;

    using Container::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override;
    void Resize() override;
    Component* GetComponentUnderMouse(point) override { return this; }
    virtual void TextChange(int pos, int len);
    virtual void FormatText();

    void SetText(const std::string& t);
    const std::string& GetText() const { return text; }
    void Clear() { text.clear(); }
    bool IsEmpty() const { return text.empty(); }
    void ChangeText(int, int, const std::string&) {}
    void SetPlaceholderText(const std::string& t) { placeholder = t; }
    void SetSingleLine() { singleLine = true; }
    void Autowrap() {
        autowrap = true;
        FormatText();
    }
    void SetMaxWidth(int px);
    size_t PositionToIndex(int x, int y);
    int GetRealLine(size_t pos) const;
    int GetRenderLine(size_t pos) const;
    int ToRenderLine(int line) const;
    int GetCurrentLine() const;
    void GetCaretOnScreen();
    void GetLineOnScreen(int displayLine);
    void CenterLine(int displayLine);
    void MarkAllWords(const std::string& word);
    void DrawSelections();
    // The display line of a byte position: -1 when no line holds it (the
    // per-byte map of the layout, answered by binary search).
    int FindRenderLine(size_t pos) const;
    int LineHeight() const { return textFont ? textFont->pixelSize : 0; }

    EventRegisterer<TextChangedEvent> textChanged;
    EventRegisterer<> edited;
    EventRegisterer<> caretMoved;
    std::function<bool()> enableCondition;
    EventRegisterer<> rendered;
    int32_t maxWidth = 10000;
    std::string text;
    std::string placeholder;
    int32_t gutterWidth = 0;
    ItemStyle selectionStyle{"selection"};
    std::vector<Selection> selections;
    std::vector<LineInfo> lines;
    std::vector<RenderLineInfo> renderLines;
    // Real line -> its last display line.
    std::vector<int32_t> lineToRenderLine;
    std::vector<region> wordMarks;
    std::vector<GLCharBuffer*> lineBuffers;
    bool autowrap = false;
    bool noPadding = false;
    TFreetypeFont* textFont;
    bool singleLine = false;
    TTimer caretTimer;
    LangInterface* langInterface = nullptr;
    // Set by the script editor: the caret takes the scheme's "caret" colour.
    bool scriptCaret = false;

protected:
    void afterEdit();
    void afterMove();
    void tellMoved();
    // Removes the ordered selection's bytes (with the notification before).
    void eraseSelection(Selection& c);
    void insertAt(Selection& c, const std::string& bytes);
    size_t hitTest(int x, int y);
    void keepOnScreen(int line);
    void setScroll(int offset);
    bool handleKey(Event* e, Selection& c);
    void indent(Selection& c, bool unindent);
};
