// A canvas that records what the console draws, as short texts, with fixed
// text metrics: every character is 8 pixels wide, a line 16 pixels high.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/devtools/console.h"

namespace consoletest {

inline std::string u8(const wxString& s) { return s.mb_str(); }
inline std::string rect(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}
inline std::string pt(const wxPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
// Pads to six digits, so 0xff becomes "0000ff" and colours compare as plain text.
inline std::string hex(unsigned c) {
    char b[16];
    std::snprintf(b, sizeof b, "%06x", c);
    return b;
}
// Two decimals, so 0.5 becomes "0.50" and small float errors do not reach the comparison.
inline std::string alpha(float a) {
    char b[16];
    std::snprintf(b, sizeof b, "%.2f", a);
    return b;
}

// The drawing calls are kept in the order they were made, so a test can check the sequence as well
// as the content. The sizes and counts are plain fields that a test sets before it draws, and the
// console sees them as the properties of its surface.
struct RecordingCanvas : TConsoleCanvas {
    std::vector<std::string> calls;
    int width = 640, height = 480, lineHeight = 16, fonts = 3, textures = 0, animations = 0;
    // The answer DrawTexture() gives; set to false, it lets a test see how the console treats a
    // texture that was not drawn.
    bool textureDrawn = true;

    int SurfaceWidth() override { return width; }
    int SurfaceHeight() override { return height; }
    void Box(const wxRect& r, unsigned c, float a) override {
        calls.push_back("box " + rect(r) + " " + hex(c) + " " + alpha(a));
    }
    void Frame(const wxRect& r, unsigned c, float a) override {
        calls.push_back("frame " + rect(r) + " " + hex(c) + " " + alpha(a));
    }
    void Line(const wxPoint& a, const wxPoint& b, unsigned c, float al) override {
        calls.push_back("line " + pt(a) + " " + pt(b) + " " + hex(c) + " " + alpha(al));
    }
    void Triangle(const wxPoint& a, const wxPoint& b, const wxPoint& c, unsigned col, float al) override {
        calls.push_back("triangle " + pt(a) + " " + pt(b) + " " + pt(c) + " " + hex(col) + " " + alpha(al));
    }
    void Polygon(const std::vector<wxPoint>& points, unsigned c, float a) override {
        std::string s = "polygon";
        for (const wxPoint& p : points)
            s += " " + pt(p);
        calls.push_back(s + " " + hex(c) + " " + alpha(a));
    }
    void SetOffset(float x, float y) override {
        // The fraction is cut off, so an offset of 10.7 is recorded as 10.
        calls.push_back("offset " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void BeginBatch() override { calls.push_back("begin"); }
    void FinishBatch() override { calls.push_back("finish"); }
    void SelectFont(int& index) override {
        // Corrects the caller's index in place: with three fonts, 2 stays, while 3 and -1 become
        // 0.
        if (index < 0 || index >= fonts)
            index = 0;
    }
    int FontCount() override { return fonts; }
    int LineHeight() override { return lineHeight; }
    int TextWidth(const wxString& t) override { return 8 * static_cast<int>(t.size()); }
    void Print(const wxString& t, const wxPoint& p, float a) override {
        calls.push_back("text " + pt(p) + " " + alpha(a) + " " + u8(t));
    }
    // Leaves the texts as they are, so long lines reach Print() unsplit.
    void SplitTexts(std::vector<wxString>&, int) override {}
    int TextureCount() override { return textures; }
    bool DrawTexture(int index, const wxPoint& p, unsigned c, float a, wxString& info, float scale,
                     const wxPoint&) override {
        // The last point is not recorded, and the scale goes through alpha() for its two decimals.
        calls.push_back("texture " + std::to_string(index) + " " + pt(p) + " " + hex(c) + " " + alpha(a) + " " +
                        alpha(scale));
        info = L"info";
        return textureDrawn;
    }
    int AnimationCount() override { return animations; }
    void DrawAnimation(int index, const wxPoint& p, unsigned, float, std::vector<wxString>& lines) override {
        calls.push_back("animation " + std::to_string(index) + " " + pt(p));
        // Appends one line and keeps what the caller already has in the list.
        lines.emplace_back(L"detail");
    }
    // The calls that start with the prefix.
    std::vector<std::string> With(const std::string& prefix) const {
        // The match is at the very start of a call, so pass "text " with its blank: "text" alone
        // would also pick up the "texture" calls.
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
};

// Installs the recorder for one test.
struct CanvasScope {
    RecordingCanvas canvas;
    CanvasScope() { SetConsoleCanvas(&canvas); }
    // The destructor body runs before the member is destroyed, so the console lets go of the
    // canvas while it still exists.
    ~CanvasScope() { SetConsoleCanvas(nullptr); }
};

// Types a line into the console key by key.
inline void Type(TConsole& c, const std::string& text) {
    // One event per byte, so the text should be plain ASCII; a character of several bytes would
    // arrive in pieces.
    for (char ch : text)
        c.HandleKeyEvent(3, wxString(std::string(1, ch)), 0, 0);
}
inline void Key(TConsole& c, int key, unsigned short mods = 0) { c.HandleKeyEvent(1, wxString(), key, mods); }

// The large values are SDL keycodes for keys without a character: the scancode with bit 30 set, so
// 0x4000004F is scancode 0x4F, the right arrow.
constexpr int kReturn = 13, kTab = 9, kEscape = 27, kBackspace = 8, kDelete = 127, kLeft = 0x40000050,
              kRight = 0x4000004F, kUp = 0x40000052, kDown = 0x40000051, kHome = 0x4000004A, kEnd = 0x4000004D,
              kPageUp = 0x4000004B, kPageDown = 0x4000004E, kKeypadEnter = 0x40000058, kKeypad7 = 0x4000005F,
              kKeypad9 = 0x40000061, kKeypad4 = 0x4000005C;
// Separate bits, so Key() can be given both at once as kCtrl | kAlt.
constexpr unsigned short kCtrl = 0x0040, kAlt = 0x0100;

}  // namespace consoletest
