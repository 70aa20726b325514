#pragma once
// The harness host of a typed-script editor in a real SDL window: a script
// editor on the default skin whose language service is chosen by the file
// name's extension, SDL events through the toolkit's translator, F5 to
// compile the text with ELoad and Ctrl+Return to run the selection with
// EExec, each result logged.

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "base/wxlog.h"
#include "gui/scripteditor.h"
#include "gui/sdlinput.h"
#include "gui/skinmanager.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"
#include "testutil/sdlkeys.h"
#include "langservice/zorbel/ZorbelLangInterface.h"

namespace zbhost {

inline std::string SkinFolder() {
    const char* src = std::getenv("BRN_TEST_SOURCE_DIR");
    return std::string(src ? src : "../../../..") + "/src/gui/skin/";
}

// Colours of our own that tell the classes apart on screen.
inline const char* kScheme =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>name</key><string>Zb</string>"
    "<key>settings</key><array>"
    "<dict><key>settings</key><dict><key>background</key><string>#101010</string>"
    "<key>caret</key><string>#ffffff</string><key>foreground</key><string>#e0e0e0</string></dict></dict>"
    "</array></dict></plist>";

struct Host {
    // `file`: the edited file's name; ".zb" text gets the typed-script service,
    // in block mode for an action part when `actionPart` is not negative.
    Host(const std::string& file, int actionPart = -1) : harness(wxSize(800, 600), wxSize(800, 600)) {
        if (!harness.Ok())
            return;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        GuiInit();
        skin.SetFolder(SkinFolder());
        skin.LoadSkin();
        brntest::writeBytes(dir / "zb.tmTheme", kScheme);
        loadScriptColors(dir / "zb.tmTheme");
        SkinManager::instance->SetTextColor("error", 0xff2020);
        if (scriptFontName.empty())
            scriptFontName = GetSystemFontFile("DejaVu Sans Mono");
        scriptFont.CreateFont(wxString(scriptFontName), 14, 0xFFFFFF, false, 0, 0, false, wxPoint(0, 0), 0);
        root.Resize(800, 600);
        editor = new ScriptEditor;
        editor->autowrap = false;
        root.AddChild(editor);
        editor->position = rect(0, 0, 780, 560);
        editor->Resize();
        if (file.size() > 3 && file.compare(file.size() - 3, 3, ".zb") == 0) {
            service = CreateZorbelIntf(editor, actionPart >= 0, actionPart, false);
            editor->langInterface = service;
        }
        editor->SetText(std::string());
        editor->WantsFocus();
        ok = true;
    }

    // Delivers the queued SDL events; the host's own keys first.
    void Pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            EventHandler::ProcessPendingEvents();
            for (Event& ev : translator.Translate(e, uint64_t(e.common.timestamp))) {
                if (HostKey(ev))
                    continue;
                root.ProcessEvent(&ev);
            }
        }
    }
    bool HostKey(const Event& ev) {
        if (ev.type == evKeyUp && ev.keyCode == keyF1 + 4) {
            const std::vector<ClassDef*> classes = ELoad(editor->GetText());
            wxLog::log(2, L"ELoad: %d classes", int(classes.size()));
            return true;
        }
        if (ev.type == evKeyDown && ev.keyCode == keyReturn && ev.controlDown) {
            std::string selected;
            if (!editor->selections.empty()) {
                TextBox::Selection s = editor->selections[0];
                s.Order();
                selected = editor->GetText().substr(std::min(s.from, editor->text.size()), s.to - s.from);
            }
            wxLog::log(2, L"EExec: %d", int(EExec(selected)));
            return true;
        }
        // The Return that comes with Ctrl+Return types nothing.
        return ev.type == evText && ev.keyCode == 13 && ev.controlDown;
    }
    brntest::Image Frames(int n) {
        brntest::Image last;
        for (int i = 0; i < n; ++i)
            last = harness.Frame([this](TGraphicsInterface&) { root.Render(); });
        return last;
    }

    static void Key(Uint32 type, SDL_Scancode code) { brntest::pushKeyEvent(type, code); }
    static void Press(SDL_Scancode code) {
        Key(SDL_KEYDOWN, code);
        Key(SDL_KEYUP, code);
    }
    static void Control(SDL_Scancode code) {
        Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
        Press(code);
        Key(SDL_KEYUP, SDL_SCANCODE_LCTRL);
    }
    // Text as a keyboard types it: a text event per character, Return as the
    // Return key.
    void Type(const std::string& text) {
        for (char c : text) {
            if (c == '\n') {
                Press(SDL_SCANCODE_RETURN);
            } else {
                brntest::pushTextChar(c);
            }
            Pump();
        }
    }

    brntest::TempDir dir{"brn_zb_host"};
    brntest::GraphicsHarness harness;
    SkinManager skin;
    BaseContainer root;
    SDLEventTranslator translator;
    ScriptEditor* editor = nullptr;
    ZorbelLangInterface* service = nullptr;
    bool ok = false;
};

}  // namespace zbhost
