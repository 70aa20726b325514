/*
 * Runs the text console: a command line with completion, history and paged output, plus views of
 * textures and animations. HandleKeyEvent edits commandLine and the caret, then brings the
 * completion list up to date through reparse, FilterOptions or insertCompletion; Return hands the
 * line to executeLine. Draw paints that state through a replaceable canvas whose graphics and font
 * calls do nothing or give zero while those are absent. Input and drawing share
 * visibleOptionCount: nonzero means the popup is open and changes what Tab, Return and Escape do.
 * InstallDeveloperConsole hooks one process-wide console into the runtime services, the remote
 * target and the script numbers.
 */
#include "player/devtools/console.h"

#include <algorithm>
#include <memory>

#include "data/brnobjref.h"
#include "data/schema/game.h"
#include "files/composedfileManager.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "player/animation/animationGame.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/debuggerLua.h"
#include "script/playercommands.h"
#include "player/devtools/diagnostics.h"

// ---------------------------------------------------------------- canvas

namespace {

TConsoleCanvas defaultCanvas;
TConsoleCanvas* installedCanvas = &defaultCanvas;

// Looked up on every call, because the font manager exists only while the game parts do.
TFontManager* consoleFonts() { return GameParts() ? GameParts()->GetFontManager() : nullptr; }

TMatrix3 identityMatrix() {
    TMatrix3 m;
    m.Identity();
    return m;
}

}  // namespace

TConsoleCanvas& ConsoleCanvas() { return *installedCanvas; }
// Null puts the default canvas back. The pointer is kept without taking ownership, so a canvas
// must outlive the time it is installed.
void SetConsoleCanvas(TConsoleCanvas* canvas) { installedCanvas = canvas ? canvas : &defaultCanvas; }

int TConsoleCanvas::SurfaceWidth() { return graphics ? graphics->GetSurfaceWidth() : 0; }
int TConsoleCanvas::SurfaceHeight() { return graphics ? graphics->GetSurfaceHeight() : 0; }
void TConsoleCanvas::Box(const wxRect& r, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawBox(r, colour, alpha);
}
void TConsoleCanvas::Frame(const wxRect& r, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawFrame(r, colour, alpha);
}
void TConsoleCanvas::Line(const wxPoint& a, const wxPoint& b, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawLine(a, b, colour, alpha);
}
void TConsoleCanvas::Triangle(const wxPoint& a, const wxPoint& b, const wxPoint& c, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawTriangle(a, b, c, colour, alpha);
}
void TConsoleCanvas::Polygon(const std::vector<wxPoint>& points, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawPolygon(points, colour, alpha);
}
void TConsoleCanvas::SetOffset(float x, float y) {
    if (graphics)
        graphics->SetOffset(x, y);
}
void TConsoleCanvas::BeginBatch() {
    if (graphics)
        graphics->BeginBatch();
}
void TConsoleCanvas::FinishBatch() {
    if (graphics)
        graphics->FinishBatch();
}
void TConsoleCanvas::SelectFont(int& index) {
    if (TFontManager* f = consoleFonts())
        f->SetCurrentFont(index);
}
int TConsoleCanvas::FontCount() { return consoleFonts() ? consoleFonts()->GetFontCount() : 0; }
// Zero without fonts. Draw and SetMaxOptionsVisible both test for that before they divide by the
// line height.
int TConsoleCanvas::LineHeight() { return consoleFonts() ? consoleFonts()->GetLineHeight() : 0; }
int TConsoleCanvas::TextWidth(const wxString& text) {
    wxPoint size(0, 0);
    if (TFontManager* f = consoleFonts())
        f->GetTextDimension(text, size);
    return size.x;
}
void TConsoleCanvas::Print(const wxString& text, const wxPoint& pos, float alpha) {
    if (TFontManager* f = consoleFonts())
        f->PrintText(identityMatrix(), text, eAlignLeft, pos, alpha, false);
}
void TConsoleCanvas::SplitTexts(std::vector<wxString>& lines, int width) {
    if (TFontManager* f = consoleFonts())
        f->SplitTexts(lines, width);
}
int TConsoleCanvas::TextureCount() { return graphics ? static_cast<int>(graphics->GetTextureCount()) : 0; }
// False without graphics, which drawTexture then reports as an empty texture.
bool TConsoleCanvas::DrawTexture(int index, const wxPoint& pos, unsigned colour, float alpha, wxString& info,
                                 float scale, const wxPoint& cursor) {
    return graphics && graphics->DrawTexture(index, pos, colour, alpha, info, scale, cursor);
}
int TConsoleCanvas::AnimationCount() { return TGAnimation::GetAnimationCount(); }
void TConsoleCanvas::DrawAnimation(int index, const wxPoint& pos, unsigned colour, float alpha,
                                   std::vector<wxString>& lines) {
    TGAnimation::DrawAnimation(index, pos, colour, alpha, lines, true);
}

