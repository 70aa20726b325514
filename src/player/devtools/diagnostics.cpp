/*
 * Splits the resident memory of the process into named parts, collects timings per frame, and
 * draws both on the console canvas. A part comes from comparing the resident size before and after
 * a region, or from byte counts handed in by name; both end up in m_memfixed. Timings fill the row
 * of frames at FramePosition until statistic 3 moves on to the next row. DrawDiagram reads both
 * and adds current figures for sounds, Lua and textures. The state is static, and only one region
 * is open at a time.
 */
#include "player/devtools/diagnostics.h"

#include <SDL2/SDL_timer.h>
#include <lua.hpp>

#include <cstdlib>

#include "audio/soundFFMPEG.h"
#include "audio/soundInterface.h"
#include "audio/soundengine.h"
#include "base/membuffer.h"
#include "graphics/graphics.h"
#include "graphics/pictures/spriteCache.h"
#include "graphics/texture.h"
#include "platform/os/osmemory.h"
#include "player/gameParts.h"
#include "player/devtools/console.h"
#include "script/brnLua.h"

float fps = 0;
int32_t lastFrameTime = 0;
int32_t FramePosition = 0;

wxString TDiagnostic::sect;
int64_t TDiagnostic::begin_s = 0;
std::vector<std::pair<int32_t, wxString>> TDiagnostic::m_memfixed;
uint64_t TDiagnostic::frames[TDiagnostic::kFrames][TDiagnostic::kStats] = {};
TTimer TDiagnostic::updateTimer;
bool TDiagnostic::updateStarted = false;
int32_t TDiagnostic::time_elapsed = 0;
int32_t TDiagnostic::c_frames = 0;
uint64_t (*TDiagnostic::residentSize)() = ProcessResidentBytes;

