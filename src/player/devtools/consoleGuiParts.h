// What the graphical console's frame and its panels share beyond the console
// object: the statistics bar, the resource folders, the settings read from
// "brneditor.ini", the SDL event translation state and the log follower of
// the Log and Lua Execute panels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/wxstring.h"
#include "gui/component.h"
#include "gui/skinmanager.h"

class ScriptEditor;
class wxFileConfig;

// The statistics bar: fills its own style, then draws its labels.
class SimpleBar : public Container, public CssSkinnedObject {
public:
    SimpleBar();
    void Render() override;
};

// The player's folder (there is no bundle on this platform) with a trailing
// "/", normalized; set by the console's constructor.
void SetAbsoluteResourcePath(const wxString& dir);
std::string GetResourcePath(const std::string& relative);
// The folder of the GUI images: <resources>/skins/<skinId>/png/.
std::string GetImagesPath();
void SetEditorWorkingDir(const std::string& dir);
std::string GetEditorWorkingDir();
extern int skinId;

// The script editors' settings. The file is shared with the editor and read
// as untrusted text: names must be plain file names and the size sensible.
struct TConsoleGuiSettings {
    std::string font = "consolas.ttf";
    int fontSize = 15;
    std::string colors;
};
constexpr int kConsoleFontSizeMin = 6;
constexpr int kConsoleFontSizeMax = 72;
TConsoleGuiSettings ReadConsoleGuiSettings(const wxFileConfig* settings);
// A file name without a folder part, "." or ".."; what may be looked up in a
// fixed folder.
bool IsPlainFileName(const std::string& name);
// The font file for the script editors: <folder>/<name> when it exists, else
// the system's monospaced DejaVu face; "" when neither is there.
std::string ConsoleFontFile(const std::string& folder, const std::string& name);

// The mouse position in drawable pixels, kept by ProcessSDLEvent.
extern int boxPos[2];
// The tick source of the double-click timing (SDL_GetTicks; tests replace it).
extern uint32_t (*consoleGuiTicks)();

// ---- log following (Log and Lua Execute panels)

// Where the shown log text ends and how many updates passed since the file
// was last examined. 64-bit: a log may grow past 2 GiB.
extern int64_t logPosition;
extern int32_t lastCheck;

// One read of the log: `size` is the file's current length, `read` copies
// bytes [from, from + n) (false when it cannot).
struct TLogSource {
    std::function<int64_t()> size;
    std::function<bool(int64_t from, size_t n, std::string& out)> read;
};
// The open log file, read under the log's lock; nothing without one.
TLogSource OpenLogSource();

constexpr size_t kLogReadMax = 1u << 20;  // one update reads at most this
constexpr size_t kLogViewMax = 4u << 20;  // the view keeps the last bytes
// What one examination found: text to append, or a restart (the file became
// shorter than what is shown: CLEAR LOG), after which the view starts empty.
struct TLogStep {
    bool examined = false;
    bool restart = false;
    bool more = false;  // bytes are left for the next update
    std::string text;
};
// Advances logPosition over the source; the caller appends the text.
TLogStep LogFollowStep(const TLogSource& source);
// Appends text to a view text that keeps at most kLogViewMax bytes, cut at a
// line start (the oldest lines go).
void AppendLogView(std::string& view, const std::string& text);
// Examines the log (under the log's lock) and appends what is new to the
// view, scrolled to its last line; true when more is waiting.
bool FollowLogInto(ScriptEditor* view);

// The language service of the console's Lua editors: the Lua service over
// the running game's database; the editor owns it.
class LangInterface;
LangInterface* MakeConsoleLuaService(ScriptEditor* editor);