// ---------------------------------------------------------------- console

namespace {

// SDL key codes and modifier masks the console reads.
constexpr int kKeyBackspace = 8, kKeyTab = 9, kKeyReturn = 13, kKeyEscape = 27, kKeyDelete = 127;
// SDL forms the codes of keys without a character from the scancode with bit 30 set: Right is
// scancode 0x4F, so 0x4000004F.
constexpr int kKeyRight = 0x4000004F, kKeyLeft = 0x40000050, kKeyDown = 0x40000051, kKeyUp = 0x40000052;
constexpr int kKeyHome = 0x4000004A, kKeyPageUp = 0x4000004B, kKeyEnd = 0x4000004D, kKeyPageDown = 0x4000004E;
constexpr int kKeypad2 = 0x4000005A, kKeypad4 = 0x4000005C, kKeypad6 = 0x4000005E, kKeypad7 = 0x4000005F,
              kKeypad8 = 0x40000060, kKeypad9 = 0x40000061;
// Ctrl covers the left and right keys (0x40 and 0x80). Alt is the left one alone, so the right Alt
// key, used to type characters on many layouts, doesn't step through the history.
constexpr unsigned kModCtrl = 0x00C0, kModLeftAlt = 0x0100;
constexpr size_t kMaxHistory = 25;
// The texture view's zoom stays where the view still shows something.
constexpr float kMinTextureScale = 0.1f, kMaxTextureScale = 10.0f;
constexpr int kCaretBlinkMs = 400;

}  // namespace

TConsole::TConsole() : historyPosition(history.end()) { Clear(); }

TConsole::~TConsole() = default;

// Margins follow the game's resolution: a width of 1024 gives 30, 800 gives 20, and smaller ones
// keep the values they had. They must be set before SetMaxOptionsVisible, which subtracts marginY.
void TConsole::Init() {
    const wxPoint resolution =
        GameParts() ? GameParts()->GetGameObject().GetPoint(TTGame::GameWindowResolution) : wxPoint(0, 0);
    if (resolution.x > 1023)
        marginX = marginY = 30;
    else if (resolution.x > 799)
        marginX = marginY = 20;
    SetMaxOptionsVisible();
}

void TConsole::SetMaxOptionsVisible() {
    TConsoleCanvas& c = ConsoleCanvas();
    c.SelectFont(consoleFontIndex);
    const int h = c.LineHeight();
    const int H = GameParts() ? GameParts()->GetGameObject().GetPoint(TTGame::GameWindowResolution).y : 0;
    if (h <= 0) {
        maximumVisibleOptions = 1;
        return;
    }
    // Three lines are held back, which leaves room for the prompt and the "..." row. With a height
    // of 768, lines of 16 and a margin of 30 this is (768 - 48 - 30) / 16 = 43 rows. A height of 0
    // gives a negative number, which is why the users of this value compare it signed or raise it
    // to 1.
    maximumVisibleOptions = (H - 3 * h - marginY) / h;
    if (maximumVisibleOptions == 0)
        maximumVisibleOptions = 1;
}

