// The console's Lua side tabs: running Lua text while following the log,
// the registered handler names, and the recorded script errors.
#include <sys/stat.h>

#include <memory>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/listbox.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "gui/sizer.h"
#include "langservice/lua/LuaLangInterface.h"
#include "player/control/gameControl.h"
#include "player/gameParts.h"
#include "player/control/gameControlLists.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consoleGuiParts.h"
#include "player/devtools/consolePanelHelpers.h"
#include "player/devtools/consolePanels.h"
#include "player/devtools/scriptErrors.h"
#include "script/brnLua.h"

// No field-name map: the console edits Lua text, not a data object's fields.
LangInterface* MakeConsoleLuaService(ScriptEditor* editor) {
    // Without game parts the service is created with a null game.
    return new LuaLangInterface(editor, nullptr, GameParts() ? GameParts()->GetGame() : nullptr);
}

// ---------------------------------------------------------------- Lua Execute

bool RunConsoleLua(TConsoleGUI& console, ScriptEditor& input) {
    // Text that loads goes into the history and the input is cleared. Text that does not load is
    // neither recorded nor removed, so it can be corrected in place.
    const std::string text = input.GetText();
    if (!LuaDoString(text, "console"))
        return false;  // the text did not load: it stays, its error in the log
    std::string entry = text;
    // Drops one trailing newline, so "print(1)\n" is recalled as "print(1)".
    if (!entry.empty() && entry.back() == '\n')
        entry.pop_back();
    console.luaHistory.push_back(entry);
    // One past the newest entry, so the next Up recalls the text that was just run.
    console.luaHistoryPosition = static_cast<int>(console.luaHistory.size());
    input.SetText(std::string());
    return true;
}

// Return runs the input; Up and Down step through the history. With three entries and the position
// at 3, Up shows entry 2, then 1 and 0, and stops there. Down goes back as far as entry 2, the
// newest, and does not return to an empty input. The runner is a parameter, and its result is not
// used here.
void ConsoleLuaKeyUp(TConsoleGUI& console, ScriptEditor& input, int keyCode,
                     const std::function<bool(TConsoleGUI&, ScriptEditor&)>& run) {
    const int count = static_cast<int>(console.luaHistory.size());
    if (keyCode == keyReturn || keyCode == keyPadEnter) {
        run(console, input);
    } else if (keyCode == keyUp) {
        // Up recalls only from the first line; on a lower line of a longer text it changes nothing
        // here.
        if (input.GetCurrentLine() == 0 && console.luaHistoryPosition > 0) {
            --console.luaHistoryPosition;
            // The position can be at or past the end, where there is no entry to show.
            if (console.luaHistoryPosition < count)
                input.SetText(console.luaHistory[static_cast<size_t>(console.luaHistoryPosition)]);
        }
    } else if (keyCode == keyDown) {
        const int last = static_cast<int>(input.lines.size()) - 1;
        // With no lines, last is -1, and the comparison still lets Down through.
        if (input.GetCurrentLine() >= last && console.luaHistoryPosition < count - 1) {
            ++console.luaHistoryPosition;
            if (console.luaHistoryPosition >= 0)
                input.SetText(console.luaHistory[static_cast<size_t>(console.luaHistoryPosition)]);
        }
    }
}