namespace {

constexpr int kMiB = 1048576;
constexpr unsigned kDiagColours[12] = {0x00FF0000, 0x00FFFF00, 0x0000FF00, 0x000000FF, 0x0000FFFF, 0x00FFFF00,
                                       0,          0,          0,          0,          0,          0};
// A fixed allowance for what the renderer holds beside the atlas textures.
constexpr uint64_t kGPUAllowance = 18294400;

int64_t residentNow() { return static_cast<int64_t>(TDiagnostic::residentSize()); }

// Returns the first match. AddFixedMemory and EndFixedRegion append without looking here, so a
// name can occur twice, and changes by name then go to the earlier entry.
int findMemoryPart(const wxString& name) {
    for (size_t i = 0; i < TDiagnostic::m_memfixed.size(); ++i)
        if (TDiagnostic::m_memfixed[i].second == name)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

uint64_t getProcessMem() { return TDiagnostic::residentSize(); }

// A texture counts only while it has used area, and then with its full size plus 256 bytes: 256 by
// 256 texels of 4 bytes give 262400. The result is never zero, because the allowance is always in
// it, and DrawDiagram divides by it.
uint64_t getGPUMem() {
    uint64_t total = kGPUAllowance;
    if (graphics)
        for (const TTextureHandle* t : graphics->GetTextures())
            if (t && t->usedArea != 0)
                total += static_cast<uint64_t>(t->width * static_cast<float>(t->bytesPerTexel) * t->height + 256.0f);
    return total;
}

float getCPUUsage() { return 0; }

uint64_t freeMemory() { return HostFreeBytes(); }

// Regions do not nest: one still open is closed here first. After EndFixedRegion the name is
// already "After ...", so growth between two regions is booked as a part of its own when the
// second begins, if it reaches the threshold.
void TDiagnostic::BeginFixedRegion(const wxString& name) {
    if (!sect.empty())
        EndFixedRegion();
    begin_s = residentNow();
    sect = name;
}

void TDiagnostic::EndFixedRegion() {
    const int32_t now = static_cast<int32_t>(residentNow());
    // Only the low 32 bits are subtracted, and the unsigned wrap keeps the difference right for
    // sizes beyond 2 GiB: from 3,000,000,000 to 3,005,000,000 gives 5,000,000. The change itself
    // must fit in 32 signed bits.
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(begin_s));
    // Changes under 1 MiB either way are dropped; a larger shrink is kept as a negative part. The
    // widening lets abs take the lowest 32-bit value too.
    if (std::abs(static_cast<int64_t>(d)) >= kMiB)
        m_memfixed.emplace_back(d, sect);
    // Growth after a region is its own until the next region begins.
    sect = L"After " + sect;
    begin_s = residentNow();
}

void TDiagnostic::AddFixedMemory(int bytes, const wxString& name) { m_memfixed.emplace_back(bytes, name); }

void TDiagnostic::AddToPart(const wxString& name, int bytes) {
    const int at = findMemoryPart(name);
    if (at < 0)
        m_memfixed.emplace_back(bytes, name);
    else
        m_memfixed[static_cast<size_t>(at)].first += bytes;
}

void TDiagnostic::RemoveFromPart(const wxString& name, int bytes) {
    const int at = findMemoryPart(name);
    if (at >= 0)
        m_memfixed[static_cast<size_t>(at)].first -= bytes;
}

// Unlike EndFixedRegion this adds to an existing part of the same name, has no size threshold, and
// leaves no region open, so the next BeginFixedRegion books nothing for the time in between.
void TDiagnostic::EndAddFixedRegion() {
    const int32_t d = static_cast<int32_t>(residentNow() - begin_s);
    AddToPart(sect, d);
    begin_s = 0;
    sect.clear();
}

void TDiagnostic::Update() {
    if (!updateStarted) {
        updateStarted = true;
        updateTimer.SetTime();
    }
    const int32_t ms = static_cast<int32_t>(updateTimer.GetTime());
    updateTimer.SetTime();
    lastFrameTime = ms;
    time_elapsed += ms;
    ++c_frames;
    // Thirty updates of 17 ms reach 510, so fps becomes 17.0 and a new window starts.
    if (time_elapsed > 500) {
        fps = static_cast<float>(time_elapsed) / static_cast<float>(c_frames);
        time_elapsed = c_frames = 0;
    }
}

void TDiagnostic::advance() {
    ++FramePosition;
    // Row 1200 does not exist, so rows 900 to 1199 move to 0 to 299 and writing goes on at 300;
    // from then on this happens every 900 frames.
    if (FramePosition >= kFrames) {
        // The graph keeps the last 300 frames and goes on right of them.
        for (int i = 0; i < 300; ++i)
            for (int k = 0; k < kStats; ++k)
                frames[i][k] = frames[900 + i][k];
        for (int i = 300; i < kFrames; ++i)
            for (int k = 0; k < kStats; ++k)
                frames[i][k] = 0;
        FramePosition = 300;
    }
    frames[FramePosition][2] = 0;
}

// The cell holds the start tick until EndFrameStat replaces it with the elapsed milliseconds, so
// both calls must fall in the same row.
void TDiagnostic::BeginFrameStat(int i) {
    if (i >= 0 && i < kStats)
        frames[FramePosition][i] = SDL_GetTicks();
}

void TDiagnostic::EndFrameStat(int i) {
    if (i < 0 || i >= kStats)
        return;
    frames[FramePosition][i] = SDL_GetTicks() - frames[FramePosition][i];
    // Statistic 3 closes the row, so the other statistics of a frame have to be finished before
    // it.
    if (i == 3)
        advance();
}

void TDiagnostic::FrameStat(int i, unsigned long value) {
    if (i < 0 || i >= kStats)
        return;
    frames[FramePosition][i] = value;
    if (i == 3)
        advance();
}

void TDiagnostic::Install() {
    g_graphicsDiagnostics.beginFixedRegion = [](const wxString& name) { BeginFixedRegion(name); };
    g_graphicsDiagnostics.endFixedRegion = [] { EndFixedRegion(); };
    g_graphicsDiagnostics.addFixedMemory = [](int bytes, const wxString& name) { AddFixedMemory(bytes, name); };
    g_graphicsDiagnostics.beginFrameStat = [](int i) { BeginFrameStat(i); };
    g_graphicsDiagnostics.endFrameStat = [](int i) { EndFrameStat(i); };
}

void TDiagnostic::DrawDiagram() {
    TConsoleCanvas& c = ConsoleCanvas();
    int font = 0;
    c.SelectFont(font);
    const int h = c.LineHeight();
    const int64_t P = residentNow();
    const uint64_t G = getGPUMem();

    c.Box(wxRect(0, 0, 300, 30), 0x00343434, 1.0f);
    c.Print(wxString::Format(L"%.1f ms %dM %dM", static_cast<double>(fps), static_cast<int>(G / kMiB),
                             static_cast<int>(P >> 20)),
            wxPoint(5, 0), 1.0f);

    // The active sounds, one line each.
    uint64_t soundBytes = 0;
    TSoundBase* sounds = GameParts() ? dynamic_cast<TSoundBase*>(GameParts()->GetSoundManager()) : nullptr;
    if (sounds) {
        int n = 0;
        for (TSoundItem* item : sounds->GetList()) {
            if (!item)
                continue;
            auto* ff = dynamic_cast<TFFMPEGSoundItem*>(item);
            wxString line = item->key + L" " +
                            wxString::Format(L"%f %f %d %d", 0.0, ff ? static_cast<double>(ff->volume) : 0.0,
                                             item->GetOffset(), item->GetDuration()) +
                            L" ";
            if (item->IsPlaying())
                line += L" true";
            if (item->IsLoop())
                line += L" loop";
            // An item without a bridge shows no state word.
            if (ff && ff->bridge) {
                const int state = ff->bridge->state;
                line += state == 0 ? L"Stopped" : state == 1 ? L"Pause" : state == 2 ? L"Plays" : L"";
            }
            if (ff && ff->buffer)
                soundBytes += ff->buffer->GetSize();
            c.Print(line, wxPoint(400, 30 * n), 1.0f);
            ++n;
        }
    }

    // The memory parts; nothing to divide by while the resident size is unknown.
    c.Box(wxRect(10, 40, 30, 500), 0x00CCCCCC, 0.5f);
    if (P > 0) {
        // The Lua and sound parts are appended just for this drawing; the resize at the end cuts
        // the list back to this length, or they would pile up with each diagram drawn.
        const size_t own = m_memfixed.size();
        // lua_gc counts in units of 1024 bytes.
        const int64_t luaBytes = L ? static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 : 0;
        m_memfixed.emplace_back(static_cast<int32_t>(luaBytes), L"LUA");
        m_memfixed.emplace_back(static_cast<int32_t>(soundBytes), L"Sounds");
        int y = 0, l = 0;
        for (size_t k = 0; k < m_memfixed.size(); ++k) {
            auto& part = m_memfixed[k];
            if (part.first < 0)
                part.first = 1;
            const unsigned colour = kDiagColours[k % 12];
            int row = y + 40;
            // Labels of thin parts would overlap, so each sits at least one line below the last.
            // With h = 20, a part starting at y = 5 after one at 0 is labelled at 60 instead of
            // 45; its bar segment stays in place.
            if (row < l + h)
                row = l + h;
            l = row;
            c.Box(wxRect(45, row + 15, 15, 20), colour, 1.0f);
            c.Print(part.second + wxString::Format(L" %dMB", part.first / kMiB), wxPoint(60, row), 1.0f);
            const double share = static_cast<double>(part.first) / static_cast<double>(P);
            c.Box(wxRect(10, y + 40, 30, static_cast<int>(share * 500)), colour, 0.8f);
            y = static_cast<int>(share * 490) + y;
        }
        m_memfixed.resize(own);
    }
    c.Print(L"Private Bytes " + wxString::Format(L" %dMB", static_cast<int>(P / kMiB)), wxPoint(40, 540 - 2 * h), 1.0f);

    // Graphics memory.
    TSpriteCache* cache = graphics ? graphics->GetSpriteCache() : nullptr;
    const double U = cache ? cache->GetUnusedSize() : 0, S = cache ? cache->GetUsedSize() : 0;
    const double s = 500.0 / static_cast<double>(G);
    c.Box(wxRect(460, 40, 30, 500), 0x00CCCCCC, 0.5f);
    // The last two amounts are assumed sizes, and together they make exactly kGPUAllowance:
    // 10,000,000 + 8,294,400 = 18,294,400. In whole MiB they are the 9 and 7 that the legend
    // prints.
    const double amounts[4] = {U, S, 10000000.0, 1920.0 * 1080.0 * 4.0};
    const unsigned barColours[4] = {0x000000FF, 0x0000FFFF, 0x00FF0000, 0x0000FF00};
    double total = 0;
    for (int k = 0; k < 4; ++k) {
        c.Box(wxRect(460, static_cast<int>(total * s + 40), 30, static_cast<int>(amounts[k] * s)), barColours[k], 0.5f);
        total += amounts[k];
    }
    c.Print(L"VRAM Bytes " + wxString::Format(L" %dMB", static_cast<int>(G / kMiB)), wxPoint(490, 40), 1.0f);
    const struct {
        int row;
        wxString text;
        unsigned colour;
    } legend[] = {{2, L"Cached " + wxString::Format(L" %dMB", static_cast<int>(U / kMiB)), 0x00662DB0},
                  {3, L"Used  " + wxString::Format(L" %dMB", static_cast<int>(S / kMiB)), 0x0065ACB1},
                  {4, L"Draw Buffers " + wxString::Format(L" %dMB", 9), 0x00FF0000},
                  {5, L"Framebuffer " + wxString::Format(L" %dMB", 7), 0x0000FF00}};
    for (const auto& e : legend) {
        c.Print(e.text, wxPoint(510, e.row * h + 40), 1.0f);
        c.Box(wxRect(495, e.row * h + 55, 10, 20), e.colour, 0.8f);
    }

    // Frame times, one column a frame.
    c.BeginBatch();
    // Stops short of the row still being written, whose cells may hold start ticks instead of
    // durations.
    for (int i = 0; i <= FramePosition - 2; ++i) {
        const int x = i + 10;
        const uint32_t t = static_cast<uint32_t>(frames[i][3]);
        // One pixel per millisecond: 35 ms is a line from 925 to 960 in the second colour.
        // Statistic 2 is drawn over it, and statistic 0 hangs below 960.
        const unsigned colour = t <= 20 ? 0x0000FF00 : t <= 50 ? 0x0000FFFF : t <= 400 ? 0x000000FF : 0x007F00FF;
        c.Line(wxPoint(x, 960 - static_cast<int>(t)), wxPoint(x, 960), colour, 1.0f);
        c.Line(wxPoint(x, 960 - static_cast<int>(static_cast<double>(frames[i][2]))), wxPoint(x, 960), 0x00FF0000,
               1.0f);
        c.Line(wxPoint(x, 960 + static_cast<int>(static_cast<double>(frames[i][0]))), wxPoint(x, 960), 0x00FF0000,
               1.0f);
    }
    c.FinishBatch();
}