// Resets the line being typed and what was parsed from it. The history, the output lines and the
// option list stay, so callers either refill the list afterwards or come here with it already
// empty or hidden.
void TConsole::Clear() {
    commandLine.clear();
    extraArguments = false;
    caretPosition = horizontalScroll = 0;
    caretBlinkTimer.SetTime();
    caretVisible = true;
    commandKind = argumentKind = switchValue = traceKind = 0;
    objectName1.clear();
    objectName2.clear();
    objectName3.clear();
    valueText.clear();
    logPage = 0;
    lastWordIndex = 0;
    sceneArgumentSlot = -1;
    stateStack.assign(1, STATE_COMMAND);
    selectedRow = 0;
    optionAnchorX = 0;
    anchorDirty = true;
}

// Opening starts with an empty line, no old output and the list of commands. Closing leaves the
// state alone, since the next opening resets it.
void TConsole::SetActive(bool on) {
    active = on;
    if (!on)
        return;
    Clear();
    outputLines.clear();
    FillOptions(STATE_COMMAND);
}

void TConsole::SetDiagActive(bool on) { diagnosticsShown = on; }

// Zeroing the count is what closes the popup: the key handler and Draw test it, not the list.
void TConsole::hideOptions() {
    optionList.clear();
    visibleOptionCount = 0;
}

// Rebuilds the completion from the whole line. The parse fills the state stack, one state per
// word, and the index of the word at the caret picks the state whose options are offered. An index
// outside the stack closes the popup.
void TConsole::reparse() {
    ParseCommand();
    FillStateStack();
    int wordIndex = 0, wordStart = 0, wordEnd = 0;
    wxString word;
    bool inWord = false;
    GetCurrentStateInfo(wordIndex, wordStart, wordEnd, word, inWord);
    // Remembered so that HandleKeyEvent can tell when an edit has moved on to another word.
    lastWordIndex = wordIndex;
    if (wordIndex >= 0 && static_cast<size_t>(wordIndex) < stateStack.size())
        FillOptions(stateStack[static_cast<size_t>(wordIndex)]);
    else
        hideOptions();
}

// Replaces the word at the caret with the selected option and keeps the text on both sides. In the
// line ab cd, with the word at 3 to 5 and the option x y, quotes make the candidate 5 characters
// long, so the caret lands at 3 + 5 = 8.
void TConsole::insertCompletion() {
    const uint64_t at = firstVisibleOption + selectedRow;
    if (at >= optionList.size()) {
        hideOptions();
        return;
    }
    int wordIndex = 0, wordStart = 0, wordEnd = 0;
    wxString word;
    bool inWord = false;
    GetCurrentStateInfo(wordIndex, wordStart, wordEnd, word, inWord);
    wxString candidate = optionList[at];
    // An option with a space needs quotes, or the next parse would see it as several words.
    if (candidate.find(L' ') != wxString::npos)
        candidate = L"\"" + candidate + L"\"";
    const int length = static_cast<int>(commandLine.size());
    wordStart = std::min(std::max(wordStart, 0), length);
    wxString line = commandLine.Left(wordStart) + candidate;
    if (wordEnd < length)
        line += commandLine.Mid(wordEnd);
    commandLine = line;
    caretPosition = wordStart + static_cast<int>(candidate.size());
    hideOptions();
}

// Walks the history as a ring. Back from the oldest line wraps to the newest, and forward past the
// newest wraps to the oldest. The end position is never read, since both branches move off it
// first.
void TConsole::historyStep(bool back) {
    if (history.empty())
        return;
    if (back) {
        if (historyPosition == history.begin())
            historyPosition = history.end();
        --historyPosition;
    } else {
        if (historyPosition != history.end())
            ++historyPosition;
        if (historyPosition == history.end())
            historyPosition = history.begin();
    }
    commandLine = *historyPosition;
    caretPosition = static_cast<int>(commandLine.size());
    hideOptions();
}

