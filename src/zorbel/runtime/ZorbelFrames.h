#pragma once
// What a failure releases of the frames it abandons: the records that
// generated functions keep in their frames, and the sites that say what is
// live where.

#include <cstdint>
#include <vector>

class FunctionDef;

// A generated function that holds counted values or values with a clean-up keeps a record in its
// frame, linked into a chain while it runs; before each call (and each
// division, which may fail) it writes the values held in registers into the
// record's cells and the number of the call site. The site tells which cells
// and frame slots hold live values there. Offsets are from the record.
struct ZbFrameRecord {
    ZbFrameRecord* prev;
    uint64_t site;
};
// The innermost record (null when no such function runs). A trap puts back
// the head it saw on entry when a failure resumes at it.
extern ZbFrameRecord* gZbFrameHead;
enum class ZbCellKind : uint8_t { Strong, Weak, Slot };
struct ZbFrameCell {
    int32_t offset = 0;
    ZbCellKind kind = ZbCellKind::Strong;
    int32_t size = 0;                   // a slot's size in bytes
    void (*cleanUp)(void*) = nullptr;   // a slot's native clean-up
    FunctionDef* destructor = nullptr;  // or its script destructor
};
// The number of a site holding these cells (0 for none: nothing to release).
uint64_t ZbFrameSite(const std::vector<ZbFrameCell>& cells);
void ZbClearFrameSites();
