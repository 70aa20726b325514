// The graphical developer console: a statistics bar at the top of the screen
// and a movable "Console" dialog whose side tabs open inspection panels over
// the running game. Game control owns one for the program's lifetime, gives
// it every SDL event first and draws it last.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;
class BaseContainer;
class Label;
class SimpleBar;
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
};