// The line is parsed again here, because edits may only have filtered the options since the last
// parse.
void TConsole::executeLine() {
    ParseCommand();
    ExecuteCommand();
    history.push_back(commandLine);
    if (history.size() > kMaxHistory)
        history.pop_front();
    // The front may just have been removed, so the position can't be kept. Standing at the oldest
    // line makes the next step back wrap to the line just run.
    historyPosition = history.begin();
    // The command list opens below the prompt, where the command's own
    // lines stand: a command that wrote any (or ran a script, which prints
    // to the log) leaves it closed until the next key.
    const bool printed = commandKind == eCmdPrint || commandKind == eCmdHelp || commandKind == eCmdExec ||
                         (commandKind == eCmdShow && argumentKind == eArgTextures) || !outputLines.empty();
    // Has to come after the test above, because it resets commandKind and argumentKind. It doesn't
    // touch outputLines, so the command's output stays on screen.
    Clear();
    if (!printed)
        FillOptions(STATE_COMMAND);
}

// Returns true when the console has used the key, so the game shouldn't see it. Message kinds 4 to
// 6 are never taken, and kinds other than 1 and 3 are swallowed while the console is open. For a
// key, the texture view is adjusted first, then the line is edited, then the completion is
// updated.
bool TConsole::HandleKeyEvent(int message, wxString text, int key, unsigned short modifiers) {
    if (message == 4 || message == 5 || message == 6)
        return false;
    if (message != 1 && message != 3)
        return active;
    // Works while the console is closed too, but not in a compiled game. In an open console the
    // same key goes on to move the caret.
    if (key == kKeyHome && !TComposedFileManager::IsGameCompiled())
        diagnosticsShown = !diagnosticsShown;
    if (!active)
        return false;

    const bool ctrl = (modifiers & kModCtrl) != 0;
    const bool alt = (modifiers & kModLeftAlt) != 0;
    // Read before the key is handled, so Tab and Return act on the popup as the player saw it.
    const bool offered = visibleOptionCount != 0;
    const int length = static_cast<int>(commandLine.size());
    bool edit = false, emptied = false, typedSpace = false;
    bool completing = false;

    // Keypad keys pan and zoom the texture view.
    float scale = textureScale;
    switch (key) {
    case kKeypad2: textureOffsetY -= 30; break;
    case kKeypad8: textureOffsetY += 30; break;
    case kKeypad4: textureOffsetX += 30; break;
    case kKeypad6: textureOffsetX -= 30; break;
    case kKeypad7: scale += 0.1f; break;
    case kKeypad9: scale += -0.1f; break;
    default: break;
    }
    // The small tolerance is needed because steps of 0.1f don't add up exactly, and the last step
    // could otherwise miss the limit. A step beyond the limits leaves zoom and offsets unchanged.
    if (scale != textureScale && scale >= kMinTextureScale - 1e-4f && scale <= kMaxTextureScale + 1e-4f) {
        // Offsets shrink as the zoom grows, by old scale over new: going from 1.0 to 1.1 turns an
        // offset of 30 into 27, cut to a whole number.
        const float s = textureScale, t = scale;
        textureOffsetX = static_cast<int32_t>(static_cast<float>(textureOffsetX) / t * s);
        textureOffsetY = static_cast<int32_t>(static_cast<float>(textureOffsetY) * s / t);
        textureScale = t;
    }

    // After a deletion the remaining word filters the options; a line that became empty is parsed
    // afresh, so the full list of commands returns. Both make the popup move to the new caret
    // position.
    auto afterRemoval = [&] {
        if (!commandLine.empty())
            edit = true;
        else
            emptied = true;
        anchorDirty = true;
    };
    switch (key) {
    case kKeyBackspace:
        if (caretPosition > 0) {
            commandLine.erase(static_cast<size_t>(caretPosition - 1), 1);
            --caretPosition;
            afterRemoval();
        }
        break;
    case kKeyDelete:
        if (caretPosition < length) {
            commandLine.erase(static_cast<size_t>(caretPosition), 1);
            afterRemoval();
        }
        break;
    case kKeyLeft:
        if (caretPosition > 0) {
            --caretPosition;
            hideOptions();
        }
        break;
    case kKeyRight:
        if (caretPosition < length) {
            ++caretPosition;
            hideOptions();
        }
        break;
    case kKeyHome:
        if (!ctrl)
            caretPosition = 0;
        else if (overlayView == eViewOutput)
            logPage = 0;
        else
            inspectedItem = 0;
        break;
    case kKeyEnd:
        if (!ctrl)
            caretPosition = length;
        else if (overlayView == eViewAnimation)
            inspectedItem = ConsoleCanvas().AnimationCount() - 1;
        else if (overlayView == eViewTexture)
            inspectedItem = ConsoleCanvas().TextureCount() - 1;
        else
            logPage = 65535;
        // Simply a page far past the end; drawOutput pulls it back to the last one. PageDown
        // relies on the same correction when it counts on past the end.
        break;
    case kKeyPageUp:
        if (overlayView == eViewOutput) {
            if (logPage != 0)
                --logPage;
        } else if (inspectedItem != 0) {
            --inspectedItem;
        }
        break;
    case kKeyPageDown:
        if (overlayView == eViewAnimation) {
            if (inspectedItem < ConsoleCanvas().AnimationCount() - 1)
                ++inspectedItem;
        } else if (overlayView == eViewTexture) {
            if (inspectedItem < ConsoleCanvas().TextureCount() - 1)
                ++inspectedItem;
        } else {
            ++logPage;
        }
        break;
    case kKeyUp:
        if (alt)
            historyStep(true);
        else if (selectedRow != 0)
            --selectedRow;
        break;
    case kKeyDown:
        // Stops at the last visible option and at the last row that fits. The comparison is signed
        // because the row limit can be negative.
        if (alt)
            historyStep(false);
        else if (selectedRow + 1 < visibleOptionCount && static_cast<int64_t>(selectedRow) + 1 < maximumVisibleOptions)
            ++selectedRow;
        break;
    case kKeyTab:
        // With the popup open, Tab and Return take the selected option; Return runs the line only
        // once the popup is closed. Tab without a popup closes the console, and Escape likewise
        // first hides the popup and then clears the line.
        if (offered)
            completing = true;
        else
            active = false;
        break;
    case kKeyReturn:
        if (offered)
            completing = true;
        else {
            executeLine();
            return true;
        }
        break;
    case kKeyEscape:
        if (offered)
            hideOptions();
        else
            Clear();
        break;
    default:
        if (!text.empty()) {
            commandLine = commandLine.Left(caretPosition) + text + commandLine.Mid(caretPosition);
            ++caretPosition;
            edit = true;
            typedSpace = text == L" ";
        }
        break;
    }

    // The completion follows the key.
    int wordIndex = 0, wordStart = 0, wordEnd = 0;
    // From here the caret and line are already changed, so the word found is the one after the
    // edit.
    wxString word;
    bool inWord = false;
    GetCurrentStateInfo(wordIndex, wordStart, wordEnd, word, inWord);
    // A space outside a word ends that word, so the options for the next one are needed. Inside a
    // word, such as a quoted name, the space counts as text and goes on to filter the list.
    if (typedSpace && !inWord) {
        anchorDirty = true;
        reparse();
    } else {
        // The old options belonged to another word. They are dropped before FilterOptions runs,
        // and the list starts again from its top.
        if (edit && wordIndex != lastWordIndex) {
            hideOptions();
            firstVisibleOption = 0;
        }
        if (completing)
            insertCompletion();
        else if (emptied)
            reparse();
        else if (edit)
            FilterOptions(word);
    }
    return true;
}

