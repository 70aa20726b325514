// Where the process memory goes and how long frames take: memory parts
// measured around start-up code or added by name, a ring of frame
// statistics, and the diagram the console draws of both.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/wxstring.h"

// Resident bytes of the process (0 when unknown).
uint64_t getProcessMem();
// Estimated graphics memory in bytes.
uint64_t getGPUMem();
// No measurement on this platform: 0.
float getCPUUsage();
// Free physical memory in bytes.
uint64_t freeMemory();

// Average milliseconds per frame over the last window of more than 500 ms.
extern float fps;
// Milliseconds between the last two diagram updates.
extern int32_t lastFrameTime;
extern int32_t FramePosition;

class TDiagnostic {
public:
    static constexpr int kFrames = 1200;
    static constexpr int kStats = 4;

    static void BeginFixedRegion(const wxString& name);
    static void EndFixedRegion();
    static void AddFixedMemory(int bytes, const wxString& name);
    static void AddToPart(const wxString& name, int bytes);
    static void RemoveFromPart(const wxString& name, int bytes);
    static void EndAddFixedRegion();
    static void Update();
    static void DrawDiagram();
    static void BeginFrameStat(int i);
    static void EndFrameStat(int i);
    static void FrameStat(int i, unsigned long value);
    // Fills the front end's diagnostics entries with the functions above.
    static void Install();

    static wxString sect;
    static int64_t begin_s;
    static std::vector<std::pair<int32_t, wxString>> m_memfixed;
    static uint64_t frames[kFrames][kStats];
    // The measuring window of Update.
    static TTimer updateTimer;
    static bool updateStarted;
    static int32_t time_elapsed, c_frames;
    // Where the resident size comes from (tests give their own figures).
    static uint64_t (*residentSize)();

private:
    static void advance();
};
