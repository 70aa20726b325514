// The working parts of the console's Lua and Savegames side tabs, apart from
// their widgets so that each can be driven on its own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/wxgeometry.h"
#include "player/devtools/scriptErrors.h"

class Button;
class Container;
class ListBox;
class ScriptEditor;
class StringVecDataProvider;
class TBrennacGame;
class TConsoleGUI;
class TGameControl;
class TMSavegame;

// ---- Lua Execute

// Runs the input's text as the chunk "console"; on success it joins the
// history (without one trailing line break) and the input empties.
bool RunConsoleLua(TConsoleGUI& console, ScriptEditor& input);
// A key release in the input: Return or keypad Enter run, Up and Down walk
// the history from the first or last line.
void ConsoleLuaKeyUp(TConsoleGUI& console, ScriptEditor& input, int keyCode,
                     const std::function<bool(TConsoleGUI&, ScriptEditor&)>& run);

// ---- Lua Handlers

// Main-loop, mouse, keyboard and engine-event handlers, tweens by name,
// object tweens and delayed calls by name, in this order.
std::vector<std::string> LuaHandlerRows(const TGameControl& game);

// ---- Lua Errors

constexpr size_t kErrorSourceMax = 4u << 20;
// The stack list's text of one level.
std::string ErrorStackRow(const ExceptionRecord::Call& call);
// The level shown first: -1 (none), 2 or 3 (past a C function at 2).
int ErrorStackChoice(const std::vector<std::string>& rows);
// The source text of a level; false when a "(" name finds no object (the
// view keeps its text).
bool ErrorSourceText(const std::string& source, std::string& out);

// ---- Savegames

// What the Savegames tab asks of game control (tests give their own).
struct TSavegameActions {
    std::function<bool(TMSavegame*)> load;
    std::function<bool(TMSavegame*)> save;
    std::function<void()> snapshot;       // capture the screen for a new savegame
    std::function<wxPoint()> resolution;  // the game's window resolution
    TBrennacGame* game = nullptr;
};
TSavegameActions GameSavegameActions();

// One sixth of the resolution, truncated.
wxSize SavegameSnapshotSize(const wxPoint& resolution);
// The number a save on "<new>" takes: one above the last slot (the highest
// savegame, else the highest bookmark, else 0), then the next one whose
// file does not exist yet.
int NewSavegameNumber(const std::vector<int>& bookmarks, const std::vector<int>& savegames,
                      const std::function<bool(int)>& savegameExists);

class TSavegamesPanel {
public:
    explicit TSavegamesPanel(TSavegameActions actions);
    ~TSavegamesPanel();
    // The panel's widgets; the returned container owns them and, through
    // their callbacks, this object.
    static Container* Build(std::shared_ptr<TSavegamesPanel> self);

    void Reload();
    void Selected(int row);
    void Load();
    void Save();
    void Delete();
    void DoubleClick();

    std::vector<std::unique_ptr<TMSavegame>> slots;
    StringVecDataProvider* rows = nullptr;
    ListBox* list = nullptr;
    Button *reloadButton = nullptr, *loadButton = nullptr, *saveButton = nullptr, *deleteButton = nullptr;

private:
    TMSavegame* selectedSlot() const;
    TSavegameActions m_actions;
};