// The unit changes only above 9999 of the smaller one, so small totals stay exact. The shifts
// round down: 9999 prints as Bytes, 10000 as 9 KB and 10000000 as 9 MB.
wxString TConsole::TotalAnimationsSizeLine(uint64_t s) {
    wxString line = L"Total size of all active animations in graphics memory: ";
    if (s <= 9999)
        line += wxString::Format(L"%d Bytes", static_cast<int>(s));
    else if (s <= 9999999)
        line += wxString::Format(L"%d KB", static_cast<int>(s >> 10));
    else
        line += wxString::Format(L"%d MB", static_cast<int>(s >> 20));
    return line;
}

wxString TConsole::GetTotalAnimationsSize() { return TotalAnimationsSizeLine(TGAnimation::GetSizeOfAllAnimations()); }

// ---------------------------------------------------------------- drawing

void TConsole::Draw() {
    // Runs on every draw, even with the console closed, and the diagram has its own switch that
    // doesn't depend on active.
    TDiagnostic::Update();
    if (diagnosticsShown)
        TDiagnostic::DrawDiagram();
    if (!active)
        return;
    TConsoleCanvas& c = ConsoleCanvas();
    c.SelectFont(consoleFontIndex);
    const int h = c.LineHeight();
    if (h <= 0)
        return;
    const int W = c.SurfaceWidth(), H = c.SurfaceHeight();

    const int caretWidth = c.TextWidth(commandLine.Left(caretPosition));
    // Keeps the caret between 20 and 80 percent of the width by scrolling half a surface at a
    // time. With a width of 1000, a caret at 850 scrolls by 500 and then stands at 350. One step
    // is made per draw, so a long jump takes several frames to settle.
    if (caretWidth - horizontalScroll > static_cast<int>(0.8 * W)) {
        horizontalScroll += W / 2;
    } else if (caretWidth - horizontalScroll < static_cast<int>(0.2 * W)) {
        if (horizontalScroll > 0)
            horizontalScroll = std::max(0, horizontalScroll - W / 2);
        else
            horizontalScroll = 0;
    }

    c.Box(wxRect(0, marginY, W, h), commandBackgroundColour, commandBackgroundAlpha);
    const int p = c.TextWidth(L"> ");
    c.Print(L">", wxPoint(marginX - horizontalScroll, marginY), consoleAlpha);
    c.Print(commandLine, wxPoint(marginX - horizontalScroll + p, marginY), consoleAlpha);
    const wxPoint caret(marginX - horizontalScroll + p + caretWidth, marginY);
    // Flips every 400 ms at the earliest, since it is tested only when drawing.
    if (caretBlinkTimer.GetTime() > kCaretBlinkMs) {
        caretBlinkTimer.SetTime();
        caretVisible = !caretVisible;
    }
    if (caretVisible)
        c.Print(L"_", caret, consoleAlpha);
    // The popup stays where it was last anchored instead of following the caret through the word.
    // Only here is the caret's pixel position known, so the key handler just sets the flag.
    if (anchorDirty) {
        optionAnchorX = caret.x;
        anchorDirty = false;
    }

    if (overlayView == eViewTexture)
        drawTexture(c, h);
    else if (overlayView == eViewAnimation)
        drawAnimation(c, h);
    else
        drawOutput(c, W, H, h);
    if (visibleOptionCount != 0)
        drawPopup(c, h);
}