// Puts the input above a disabled view of the log. The view follows the log through the same
// globals as the Log tab, so both are reset here before the panel is activated.
void OpenLuaExecutePanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    auto* panel = new Container("");
    auto* sizer = new AlignSizer(1);
    panel->SetSizer(sizer);
    auto* input = new ScriptEditor;
    sizer->Add(new ScrollPane(input), -1, alignNormal);
    input->langInterface = MakeConsoleLuaService(input);
    TConsoleGUI* owner = &console;
    input->AddHandler(evKeyUp, [owner, input](Event* e) {
        ConsoleLuaKeyUp(*owner, *input, e->keyCode, RunConsoleLua);
        return false;
    });
    auto* view = new ScriptEditor;
    sizer->Add(new ScrollPane(view), -1, alignNormal);
    view->autowrap = false;
    view->Enable(false);
    logPosition = 0;
    lastCheck = 30;
    ActivateConsolePanel(console, area, tabs, 11, panel, [view] {
        // While logPosition is below 100000, the update that sees 30 looks at the log, so every
        // 31st. From there on it takes a count of 300, so every 301st.
        const int32_t n = lastCheck++;
        // A large log is looked at less often.
        if (!(n > 299 || (n >= 30 && logPosition < 100000)))
            return;
        lastCheck = 0;
        // 300 passes the test above for a log of any size; 30 would not be enough once logPosition
        // has reached 100000.
        if (FollowLogInto(view))
            lastCheck = 300;
    });
    input->WantsFocus();
}

// ---------------------------------------------------------------- Lua Handlers

std::vector<std::string> LuaHandlerRows(const TGameControl& game) {
    // The rows come in a fixed order: main loop, mouse, keyboard and engine handlers, then name
    // tweens, object tweens and delayed code. Names are neither sorted nor merged, so a name
    // registered twice gets two rows.
    std::vector<std::string> rows;
    for (const std::string& name : game.mainLoopHandlers)
        rows.push_back(name);
    for (const TMouseEventHandler& h : game.mouseEventHandlers)
        rows.push_back(h.name.ToStdString());
    for (const TKeyboardEventHandler& h : game.keyboardEventHandlers)
        rows.push_back(h.name.ToStdString());
    for (const std::string& name : game.engineEventHandlers)
        rows.push_back(name);
    // Entries marked dead can still be in these lists, so each of the three loops passes over
    // them.
    const TGameControl::Lists& lists = game.GetLists();
    for (const TLuaNameTween& t : lists.luaNameTweens.items)
        if (!t.dead)
            rows.push_back(t.name);
    // A live tween without an object still gets a row, with empty text.
    for (const TObjTweenEntry& t : lists.objectTweens.items)
        if (!t.dead)
            rows.push_back(t.tween.object.IsEmpty() ? std::string() : std::string(t.tween.object.GetName().mb_str()));
    // Delayed code is listed by its chunk text.
    for (const TLuaCodeDelay& d : lists.luaCodeDelays.items)
        if (!d.dead)
            rows.push_back(d.chunk);
    return rows;
}

void OpenLuaHandlersPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    auto* panel = new Container("");
    auto* sizer = new AlignSizer(1);
    panel->SetSizer(sizer);
    auto* rows = new StringVecDataProvider;
    rows->canRename = false;
    sizer->Add(new ScrollPane(new ListBox(rows)), -1, alignNormal);
    // The list is rebuilt at each update, so handlers that come and go show without opening the
    // tab again. Without a game control it is emptied.
    ActivateConsolePanel(console, area, tabs, 12, panel, [rows] {
        if (g_pGameControl)
            rows->SetData(LuaHandlerRows(*g_pGameControl));
        else
            rows->SetData({});
    });
}

// ---------------------------------------------------------------- Lua Errors

namespace {

// The name of the object whose Lua text ran under an id text chunk name:
// an action part's is its action's.
bool idChunkRow(const std::string& source, std::string& row) {
    // On false, row is left untouched and ErrorStackRow shows the raw source instead.
    TBrnObjRef object;
    std::string stored;
    if (source.empty() || source[0] != '(' || !FindChunkSource(source, object, stored))
        return false;
    const TBrnObjRef named = object.GetId().table == eActionParts ? object.GetParent() : object;
    row = named.GetName().mb_str();
    return true;
}

}  // namespace

