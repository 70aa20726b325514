/*
 * Puts a script editor with its language service into a widget root and drives it through the
 * editor's own event entry, so a test sees the same handling that real keys get. Set and Caret
 * prepare the text and the caret directly, Type and Key send events, and the remaining helpers
 * read back what the service left in the editor's regions and in its list. The list helpers read
 * through svc, which must therefore be alive when they are called.
 */
#pragma once
// A script editor in a skinned root with the typed-script service attached,
// named text colours that tell the colour classes apart, and typing helpers.

#include <string>

#include "fonts/font.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "gui/widgetfixture.h"
#include "gui/autocomplete.h"
#include "langservice/zorbel/ZorbelLangInterface.h"
#include "zorbel/zbStandIn.h"

namespace zbed {

enum Colour : int {
    kForeground = 1,
    kString = 2,
    kKeyword = 3,
    kKnownGlobal = 4,
    kComment = 5,
    kField = 6,
    kError = 7,
    kWarning = 8,
    kScope = 9,
};

struct Editor {
    WidgetRoot w{""};
    ScriptEditor* ed = nullptr;
    ZorbelLangInterface* svc = nullptr;

    explicit Editor(bool block = false, int actionPart = 0, bool returnsBool = false) {
        ZbRegisterStandInRuntime();
        // The script font is global, so the first Editor loads it and later ones find it loaded.
        if (!scriptFont.IsLoaded()) {
            scriptFontName = GetSystemFontFile("DejaVu Sans Mono");
            scriptFont.CreateFont(wxString(scriptFontName), 16, 0xFFFFFF, false, 0, 0, false, wxPoint(0, 0), 0);
        }
        // The order must match the Colour enum, since the index is also the colour value: "string"
        // at index 2 becomes kString. The empty first entry keeps 0 free.
        const char* names[] = {"",        "foreground", "string", "keyword", "knownglobal",
                               "comment", "field",      "error",  "warning", "scope"};
        for (int i = 1; i <= 9; ++i)
            SkinManager::instance->SetTextColor(names[i], i);
        w.root.Resize(800, 600);
        ed = w.Add(new ScriptEditor, rect(0, 0, 700, 500));
        ed->autowrap = false;
        svc = CreateZorbelIntf(ed, block, actionPart, returnsBool);
        ed->langInterface = svc;
    }

    void Set(const std::string& text, size_t caret = std::string::npos) {
        ed->SetText(text);
        Caret(caret == std::string::npos ? text.size() : caret);
    }
    // Replaces all selections by one empty one and tells nobody; a test about caret movement calls
    // OnMovedCaret itself.
    void Caret(size_t p) {
        ed->selections.clear();
        ed->selections.emplace_back(int(p), int(p), int(p));
    }
    size_t CaretAt() const { return ed->selections.empty() ? 0 : ed->selections[0].caret; }
    // Typed characters, as text events.
    void Type(const std::string& s) {
        // The unsigned type keeps bytes above 127 positive: 0xC3 arrives as 195, not -61. A UTF-8
        // character goes in as one event per byte.
        for (unsigned char c : s) {
            Event e(evText);
            e.keyCode = c == '\n' ? 13 : c;
            ed->ProcessEvent(&e);
        }
    }
    bool Key(int type, int code) {
        Event e(type);
        e.keyCode = code;
        return ed->ProcessEvent(&e);
    }
    void Press(int code) {
        Key(evKeyDown, code);
        Key(evKeyUp, code);
    }
    // The colour the regions give the character at a position; -1 for none.
    int ColourAt(size_t p) const {
        // The end of a region is exclusive, so one from 0 to 5 colours positions 0 to 4, and the
        // first region that matches wins.
        for (const region& r : ed->regions)
            if (r.start <= p && p < r.end)
                return r.colour;
        return -1;
    }
    size_t Find(const std::string& needle, size_t from = 0) const { return ed->GetText().find(needle, from); }
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        if (svc->listData)
            for (const auto& r : svc->listData->rows)
                out.push_back(r.name);
        return out;
    }
    std::string Selected() const {
        const int s = svc->listBox ? svc->listBox->GetSelection() : -1;
        return s >= 0 && size_t(s) < svc->listData->rows.size() ? svc->listData->rows[size_t(s)].name : std::string();
    }
    // Both are asked because the flag and the overlay can disagree, for example when a test sets
    // listShown by hand.
    bool ListShown() const { return svc->listShown && w.root.HasOverlay(static_cast<Component*>(svc->listPane)); }
};

}  // namespace zbed