// Shows one page of the output under the prompt and writes back a corrected logPage, so the key
// handler continues from a page that exists.
void TConsole::drawOutput(TConsoleCanvas& c, int W, int H, int h) {
    // A page has at least one row, however short the surface.
    const int rows = std::max(1, (H - marginY - h) / h);
    const int n = static_cast<int>(std::min<size_t>(outputLines.size(), 0x7fffffff));
    if (static_cast<int64_t>(logPage) * rows >= n)
        logPage = n > 0 ? (n - 1) / rows : 0;
    if (n <= 0)
        return;
    const wxString label = wxString::Format(L"Page %d/%d", logPage + 1, (n + rows - 1) / rows);
    c.Print(label, wxPoint(W - c.TextWidth(label) - marginX, marginY), consoleAlpha);
    const int first = logPage * rows;
    const int shown = std::min(n - first, rows);
    c.Box(wxRect(0, marginY + h, W, shown * h), backgroundColour, backgroundAlpha);
    for (int i = 0; i < shown; ++i)
        c.Print(outputLines[static_cast<size_t>(first + i)], wxPoint(marginX, marginY + h + i * h), consoleAlpha);
}

void TConsole::drawTexture(TConsoleCanvas& c, int h) {
    wxPoint origin(marginX + textureOffsetX, marginY + h + textureOffsetY);
    c.Print(wxString::Format(L"Texture Index: %d/%d", inspectedItem + 1, c.TextureCount()), origin, consoleAlpha);
    origin.y += h;
    wxString info;
    const wxPoint cursor = GameParts() ? GameParts()->GetMousePos() : wxPoint(0, 0);
    const bool drawn =
        c.DrawTexture(inspectedItem, origin, backgroundColour, backgroundAlpha, info, textureScale, cursor);
    c.Print(drawn ? info : wxString(L"Texture Is Empty"), wxPoint(origin.x, origin.y + h), consoleAlpha);
}