std::string ErrorStackRow(const ExceptionRecord::Call& call) {
    std::string row;
    const std::string& s = call.source;
    const char first = s.empty() ? '\0' : s[0];
    if (first == '#' || first == '@') {
        row = s.substr(1);
    } else if (first == '(') {
        if (!idChunkRow(s, row))
            row = s;
    } else if (first == '=') {
        // Whatever follows the '=', the row says "[C]".
        row = "[C]";
    } else {
        row = s;
    }
    if (!call.name.empty()) {
        row += ':';
        row += call.name;
    }
    // A negative line means that none is known; Lua reports -1 for C functions.
    if (call.line >= 0) {
        row += ':';
        row += std::to_string(call.line);
    }
    return row;
}

// Picks the level to show first: the third row, or the fourth if the third starts with '[', as the
// rows for C functions do. With {"a", "b", "[C]:error", "x.lua:5"} it returns 3; without the last
// row it returns 2. Fewer than three rows give -1, and no level is picked.
int ErrorStackChoice(const std::vector<std::string>& rows) {
    if (rows.size() < 3)
        return -1;
    if (!rows[2].empty() && rows[2][0] == '[' && rows.size() >= 4)
        return 3;
    return 2;
}

// Finds the text to show for a chunk's source name. True means that out is the text to display,
// and it may be empty, as for C functions and files that cannot be shown. False means that the
// name should have led to a game object's text but did not. The order of the tests matters: the
// prefixes '=' and '@' are settled before the game's data is searched, and the name itself is used
// as text only when all else has failed.
bool ErrorSourceText(const std::string& source, std::string& out) {
    const char first = source.empty() ? '\0' : source[0];
    if (first == '=') {
        out.clear();
        return true;
    }
    if (first == '@') {
        out.clear();
        // Only a regular file of sensible size: "@/dev/zero" would never end.
        const std::string path = source.substr(1);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            BRN_LOG(wxLOG_Info, L"Lua Errors: %s is not a readable file", path);
            return true;
        }
        // Checked before reading, so an oversized file is never loaded. A file of exactly
        // kErrorSourceMax bytes is still shown.
        if (st.st_size > static_cast<off_t>(kErrorSourceMax)) {
            BRN_LOG(wxLOG_Info, L"Lua Errors: %s is larger than 4 MiB; not shown", path);
            return true;
        }
        out = file_get_contents(path.c_str());
        // The file may have grown between stat and the read, so the limit is tested again on what
        // was read.
        if (out.size() > kErrorSourceMax)
            out.clear();
        return true;
    }
    TBrnObjRef object;
    std::string stored;
    if (FindChunkSource(source, object, stored)) {
        out = LuaSourceFromStored(stored);
        return true;
    }
    // A name of the game's own form, or an id text, that finds nothing
    // shows no text.
    if (first == '(' || IsGameChunkName(source))
        return false;
    // Lua names a chunk loaded from a plain string after its own text, so a source that is left
    // over here is taken as the script itself.
    out = source;
    return true;
}

