// The graphical developer console: a statistics bar at the top of the screen
// and a movable "Console" dialog whose side tabs open inspection panels over
// the running game. Game control owns one for the program's lifetime, gives
// it every SDL event first and draws it last.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;
class BaseContainer;
class Label;
class SimpleBar;
class SkinManager;
class TabButton;
class TPictureIO;
class wxFileConfig;

class TConsoleGUI {
public:
    TConsoleGUI();
    ~TConsoleGUI();
    TConsoleGUI(const TConsoleGUI&) = delete;
    TConsoleGUI& operator=(const TConsoleGUI&) = delete;

    // Once per drawn frame, after the scene, the texts and the text console.
    void Draw();
    // Every SDL event before the game sees it; true when the console took it.
    bool ProcessSDLEvent(SDL_Event& event);

    // The open panel's per-frame work, installed when its tab is activated.
    std::function<void()> panelUpdate;
    bool panelUpdateActive = false;
    std::vector<std::pair<char, TabButton*>> tabShortcuts;
    BaseContainer* rootContainer = nullptr;
    wxFileConfig* settings = nullptr;
    int guiSize[2] = {0, 0};
    TPictureIO* cursorPicture = nullptr;
    SimpleBar* menuBar = nullptr;
    bool consoleShown = false;
    // Keep the statistics bar while the console is hidden (Overview panel).
    bool alwaysShowStats = false;
    Label* frameTimeLabel = nullptr;
    Label* gpuMemoryLabel = nullptr;
    Label* cpuUsageLabel = nullptr;
    // The Lua Execute panel's input history.
    std::vector<std::string> luaHistory;
    int luaHistoryPosition = 0;

    // Held buttons and modifier keys, and the last left release that was not
    // a double click (ProcessSDLEvent).
    bool leftDown = false, rightDown = false, middleDown = false;
    bool controlDown = false, shiftDown = false, altDown = false;
    uint32_t lastclicktick = 0;
    bool clickTicksStarted = false;
    int oldclickpos[2] = {0, 0};
    // SDL user events handed back while the console is shown: pushed to SDL
    // again by the next Draw, after the frame's event drain.
    std::vector<SDL_Event> keptEvents;
    // The skin manager the tree was built with, when the console made it.
    SkinManager* ownSkin = nullptr;

private:
    void buildTree();
};
