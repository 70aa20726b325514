/*
 * Runs a developer console drawn over the game through SDL. The constructor makes only the root
 * container and sets the folders; the first Draw with the console shown reads the settings and
 * builds the skin, the script font and the widget tree. ProcessSDLEvent toggles the console on
 * Tab, turns SDL events into toolkit events for the root container and tells the caller whether
 * the game should still get them. A side tab opens its panel through a click callback, and
 * ActivateConsolePanel installs the per-frame work that Draw runs before rendering. Both entry
 * points share the pointer position in boxPos and the events in keptEvents.
 */
#include "player/devtools/consoleGui.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/standardpaths.h"
#include "base/wxfileconfig.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "fonts/font.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/dialog.h"
#include "gui/listbox.h"
#include "gui/scripteditor.h"
#include "gui/sdlinput.h"
#include "gui/sizer.h"
#include "gui/smallcomponents.h"
#include "gui/textedit.h"
#include "player/devtools/consoleGuiParts.h"
#include "player/devtools/consolePanels.h"
#include "player/devtools/diagnostics.h"
#include "player/display.h"

namespace {

std::string g_resourcePrefix;  // with a trailing '/'
std::wstring g_editorWorkingDir;

// An empty string also comes back as "/"; text that already ends in "/" is unchanged, so applying
// this twice adds nothing.
std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// Works on the text alone, without reading the disk or following links:
// "skins/0/png/../cursor.png" becomes "skins/0/cursor.png".
std::string normalized(const std::string& path) {
    std::string out = std::filesystem::path(path).lexically_normal().string();
    return out;
}

uint32_t sdlTicks() { return SDL_GetTicks(); }

// The three statistics texts (frame time, GPU memory, processor load).
void writeStats(TConsoleGUI& c) {
    char text[64];
    // The labels are null until buildTree has made them, hence the test before each one.
    if (c.frameTimeLabel) {
        std::snprintf(text, sizeof text, "%.1fms", static_cast<double>(fps));
        c.frameTimeLabel->SetLabel(text);
    }
    if (c.gpuMemoryLabel) {
        // The shift divides by 1048576 and drops the fraction, so 157286400 is shown as "150M".
        std::snprintf(text, sizeof text, "%dM", static_cast<int>(getGPUMem() >> 20));
        c.gpuMemoryLabel->SetLabel(text);
    }
    if (c.cpuUsageLabel) {
        std::snprintf(text, sizeof text, "%.2f%% ", static_cast<double>(getCPUUsage()));
        c.cpuUsageLabel->SetLabel(text);
    }
}

// Both sizes are 0 while there is no graphics object.
int surfaceWidth() { return graphics ? graphics->GetSurfaceWidth() : 0; }
int surfaceHeight() { return graphics ? graphics->GetSurfaceHeight() : 0; }

}  // namespace

int skinId = 0;
int boxPos[2] = {0, 0};
uint32_t (*consoleGuiTicks)() = sdlTicks;

// ---------------------------------------------------------------- paths

void SetAbsoluteResourcePath(const wxString& dir) {
    std::string d = dir.ToStdString();
    // Resolving against the current folder now keeps the prefix valid if the process changes its
    // folder later. An empty name skips this step.
    if (!d.empty())
        d = std::filesystem::absolute(d).string();
    g_resourcePrefix = withSlash(normalized(d));
}

// No bundle here: the resources are the player's data folder (GetPlayerDataDir).
std::string GetResourcePath(const std::string& relative) { return g_resourcePrefix + relative; }

// Built anew on each call, so a change of skinId takes effect at the next lookup.
std::string GetImagesPath() { return GetResourcePath("") + "skins/" + std::to_string(skinId) + "/png/"; }

void SetEditorWorkingDir(const std::string& dir) {
    const wxString wide(withSlash(dir));
    g_editorWorkingDir.assign(wide.begin(), wide.end());
}

// The result ends in "/" as well, so callers can append a relative name directly, as buildTree
// does with "skins/lua/".
std::string GetEditorWorkingDir() {
    const wxString wide(g_editorWorkingDir.c_str());
    return withSlash(normalized(wide.ToStdString()));
}

// ---------------------------------------------------------------- settings