// Selections run from left to right. Picking an error fills the stack list and picks a level;
// picking a level fills the message, the source text and the variables. The handlers look records
// up in Exceptions by row number at the time of the call and keep no references to them, because
// records can be dropped while the panel is open.
void OpenLuaErrorsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    auto* panel = new Container("");
    auto* row = new AlignSizer(0);
    panel->SetSizer(row);

    auto* errors = new ExceptionsProvider;
    auto* errorList = new ListBox(errors);
    auto* errorPane = new ScrollPane(errorList);
    errorPane->SetMaxSize(guisize(200, 10000));
    row->Add(errorPane, -1, alignNormal);

    // A sizer takes components once it belongs to the container.
    auto* middle = new AlignSizer(1);
    row->Add(middle, -1, alignNormal);
    auto* message = new Label("");
    middle->Add(message, -1, alignNormal);
    auto* source = new ScriptEditor;
    source->langInterface = MakeConsoleLuaService(source);
    source->Enable(false);
    middle->Add(new ScrollPane(source), -1, alignNormal);

    auto* right = new AlignSizer(1);
    row->Add(right, -1, alignNormal);
    auto* stack = new StringVecDataProvider;
    auto* stackPane = new ScrollPane(new ListBox(stack));
    stackPane->SetMaxSize(guisize(200, 10000));
    right->Add(stackPane, -1, alignNormal);
    auto* variables = new StringVecDataProvider;
    auto* variablePane = new ScrollPane(new ListBox(variables));
    variablePane->SetMaxSize(guisize(200, 10000));
    right->Add(variablePane, -1, alignNormal);

    // Only the level is passed in; the error comes from errorList's selection. That selection must
    // therefore be set before this callback runs, or the level is looked up in another record.
    stack->selectionCallbacks += [message, source, errorList, variables](int level) {
        const int r = errorList->GetSelection();
        if (r < 0 || static_cast<size_t>(r) >= Exceptions.size())
            return;
        const ExceptionRecord& record = Exceptions[static_cast<size_t>(r)];
        if (level < 0 || static_cast<size_t>(level) >= record.calls.size())
            return;
        const ExceptionRecord::Call& call = record.calls[static_cast<size_t>(level)];
        message->SetLabel(record.message);
        std::string text;
        if (ErrorSourceText(call.source, text)) {
            source->SetText(text);
            source->MarkReset();
            if (!call.source.empty() && call.source[0] != '=') {
                source->MarkLine(call.line - 1, 0x220000);
                if (call.line >= 1)
                    source->GetLineOnScreen(source->ToRenderLine(call.line - 1));
            }
        }
        // Upvalues come first, then locals. The list is a copy, so the record stays as it was.
        std::vector<std::string> values = call.upvalues;
        values.insert(values.end(), call.locals.begin(), call.locals.end());
        variables->SetData(values);
    };
    StringVecDataProvider* stackRows = stack;
    errors->selectionHandlers.push_back([stackRows](int r) {
        if (r < 0 || static_cast<size_t>(r) >= Exceptions.size())
            return;
        std::vector<std::string> rows;
        // One row for each call, in the same order, so a row number in the stack list is also the
        // index into calls.
        for (const ExceptionRecord::Call& call : Exceptions[static_cast<size_t>(r)].calls)
            rows.push_back(ErrorStackRow(call));
        stackRows->SetData(rows);
        const int choice = ErrorStackChoice(rows);
        if (choice < 0)
            return;
        // The selection is set in the list and the callbacks are called separately, as they fill
        // the source and the variables. The list part is left out while the provider has no owner.
        if (stackRows->owner)
            stackRows->owner->SetSelection(choice);
        stackRows->selectionCallbacks(choice);
    });

    // At 1001 records every new error drops the oldest and the rows move up:
    // their cached drawings are stale and the pick follows its record (or
    // goes with it), so the stack beside it still belongs to the picked row.
    auto seen = std::make_shared<uint64_t>(ExceptionsDropped);
    // The count is held by pointer because a lambda that is not mutable cannot change its captured
    // values, and copies of it then share one count.
    ActivateConsolePanel(console, area, tabs, 13, panel, [errorList, seen] {
        if (ExceptionsDropped == *seen)
            return;
        const uint64_t gone = ExceptionsDropped - *seen;
        *seen = ExceptionsDropped;
        errorList->ClearBuffer(-1);
        // With two records gone since the last update, a pick at row 5 moves to 3, while a pick at
        // row 1 was dropped itself and is cleared.
        const int r = errorList->GetSelection();
        if (r >= 0 && static_cast<uint64_t>(r) >= gone)
            errorList->SetSelection(static_cast<int>(static_cast<uint64_t>(r) - gone));
        else if (r >= 0)
            errorList->SelectionClear();
    });
    // Opens on the oldest record. The selection has to be set before the handlers run, because the
    // stack callback they lead to reads it.
    if (!Exceptions.empty()) {
        errorList->SetSelection(0);
        for (const auto& handler : errors->selectionHandlers)
            handler(0);
    }
}
