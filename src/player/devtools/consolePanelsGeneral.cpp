// The console's Overview and Log side tabs, and the log following that the
// Log and Lua Execute tabs share.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/game.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "gui/sizer.h"
#include "player/components/physicsSystem.h"
#include "player/gameParts.h"
#include "player/devtools/console.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consoleGuiParts.h"
#include "player/devtools/consolePanels.h"

// Builds the console's first two tabs and feeds log text to a disabled editor view. A panel update
// counts lastCheck up until a look is due; FollowLogInto then takes the log lock, LogFollowStep
// reads the next piece from logPosition, and AppendLogView trims the view to its limit.
// logPosition is the offset of the first byte not yet read. It and lastCheck are shared with the
// Lua Execute tab, so a panel must reset both when it opens, or its empty view would start in the
// middle of the log.
int64_t logPosition = 0;
// Panel updates since the log was last looked at. Setting it to the panel's threshold makes the
// next update look at once.
int32_t lastCheck = 0;

// ---------------------------------------------------------------- log following

TLogSource OpenLogSource() {
    TLogSource source;
    source.size = [] {
        const wxString path = brnLogFilePath();
        struct stat st {};
        // -1 means the file could not be examined, which differs from 0 for an empty log:
        // LogFollowStep then leaves logPosition alone.
        if (path.empty() || stat(path.ToStdString().c_str(), &st) != 0)
            return int64_t(-1);
        return static_cast<int64_t>(st.st_size);
    };
    source.read = [](int64_t from, size_t n, std::string& out) {
        const wxString path = brnLogFilePath();
        if (path.empty())
            return false;
        FILE* f = fopen(path.ToStdString().c_str(), "rb");
        if (!f)
            return false;
        // The buffer is sized for the request, then cut to what fread delivered. A short read
        // still counts as success; a failed seek returns false with an empty buffer.
        out.resize(n);
        const bool ok = fseeko(f, static_cast<off_t>(from), SEEK_SET) == 0;
        const size_t got = ok ? fread(out.data(), 1, n, f) : 0;
        fclose(f);
        out.resize(got);
        return ok;
    };
    return source;
}

// Takes one bounded step through the log and moves logPosition past the bytes it read. With 1000
// bytes in the log and logPosition at 400, it asks for 600, or kLogReadMax if that is smaller. The
// caller must clear the view first when restart is set, and call again soon when more is set.
TLogStep LogFollowStep(const TLogSource& source) {
    TLogStep step;
    const int64_t size = source.size ? source.size() : -1;
    if (size < 0)
        return step;
    step.examined = true;
    if (size < logPosition) {
        // The log was emptied (CLEAR LOG): show it again from its start.
        step.restart = true;
        logPosition = 0;
    }
    bool skipped = false;
    if (size - logPosition > static_cast<int64_t>(kLogViewMax)) {
        // The view would not keep the older bytes anyway.
        logPosition = size - static_cast<int64_t>(kLogViewMax);
        skipped = true;
        step.restart = true;
    }
    // Nothing new to read, but restart may be set: a log cut from 800 bytes to 0 still has to
    // empty the view.
    if (logPosition >= size)
        return step;
    const size_t n = static_cast<size_t>(std::min<int64_t>(size - logPosition, static_cast<int64_t>(kLogReadMax)));
    std::string bytes;
    if (!source.read || !source.read(logPosition, n, bytes))
        return step;
    // Advances by the bytes really read, and before the partial line is cut off below, so that
    // those bytes are not read again.
    logPosition += static_cast<int64_t>(bytes.size());
    // An empty read never asks for another step, or the caller would retry at every update without
    // getting further.
    step.more = logPosition < size && !bytes.empty();
    if (skipped) {
        // Starts with the first whole line.
        const size_t nl = bytes.find('\n');
        bytes.erase(0, nl == std::string::npos ? bytes.size() : nl + 1);
    }
    step.text = std::move(bytes);
    return step;
}