bool IsPlainFileName(const std::string& name) {
    // 255 bytes is the usual limit for one file name on Linux file systems.
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    // A std::string may hold a zero byte in its middle, but c_str() users such as stat would stop
    // there and look up a shorter name than the one checked.
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

// Starts from the defaults and overwrites a field only with a value that passes its check, so one
// bad entry costs a warning and leaves the other fields alone. Null settings give the plain
// defaults.
TConsoleGuiSettings ReadConsoleGuiSettings(const wxFileConfig* settings) {
    TConsoleGuiSettings s;
    if (!settings)
        return s;
    wxString text;
    if (settings->Read(L"Settings/Font", &text)) {
        const std::string name = text.ToStdString();
        if (IsPlainFileName(name))
            s.font = name;
        else
            BRN_LOG(wxLOG_Warning, L"brneditor.ini: Settings/Font \"%s\" is not a plain file name; using %s", name,
                    s.font);
    }
    int size = 0;
    // Three outcomes: a number from 6 to 72 is taken, a number outside keeps the default (100
    // leaves 15), and an entry that exists but cannot be read as a number is reported below. A
    // missing entry keeps the default without a warning.
    if (settings->Read(L"Settings/FontSize", &size)) {
        if (size >= kConsoleFontSizeMin && size <= kConsoleFontSizeMax)
            s.fontSize = size;
        else
            BRN_LOG(wxLOG_Warning, L"brneditor.ini: Settings/FontSize %d lies outside %d to %d; using %d", size,
                    kConsoleFontSizeMin, kConsoleFontSizeMax, s.fontSize);
    } else if (settings->GetEntryType(L"Settings/FontSize") != ConfigEntryNone) {
        BRN_LOG(wxLOG_Warning, L"brneditor.ini: Settings/FontSize is not a number; using %d", s.fontSize);
    }
    text.clear();
    // An empty entry means no colour file and passes silently, whereas an empty Font entry fails
    // the name check and is logged.
    if (settings->Read(L"Settings/Colors", &text) && !text.empty()) {
        const std::string name = text.ToStdString();
        if (IsPlainFileName(name))
            s.colors = name;
        else
            BRN_LOG(wxLOG_Warning, L"brneditor.ini: Settings/Colors \"%s\" is not a plain file name; no colours", name);
    }
    return s;
}

std::string ConsoleFontFile(const std::string& folder, const std::string& name) {
    struct stat st {};
    const std::string own = withSlash(folder) + name;
    // The name is checked before stat, so a name with a folder part never reaches the disk.
    // S_ISREG turns away a folder that happens to bear the font's name.
    if (IsPlainFileName(name) && stat(own.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return own;
    // The editors' usual face is not ours to ship: Debian's monospaced face serves.
    const char* fallback = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (stat(fallback, &st) == 0 && S_ISREG(st.st_mode))
        return fallback;
    // buildTree takes the empty name as the sign to skip creating the font.
    return std::string();
}

// ---------------------------------------------------------------- the bar

SimpleBar::SimpleBar() : Container("menubar") {}

// The background is filled first because the labels drawn by Container::Render would otherwise be
// covered. The origin comes from roffsetx and roffsety, which must hold the bar's place on the
// screen by now.
void SimpleBar::Render() {
    DoFill(rect(roffsetx, roffsety, position.width, position.height), true, false, false, false, -1);
    Container::Render();
}

// ---------------------------------------------------------------- panels

void ActivateConsolePanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs, int position, Container* panel,
                          std::function<void()> update) {
    if (tabs) {
        int index = 0;
        for (Component* c : tabs->GetChildren())
            if (auto* b = dynamic_cast<TabButton*>(c)) {
                b->selected = index == position;
                // Only tab buttons are counted, so position is a button's place among the buttons:
                // 2 selects the third, whatever other children stand between.
                ++index;
            }
        tabs->selectedIndex = position;
    }
    // The old callback is dropped before the old panel is replaced, so Draw cannot run it for a
    // panel that has left the area. An empty update leaves the flag off.
    console.panelUpdateActive = false;
    console.panelUpdate = std::move(update);
    console.panelUpdateActive = static_cast<bool>(console.panelUpdate);
    // The caller gives up the panel in either case: it goes to the area, or is deleted here when
    // there is none. It must not be used after this call by a caller that passed no area.
    if (area)
        area->Replace(panel);
    else
        delete panel;
}

// ---------------------------------------------------------------- the console

TConsoleGUI::TConsoleGUI() {
    // Made here and not with the tree, because ProcessSDLEvent uses it as soon as Tab shows the
    // console, which can come before the first Draw.
    rootContainer = new BaseContainer;
    const wxString resources = TStandardPaths().GetPlayerDataDir();
    SetEditorWorkingDir(resources.ToStdString());
    SetAbsoluteResourcePath(resources);
    // The settings file is opened with the tree: opening it here would make
    // the editor's folder on every start of the player.
}

// The callback goes first since it may hold pointers into the tree, then the tree, and the skin
// manager last because the tree was built with it. If the console was never shown, the later
// pointers are still null and their deletes do nothing.
TConsoleGUI::~TConsoleGUI() {
    panelUpdateActive = false;
    panelUpdate = nullptr;
    delete rootContainer;
    rootContainer = nullptr;
    delete cursorPicture;
    delete settings;
    delete ownSkin;
}

void TConsoleGUI::buildTree() {
    guiSize[0] = static_cast<int>(static_cast<float>(surfaceWidth()) / Display().macdpi);
    guiSize[1] = static_cast<int>(static_cast<float>(surfaceHeight()) / Display().macdpi);
    rootContainer->Resize(guiSize[0], guiSize[1]);

    // The settings are shared with the editor and live in its folder layout.
    TStandardPaths::SetEditor(true);
    // SetEditor is a static switch, so it is on for this one lookup only; left on, it would still
    // be set for the player's own folder lookups.
    const wxString configDir = TStandardPaths().GetConfigDir();
    TStandardPaths::SetEditor(false);
    delete settings;
    settings = new wxFileConfig(wxFileName(configDir + L"brneditor.ini"), false);
    const TConsoleGuiSettings s = ReadConsoleGuiSettings(settings);

    skinId = 0;
    // An existing skin manager is used and left to its owner. Otherwise ownSkin remembers the new
    // one for the destructor, and the next line relies on the constructor having registered it as
    // the instance.
    if (!SkinManager::instance)
        ownSkin = new SkinManager;
    SkinManager* skin = SkinManager::instance;
    skin->SetDpi(Display().macdpi);
    skin->SetFolder(withSlash(normalized(GetImagesPath() + "../")));
    skin->SetSkinId(skinId);
    // Resolution, folder and id have to be set before this call, which loads by them.
    skin->LoadSkin();

    const std::string luaFolder = GetEditorWorkingDir() + "skins/lua/";
    scriptFontName = ConsoleFontFile(luaFolder, s.font);
    // An empty name means neither font was found; a name other than the configured path means the
    // system font stands in. Only a match passes without a log line.
    if (scriptFontName.empty()) {
        BRN_LOG(wxLOG_Warning, L"The console's script font %s is missing", luaFolder + s.font);
    } else if (scriptFontName != luaFolder + s.font) {
        BRN_LOG(wxLOG_Info, L"The console's script font %s is missing; %s serves", luaFolder + s.font, scriptFontName);
    }
    // The configured size is multiplied by the skin's resolution factor, so 15 at a factor of 2
    // asks for 30.
    if (!scriptFontName.empty() &&
        scriptFont.CreateFont(wxString(scriptFontName), static_cast<float>(s.fontSize) * SkinManager::Dpi(), 0xFFFFFF,
                              false, 10.0f, 0xFF0000, false, wxPoint(1, 1), 0))
        scriptFont.subpixel = true;
    if (!s.colors.empty())
        loadScriptColors(luaFolder + s.colors);

    auto* rootSizer = new AlignSizer(1);
    rootContainer->SetSizer(rootSizer);
    auto* top = new AlignSizer(0);
    rootSizer->Add(top, -1, alignNormal);
    menuBar = new SimpleBar;
    menuBar->maxSize.height = 25;  // unscaled, as the bar has always been
    top->Add(menuBar, 0, alignLast);
    top->Add(new EmptySpace(10000, 25), 1, alignLast);
    // The two EmptySpace fillers cover the screen around the bar. ProcessSDLEvent and Draw
    // recognise them by type: over them events pass on to the game and the console's cursor is not
    // drawn.
    rootSizer->Add(new EmptySpace(10000, 10000), 0, alignLast);

    auto* barSizer = new AlignSizer(0);
    menuBar->SetSizer(barSizer);
    // Placeholder texts; Draw writes the real figures before it renders the bar.
    frameTimeLabel = new Label("00.0ms");
    gpuMemoryLabel = new Label("000M");
    cpuUsageLabel = new Label("00.00%");
    barSizer->Add(frameTimeLabel, -1, alignNormal);
    barSizer->Add(gpuMemoryLabel, -1, alignNormal);
    barSizer->Add(cpuUsageLabel, -1, alignNormal);

    auto* dialog = new Dialog;
    // The dialog takes 70 percent of each side: a 1000 by 600 area gives 700 by 420.
    dialog->SetPosition(rect(0, 0, static_cast<float>(guiSize[0]) * 0.7f, static_cast<float>(guiSize[1]) * 0.7f));
    dialog->Show(rootContainer);
    dialog->SetCloseable(false);
    dialog->SetTitle("Console");
    auto* dialogSizer = new AlignSizer(0);
    dialog->SetSizer(dialogSizer);
    auto* tabs = new TabBar(1, "sidetab", "sidebutton");
    tabs->SetMaxSize(guisize(300, 10000));
    auto* area = new SwitchableComponent(new Container(""), true);
    dialogSizer->Add(tabs, -1, alignNormal);
    dialogSizer->Add(area, -1, alignNormal);

    using Opener = void (*)(TConsoleGUI&, SwitchableComponent*, TabBar*);
    // One row per side tab, in display order. A null open marks the Overview, whose opener also
    // needs the dialog, and a shortcut of 0 means the tab has no key.
    struct Side {
        const char* caption;
        char shortcut;
        Opener open;
    };
    static const Side kSides[] = {
        {"Overview", 'o', nullptr},
        {"Log", 'l', OpenLogPanel},
        {"Scenes", 's', OpenScenesPanel},
        {"Characters", 'c', OpenCharactersPanel},
        {"Items", 'i', OpenItemsPanel},
        {"Values", 'v', OpenValuesPanel},
        {"Conditions", 'k', OpenConditionsPanel},
        {"Actions", 'a', OpenActionsPanel},
        {"Sounds", 'u', OpenSoundsPanel},
        {"Animations", 'n', OpenAnimationsPanel},
        {"Textures", 'x', OpenTexturesPanel},
        {"Lua Execute", 'e', OpenLuaExecutePanel},
        {"Lua Handlers", 0, OpenLuaHandlersPanel},
        {"Lua Errors", 0, OpenLuaErrorsPanel},
        {"Savegames", 0, OpenSavegamesPanel},
    };
    std::vector<TabButton*> buttons;
    for (const Side& side : kSides) {
        std::function<void()> click;
        if (side.open) {
            Opener open = side.open;
            // The callback keeps plain pointers to the area and the tab bar, so it may run only
            // while the tree exists.
            click = [this, area, tabs, open] { open(*this, area, tabs); };
        } else {
            click = [this, area, tabs, dialog] { OpenOverviewPanel(*this, area, tabs, dialog); };
        }
        auto* b = new TabButton(side.caption, "sidebutton", std::move(click), 0);
        tabs->AddButton(b);
        buttons.push_back(b);
    }
    // Opens the Overview the same way a click would, so the console starts with a panel and its
    // update installed. It comes after the loop, when the tab bar already has all its buttons.
    buttons[0]->clickCallbacks();
    dialog->Resize();
    tabShortcuts.clear();
    // buttons was filled in table order, so the same index fits both lists.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (kSides[i].shortcut)
            tabShortcuts.emplace_back(kSides[i].shortcut, buttons[i]);

    const std::string cursorFile = normalized(GetImagesPath() + "../cursor.png");
    cursorPicture = new TPictureIO;
    if (!cursorPicture->LoadPicture(wxFileName(wxString(cursorFile)), 0))
        BRN_LOG(wxLOG_Warning, L"The console's cursor %s could not be loaded", cursorFile);
    // The first Resize ran on an empty root; this one reaches the components added since.
    rootContainer->Resize(guiSize[0], guiSize[1]);
}

void TConsoleGUI::Draw() {
    // User events handed back during the drain go back to SDL after it.
    for (SDL_Event& e : keptEvents)
        SDL_PushEvent(&e);
    // SDL_PushEvent copies each event into SDL's own queue, so the list can be emptied at once.
    keptEvents.clear();

    if (!consoleShown) {
        if (alwaysShowStats && menuBar) {
            writeStats(*this);
            // The bar is drawn here without its parents, so its offset is set by hand and put back
            // to zero for whatever draws next.
            roffsetx = menuBar->position.x;
            roffsety = menuBar->position.y;
            menuBar->Render();
            roffsetx = roffsety = 0;
        }
        return;
    }
    // menuBar doubles as the mark that the tree exists. Before the console has first been shown it
    // is null, and alwaysShowStats has nothing to draw.
    if (!menuBar)
        buildTree();
    if (guiSize[0] != surfaceWidth() || guiSize[1] != surfaceHeight()) {
        guiSize[0] = surfaceWidth();
        guiSize[1] = surfaceHeight();
        rootContainer->Resize(guiSize[0], guiSize[1]);
    }
    if (panelUpdateActive && panelUpdate) {
        // The panel's work may replace the panel: it runs on a copy.
        std::function<void()> update = panelUpdate;
        update();
    }
    writeStats(*this);
    rootContainer->Render();

    Component* under =
        rootContainer->GetComponentUnderMouse(point(static_cast<float>(boxPos[0]), static_cast<float>(boxPos[1])));
    // No component at all under the pointer counts as the console's, here and at the end of
    // ProcessSDLEvent.
    if ((!under || !dynamic_cast<EmptySpace*>(under)) && cursorPicture && cursorPicture->RefreshSprite(false))
        cursorPicture->DrawWithDestRect(
            wxRect(boxPos[0], boxPos[1], cursorPicture->GetWidth(), cursorPicture->GetHeight()), 1.0f, 0xFFFFFFFF);
}

bool TConsoleGUI::ProcessSDLEvent(SDL_Event& event) {
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_TAB && !TComposedFileManager::IsGameCompiled()) {
        // With the focus in a text box, Tab does not toggle and travels on as an ordinary key. A
        // press that hides the console returns false just below, so the game receives it too.
        Component* focus = BaseContainer::instance ? BaseContainer::instance->GetRecursiveFocusComponent() : nullptr;
        if (!dynamic_cast<TextBox*>(focus))
            consoleShown = !consoleShown;
    }
    if (!consoleShown)
        return false;
    if (!clickTicksStarted) {
        lastclicktick = consoleGuiTicks();
        clickTicksStarted = true;
    }
    EventHandler::ProcessPendingEvents();

    // Copies the modifier flags as they are at the moment of the call, so what changes them later
    // does not show in the event.
    auto make = [this](int32_t type) {
        Event e(type);
        e.controlDown = controlDown;
        e.shiftDown = shiftDown;
        e.altDown = altDown;
        return e;
    };
    auto mouse = [this, &make](int32_t type) {
        Event e = make(type);
        e.x = boxPos[0];
        e.y = boxPos[1];
        e.wheelDelta = 0;
        e.leftDown = leftDown;
        e.middleDown = middleDown;
        e.rightDown = rightDown;
        return e;
    };
    auto moveTo = [](int x, int y) {
        if (x >= -999) {
            boxPos[0] = static_cast<int>(static_cast<float>(x) * Display().macdpi);
            boxPos[1] = static_cast<int>(static_cast<float>(y) * Display().macdpi);
        }
    };

    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_RESIZED) {
            rootContainer->Resize(event.window.data1, event.window.data2);
            rootContainer->ProcessEvent(make(evSize));
        }
        return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const int32_t sym = event.key.keysym.sym;
        // Made before the switch updates the modifiers: pressing Shift itself reports shiftDown
        // false, and releasing it reports true.
        Event e = make(down ? evKeyDown : evKeyUp);
        e.x = boxPos[0];
        e.y = boxPos[1];
        e.keyCode = SDLEventTranslator::KeyCode(sym);
        switch (sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: shiftDown = down; break;
        case SDLK_LALT:
        case SDLK_RALT: altDown = down; break;
        // The command key is the toolkit's control modifier; the Ctrl keys set none.
        case SDLK_LGUI:
        case SDLK_RGUI: controlDown = down; break;
        default: break;
        }
        rootContainer->ProcessEvent(e);
        // SDL sends no text event for Return, so the character 13 is supplied here for components
        // that listen to text.
        if (down && e.keyCode == keyReturn) {
            Event t = make(evText);
            t.keyCode = 13;
            rootContainer->ProcessEvent(t);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        // The length is bounded by the array, so the read stays inside it even without a
        // terminating zero.
        const size_t n = strnlen(event.text.text, sizeof event.text.text);
        const wxString w(event.text.text, n);
        if (w.empty())
            break;
        Event e = make(evText);
        e.keyCode = static_cast<int32_t>(w[0]);
        // Typed characters reach the tree only when a list or text box has the focus; otherwise
        // they pick a side tab.
        Component* focus = rootContainer->GetRecursiveFocusComponent();
        if (dynamic_cast<ListBox*>(focus) || dynamic_cast<TextBox*>(focus)) {
            rootContainer->ProcessEvent(e);
        } else {
            // The cast through unsigned char keeps a char above 127 from turning negative. Case
            // matters: "l" (108) opens the Log, "L" (76) matches nothing.
            for (auto& shortcut : tabShortcuts)
                if (static_cast<int32_t>(static_cast<unsigned char>(shortcut.first)) == e.keyCode) {
                    if (shortcut.second)
                        shortcut.second->clickCallbacks();
                    break;
                }
        }
        break;
    }
    case SDL_MOUSEMOTION:
        // SDL reports window units and boxPos holds drawable pixels: 300 at a factor of 2 becomes
        // 600.
        boxPos[0] = static_cast<int>(static_cast<float>(event.motion.x) * Display().macdpi);
        boxPos[1] = static_cast<int>(static_cast<float>(event.motion.y) * Display().macdpi);
        rootContainer->ProcessEvent(mouse(evMotion));
        break;
    case SDL_MOUSEBUTTONDOWN: {
        moveTo(event.button.x, event.button.y);
        // Buttons other than left, middle and right keep this type and change no held flag.
        int32_t type = evOtherButton;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            leftDown = true;
            type = evLeftDown;
            break;
        case SDL_BUTTON_MIDDLE:
            middleDown = true;
            type = evMiddleDown;
            break;
        case SDL_BUTTON_RIGHT:
            rightDown = true;
            type = evRightDown;
            break;
        default: break;
        }
        rootContainer->ProcessEvent(mouse(type));
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        moveTo(event.button.x, event.button.y);
        int32_t type = evOtherButton;
        if (event.button.button == SDL_BUTTON_LEFT) {
            const uint32_t now = consoleGuiTicks();
            // A double click needs two releases at most 999 ticks and one pixel apart on each
            // axis: 5000 and then 5400 at the same spot qualifies. The unsigned subtraction stays
            // right when the tick counter wraps.
            if (now - lastclicktick <= 999 && std::abs(boxPos[0] - oldclickpos[0]) <= 1 &&
                std::abs(boxPos[1] - oldclickpos[1]) <= 1) {
                // This changes the caller's event, which no longer reads as a button release
                // afterwards.
                event.type = 0;
                leftDown = false;
                // Forgetting the time keeps a third quick release from pairing with the second: at
                // 5600 the difference is 5600, so it is a single click again.
                lastclicktick = 0;
                type = evLeftDClick;
            } else {
                oldclickpos[0] = boxPos[0];
                oldclickpos[1] = boxPos[1];
                lastclicktick = now;
                leftDown = false;
                type = evLeftUp;
            }
        } else if (event.button.button == SDL_BUTTON_MIDDLE) {
            middleDown = false;
            type = evMiddleUp;
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            rightDown = false;
            type = evRightUp;
        }
        rootContainer->ProcessEvent(mouse(type));
        break;
    }
    case SDL_MOUSEWHEEL: {
        Event e = mouse(event.wheel.y > 0 ? evWheelUp : evWheelDown);
        e.x = 0;
        e.y = 0;
        e.wheelDelta = event.wheel.y;
        rootContainer->ProcessEvent(e);
        break;
    }
    case SDL_DROPFILE: {
        if (!event.drop.file)
            break;
        const wxString path(event.drop.file);
        // The event only points at this buffer, so it must live until ProcessEvent has returned.
        const std::u32string text(path.begin(), path.end());
        Event e = make(evDropFile);
        e.text = text.c_str();
        rootContainer->ProcessEvent(&e);
        break;
    }
    default:
        if (event.type >= SDL_USEREVENT && event.type <= SDL_USEREVENT + 2) {
            // Handed back to SDL once the frame's drain is over (pushed now,
            // the drain would take it again at once); the game gets it once
            // the console is closed.
            keptEvents.push_back(event);
            return true;
        }
        // Not input of the console's (a quit request, controllers, ...):
        // the game gets it wherever the pointer is.
        return false;
    }

    // Whether the game also gets the input depends on where the pointer is after the tree has
    // handled it, not on whether a component reacted. This holds for keys as well: over empty
    // space or a label of the statistics bar, the game sees them too.
    Component* under =
        rootContainer->GetComponentUnderMouse(point(static_cast<float>(boxPos[0]), static_cast<float>(boxPos[1])));
    if (under && (dynamic_cast<EmptySpace*>(under) || dynamic_cast<SimpleBar*>(under->GetParent())))
        return false;
    return true;
}
