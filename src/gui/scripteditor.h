// The script editor: a text box with a line-number gutter, coloured ranges,
// marked lines, glyph markers, highlighted or underlined ranges with notes,
// a hint box, the list of the functions in the text and font zoom; the
// pattern helpers it colours and lists with; and the colour schemes that set
// the named text colours it draws with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/listbox.h"
#include "gui/textedit.h"

class ScriptEditor;

struct backdrop {
    enum backdropType : int32_t { Highlight = 0, Underline = 1 };
    backdrop(unsigned long s, unsigned long e, int c, backdropType t, const std::string& m)
        : start(s), end(e), color(c), type(t), message(m) {}
    uint64_t start;
    uint64_t end;
    int color;
    backdropType type;
    std::string message;
};

bool region_sorter(const region& a, const region& b);

class FunctionDataProvider : public DataProvider {
public:
    explicit FunctionDataProvider(ScriptEditor* e) : editor(e) {}
    ~FunctionDataProvider() override;
    size_t GetCount() override { return items.size(); }
    const char* GetItemAt(size_t i) override { return i < items.size() ? items[i].first.c_str() : ""; }
    void MoveItem(size_t, size_t) override {}
    void RenameItem(size_t, const std::string&) override {}
    void SelectionChanged(const std::vector<size_t>& selected) override;
    void SetData(const std::vector<std::pair<std::string, int>>& data);
    void Clear() { items.clear(); }

    ScriptEditor* editor;
    std::vector<std::pair<std::string, int>> items;
};

class ScriptEditor : public TextBox {
public:
    struct SymbolLineInfo {
        SymbolLineInfo(int l, std::string g, std::string s) : line(l), glyph(std::move(g)), secondGlyph(std::move(s)) {}
        int line;
        std::string glyph;
        std::string secondGlyph;
    };

    static constexpr int kMinFontSize = 6;
    static constexpr int kMaxFontSize = 100;
    // Bytes of one display line drawn at most (a line far wider than any
    // view costs no more than this).
    static constexpr size_t kMaxEditorLineBytes = 4096;

    ScriptEditor();
    ~ScriptEditor() override;

    using TextBox::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override;
    void TextChange(int position, int delta) override;
    void FormatText() override;

    void SetText(const std::string& t);
    int SetupLineNumbers();
    void MarkLine(int line, int color);
    void MarkReset();
    void AddSymbol(int line, std::string glyph);
    void ResetSymbols(const std::string& glyph);
    std::string GetSymbolUnderPosition(point p);
    const char* GetNoteUnderPosition(point p);
    FunctionDataProvider* GetFunctionsDataProvider() { return functionsDataProvider; }
    size_t TextPositionAt(point p);

    std::vector<std::pair<std::string, std::string>> highlightPatterns;
    std::vector<SymbolLineInfo> symbols;
    FunctionDataProvider* functionsDataProvider;
    std::vector<region> regions;
    std::vector<backdrop> backdrops;
    std::string hintText;
    int fontSize = 16;
    std::function<bool(Event*)> eventFilter;
    // Set by the Lua service when it attaches: the function list is built
    // only for Lua text.
    bool luaService = false;

private:
    void zoom(int size);
};

// The process-wide file name of the script font (set by the console).
extern std::string scriptFontName;

// Appends (label, position) for every match of pattern in text; the slots
// index the match's start and end pairs (2k, 2k + 1 for group k).
void findFunctions(const std::string& pattern, const std::string& text, std::vector<std::pair<std::string, int>>& out,
                   int nameStart, int nameEnd, int nameStartFallback, int suffixStart, int suffixEnd);
void markRegions(const std::string& pattern, const std::string& text, std::vector<region>& regions, int color);
void prioritySort(std::vector<region>& regions);
// The two patterns of the function list.
extern const char* const kFunctionPatternA;
extern const char* const kFunctionPatternB;

// Reads a colour scheme file into the skin's named text colours.
void loadScriptColors(const std::string& path);
// The same from the scheme's text (what loadScriptColors does after reading).
void applyScriptColors(const std::string& text);