void TConsole::drawAnimation(TConsoleCanvas& c, int h) {
    const int n = c.AnimationCount();
    // Animations may have gone since the last key, so the index is pulled back to the last one.
    if (inspectedItem >= n)
        inspectedItem = n - 1;
    wxPoint pos(marginX, marginY + h);
    c.Print(wxString::Format(L"Animation: %d/%d", inspectedItem + 1, n), pos, consoleAlpha);
    pos.y += h;
    std::vector<wxString> lines;
    c.DrawAnimation(inspectedItem, pos, backgroundColour, backgroundAlpha, lines);
    lines.emplace_back();
    lines.push_back(GetTotalAnimationsSize());
    for (size_t i = 0; i < lines.size(); ++i)
        c.Print(lines[i], wxPoint(pos.x, pos.y + h * static_cast<int>(i + 1)), consoleAlpha);
}

// Draws the options under the prompt at the anchor. If they don't all fit, a "..." row is added:
// 60 options with room for 43 give 43 rows and one more, and the frame is 44 rows high.
void TConsole::drawPopup(TConsoleCanvas& c, int h) {
    const uint64_t n = visibleOptionCount;
    const uint64_t m = static_cast<uint64_t>(std::max<int64_t>(maximumVisibleOptions, 1));
    const int shown = static_cast<int>(std::min(n, m));
    const bool more = n > m;
    int w = 0;
    for (int i = 0; i < shown; ++i) {
        const uint64_t at = firstVisibleOption + static_cast<uint64_t>(i);
        if (at < optionList.size())
            w = std::max(w, c.TextWidth(optionList[at]));
    }
    const int t = marginY + h + 2;
    const int a = optionAnchorX;
    const int rows = shown + (more ? 1 : 0);
    c.Frame(wxRect(a - 1, marginY + h + 1, w + 2, rows * h + 2), popupFrameColour, 1.0f);
    const int selected = static_cast<int>(std::min<uint64_t>(selectedRow, static_cast<uint64_t>(shown)));
    // The background is painted in two parts, above and below the selected row, so that row gets
    // just its own translucent colour. With 5 rows and row 2 selected, each part covers two rows.
    if (selected > 0)
        c.Box(wxRect(a, t, w, selected * h), optionBackgroundColour, optionBackgroundAlpha);
    if (selected < shown - 1)
        c.Box(wxRect(a, t + (selected + 1) * h, w, (shown - 1 - selected) * h), optionBackgroundColour,
              optionBackgroundAlpha);
    if (more) {
        c.Box(wxRect(a, t + shown * h, w, h), popupFrameColour, optionBackgroundAlpha);
        c.Print(L"...", wxPoint(a, t + shown * h), 1.0f);
    }
    for (int i = 0; i < shown; ++i) {
        const uint64_t at = firstVisibleOption + static_cast<uint64_t>(i);
        // The list can end before the counted rows do when its first visible option isn't 0, so
        // each index is tested before use.
        if (at >= optionList.size())
            break;
        if (i == selected)
            c.Box(wxRect(a, t + i * h, w, h), selectedOptionColour, selectedOptionAlpha);
        c.Print(optionList[at], wxPoint(a, t + i * h), 1.0f);
    }
}

