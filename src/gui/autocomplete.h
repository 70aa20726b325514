// The completion list's rows and their provider, shared by the language
// services of both script languages: each row draws its own background, an
// icon for its kind, its name and a grey type text after it; picking a row
// with the mouse accepts it through the editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/listbox.h"

class ScriptEditor;

// Kind of a completion row; the value indexes the icon tables.
enum ADType : int32_t { ADClass = 0, ADEnum = 1, ADInterface = 2, ADLocal = 3, ADMethod = 4, ADVar = 5 };

// Icon glyphs per kind, relative to the skin folder: vector pictures for
// scaled displays, bitmaps otherwise.
extern const char* const svgImages[6];
extern const char* const pngImages[6];

struct AutoCompleteStruct {
    AutoCompleteStruct(const std::string& name, const std::string& type, ADType kind, void* node)
        : name(name), type(type), kind(kind), node(node) {}
    std::string name;     // listed first, matched, inserted on acceptance
    std::string type;     // drawn in grey after the name
    ADType kind;          // the icon
    void* node;           // the service's symbol for the row, not owned; may be null
    std::string display;  // name + " " + type, built on first drawing
};

class AutocompleteData : public DataProvider {
public:
    // The editor receives the accepting key event; the icon table follows
    // the skin's scale as it stands now.
    explicit AutocompleteData(ScriptEditor* editor);
    ~AutocompleteData() override = default;

    size_t GetCount() override { return rows.size(); }
    const char* GetItemAt(size_t row) override { return row < rows.size() ? rows[row].name.c_str() : ""; }
    void MoveItem(size_t, size_t) override {}
    void RenameItem(size_t, const std::string&) override {}
    void RenderAttachments(rect, int, CssSkinnedObject*, bool, bool) override {}
    // A selection the user made accepts the selected row: a Tab key-up goes
    // to the editor (whose event filter accepts), unless suppressAccept.
    void SelectionChanged(const std::vector<size_t>& selection) override;
    void RenderItem(int row, const rect& r, CssSkinnedObject* style, bool state1, bool state2, int x, int y,
                    GLCharBuffer& out) override;
    bool OwnRenderer() override { return true; }

    // Set while the service hands an arrow key to the list.
    bool suppressAccept = false;
    ScriptEditor* editor;
    const char* const* icons;
    std::vector<AutoCompleteStruct> rows;
    std::vector<region> typeRegion;
};
