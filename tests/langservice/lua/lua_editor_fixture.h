/*
 * Builds a complete editor for each test, feeds it synthetic key events and reads back the state
 * of the completion list. SetUp goes from the outside in: the script game, skin and font first,
 * then the containers and editor, and the service last, since it takes both the editor and the
 * game. Input goes straight to the editor's ProcessEvent, so no window is needed, while the
 * helpers that read results look at the service and the root's overlays.
 */
#pragma once
// A script editor with the Lua service over the scripting tests' small game,
// on the default skin, inside a root container: what the console builds.

#include <cstdlib>
#include <string>

#include "script/script_fixture.h"
#include "fonts/font.h"
#include "gui/component.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "gui/skinmanager.h"
#include "langservice/lua/LuaLangInterface.h"

namespace luatest {

// Without the environment variable the path is relative to the working directory, three levels up.
inline std::string skinFolder() {
    const char* src = std::getenv("BRN_TEST_SOURCE_DIR");
    return std::string(src ? src : "../../..") + "/src/gui/skin/";
}

class EditorTest : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        scripttest::ScriptTest::SetUp();
        GuiInit();
        skin.SetFolder(skinFolder());
        skin.LoadSkin();
        // The name is looked up only while it is empty, so a font chosen earlier is kept.
        if (scriptFontName.empty())
            scriptFontName = GetSystemFontFile("DejaVu Sans Mono");
        scriptFont.CreateFont(wxString(scriptFontName), 13, 0xFFFFFF, false, 0, 0, false, wxPoint(0, 0), 0);
        root = std::make_unique<BaseContainer>();
        root->Resize(640, 480);
        editor = new ScriptEditor;
        editor->autowrap = false;
        pane = new ScrollPane(editor);
        root->AddChild(pane);
        pane->position = rect(0, 0, 600, 440);
        pane->Resize();
        service = new LuaLangInterface(editor, nullptr, game.get());
        editor->langInterface = service;
        editor->SetText("");
        editor->SetFocus();
    }
    void TearDown() override {
        // The widgets go before the base class tears down, because the service was given a raw
        // pointer to the game.
        root.reset();
        scripttest::ScriptTest::TearDown();
    }

    // Types the characters one by one, as the console delivers them.
    void Type(const std::string& chars) {
        for (char c : chars) {
            Event e(22);
            // A newline is sent as key code 13. The cast keeps bytes from 0x80 up positive where
            // char is signed.
            e.keyCode = c == '\n' ? 13 : static_cast<unsigned char>(c);
            editor->ProcessEvent(&e);
        }
    }
    bool Key(int type, int code) {
        Event e(type);
        e.keyCode = code;
        return editor->ProcessEvent(&e);
    }
    void Press(int code) {
        Key(2, code);
        Key(4, code);
    }
    void SetText(const std::string& text) {
        editor->SetText(text);
        // Leaves exactly one empty selection at the end, whatever there was before: for "x = 1"
        // all three positions are 5.
        editor->selections.assign(1, TextBox::Selection(int(text.size()), int(text.size()), int(text.size())));
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        // No completion data gives an empty list, so callers need no null check.
        if (service->completionData)
            for (const AutoCompleteStruct& r : service->completionData->rows)
                out.push_back(r.name);
        return out;
    }
    bool Listed(const std::string& name) const {
        for (const std::string& r : Rows())
            if (r == name)
                return true;
        return false;
    }
    std::string Selected() const {
        const int row = service->completionList ? service->completionList->GetSelection() : -1;
        // The row is checked against the current rows, so no list, no selection or an outdated
        // index gives "".
        return row >= 0 && size_t(row) < Rows().size() ? Rows()[size_t(row)] : "";
    }
    // The service's flag and the overlay's presence in the root must agree.
    bool Shown() const { return service->completionShown && root->HasOverlay(service->completionOverlay); }
    // Reads the first selection, so there must be at least one.
    size_t Caret() const { return editor->selections[0].caret; }

    SkinManager skin;
    std::unique_ptr<BaseContainer> root;
    ScriptEditor* editor = nullptr;
    ScrollPane* pane = nullptr;
    LuaLangInterface* service = nullptr;
};

}  // namespace luatest