// ---------------------------------------------------------------- wiring

namespace {

// Game control's console service: the text console and, on top of it, the
// graphical console, which sees every SDL event first.
class TConsoleRuntime : public TConsoleService {
public:
    TConsole console;
    // Made in Init, not with the object, so drawing and event handling test for it. A second Init
    // keeps the existing one.
    std::unique_ptr<TConsoleGUI> gui;
    void Init() override {
        console.Init();
        if (!gui)
            gui = std::make_unique<TConsoleGUI>();
    }
    void DrawInScene() override { console.DrawInScene(); }
    // The graphical console is drawn last, so it covers the text console.
    void Draw() override {
        console.Draw();
        if (gui)
            gui->Draw();
    }
    bool ProcessSDLEvent(SDL_Event& event) override { return gui && gui->ProcessSDLEvent(event); }
    bool HandleKeyEvent(int type, const wxString& text, int keyCode, int modifiers) override {
        return console.HandleKeyEvent(type, text, keyCode, static_cast<unsigned short>(modifiers));
    }
};

// The front end's "CONS" messages reach the same console.
class TConsoleRemote : public TRemoteConsoleTarget {
public:
    // Keeps a reference, so the console must outlive this object.
    explicit TConsoleRemote(TConsole& c) : console(c) {}
    bool HandleKeyEvent(int message, const wxString& text, int key, unsigned short mods) override {
        return console.HandleKeyEvent(message, text, key, mods);
    }
    void SetDiagActive(bool on) override { console.SetDiagActive(on); }
    void SetActive(bool on) override { console.SetActive(on); }
    TConsole& console;
};

TConsoleRuntime& consoleRuntime() {
    // Never deleted, so code that runs while the process shuts down can still reach it.
    static TConsoleRuntime* runtime = new TConsoleRuntime;  // lives as long as the process
    return *runtime;
}

double scriptProcessMem() { return static_cast<double>(getProcessMem()); }
double scriptGPUMem() { return static_cast<double>(getGPUMem()); }
// Functions are registered instead of values, so the number is read when the function is called,
// not at installation.
double scriptFps() { return static_cast<double>(fps); }
double scriptLastFrameTime() { return static_cast<double>(lastFrameTime); }

}  // namespace

TConsole& GetTextConsole() { return consoleRuntime().console; }

void InstallDeveloperConsole() {
    // The services are copied, changed in one field and set again, which keeps those already
    // installed. Services set later from an older copy would lose this console.
    TRuntimeServices services = Runtime();
    services.consoles = &consoleRuntime();
    SetRuntimeServices(services);
    // Static because only its address is handed over, and it must stay valid after this function
    // returns.
    static TConsoleRemote remote(consoleRuntime().console);
    SetRemoteConsoleTarget(&remote);
    TDiagnostic::Install();
    RegisterSystemNumber("processMem", scriptProcessMem);
    RegisterSystemNumber("gpuMem", scriptGPUMem);
    RegisterSystemNumber("fps", scriptFps);
    RegisterSystemNumber("lastFrameTime", scriptLastFrameTime);
}