void AppendLogView(std::string& view, const std::string& text) {
    view += text;
    if (view.size() <= kLogViewMax)
        return;
    // Cuts at a line start, so the view can end up shorter than the limit. With a limit of 100 and
    // 130 bytes, the search starts at 30; a newline at 37 removes 38 bytes and leaves 92. Without
    // any newline from there on, the whole view is emptied.
    size_t cut = view.size() - kLogViewMax;
    const size_t nl = view.find('\n', cut);
    cut = nl == std::string::npos ? view.size() : nl + 1;
    view.erase(0, cut);
}

// Examines the log once and shows what it found in the view.
bool FollowLogInto(ScriptEditor* view) {
    // Held across both the size query and the read, so code that takes the same lock cannot change
    // the log between them.
    wxCriticalSectionLocker lock(logSection());
    const TLogStep step = LogFollowStep(OpenLogSource());
    if (!step.examined || !view)
        return step.more;
    if (step.restart)
        view->text.clear();
    // A restart without text also has to be formatted, since the view's text was just cleared.
    if (!step.text.empty() || step.restart) {
        AppendLogView(view->text, step.text);
        view->FormatText();
        if (!view->lines.empty())
            view->CenterLine(static_cast<int>(view->lines.size()) - 1);
    }
    return step.more;
}

// ---------------------------------------------------------------- Overview

namespace {

// Gives an empty name when no game is loaded or the link is empty, so the label goes blank instead
// of keeping an old name.
std::string linkName(int field) {
    if (!GameParts())
        return std::string();
    const TBrnObjRef link = GameParts()->GetGameObject().GetLink(field);
    if (link.IsEmpty())
        return std::string();
    return std::string(link.GetName().mb_str());
}

}  // namespace

// The check boxes take their state once, when the panel opens, and write straight to the flags
// they stand for. The update at the end refreshes only the two labels, so a flag changed elsewhere
// shows when the panel is opened again.
void OpenOverviewPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs, Dialog* /*dialog*/) {
    auto* panel = new Container("");
    auto* sizer = new AlignSizer(1);
    panel->SetSizer(sizer);
    auto* scene = new Label(linkName(TTGame::GameCurrentScene));
    auto* character = new Label(linkName(TTGame::GameCurrentCharacter));
    sizer->Add(scene);
    sizer->Add(character);

    auto addBox = [sizer](const char* caption, bool value, std::function<void(bool)> change) {
        auto* box = new CheckBox(caption);
        box->SetValue(value);
        box->changeCallbacks += std::move(change);
        sizer->Add(box);
    };
    addBox("display waysystem", TConsole::bWaysystemDisplay, [](bool on) { TConsole::bWaysystemDisplay = on; });
    addBox("display interaction area", TConsole::bInteractionDisplay,
           [](bool on) { TConsole::bInteractionDisplay = on; });
    addBox("display action area", TConsole::bActionAreaDisplay, [](bool on) { TConsole::bActionAreaDisplay = on; });
    TConsoleGUI* owner = &console;
    addBox("always show stats", console.alwaysShowStats, [owner](bool on) { owner->alwaysShowStats = on; });
    addBox("show box2d debug", box2dDebug, [](bool on) { box2dDebug = on; });
    addBox("show aabbs", box2dDrawAabb, [](bool on) {
        box2dDrawAabb = on;
        UpdateBox2DDraw();
    });

    ActivateConsolePanel(console, area, tabs, 0, panel, [scene, character] {
        scene->SetLabel(linkName(TTGame::GameCurrentScene));
        character->SetLabel(linkName(TTGame::GameCurrentCharacter));
    });
}

// ---------------------------------------------------------------- Log

void OpenLogPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    auto* panel = new Container("");
    auto* row = new AlignSizer(0);
    panel->SetSizer(row);
    auto* column = new AlignSizer(1);
    row->Add(column);
    auto* view = new ScriptEditor;
    column->Add(new ScrollPane(view));
    view->autowrap = false;
    view->Enable(false);
    logPosition = 0;
    lastCheck = 30;
    ActivateConsolePanel(console, area, tabs, 1, panel, [view] {
        // Tests the count before the increment. After a reset to 0, the updates that see 0 to 29
        // return, and the one that sees 30 looks at the log: every 31st update.
        const int32_t old = lastCheck++;
        if (old < 30)
            return;
        lastCheck = 0;
        // What is left of a large log comes with the next update.
        if (FollowLogInto(view))
            lastCheck = 30;
    });
}
