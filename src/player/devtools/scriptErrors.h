// Every script error that reaches the engine's error handler, with the call
// stack at that moment, for the graphical console's error list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/listbox.h"

struct lua_State;

struct ExceptionRecord {
    struct Call {
        std::string source;
        int line = -1;
        std::string name;
        std::vector<std::string> upvalues;  // "name value"
        std::vector<std::string> locals;    // "name value"
    };
    std::vector<Call> calls;  // innermost level first
    std::string message;
    std::string caller;
};

// Oldest first; at most 1001 records.
extern std::vector<ExceptionRecord> Exceptions;
// How many of the oldest records were dropped to keep that bound: a view
// that holds row numbers moves them up by what it did not see go.
extern uint64_t ExceptionsDropped;

// A record keeps this many stack levels (the innermost) and value texts up
// to this many bytes ("..." marks a cut).
constexpr size_t kExceptionMaxLevels = 256;
constexpr size_t kExceptionMaxValueText = 4096;

// Records the error on top of the stack of `state`; leaves the stack as it was.
void RecordLuaException(lua_State* state);

// The records as rows of a list box (their messages), for the console's
// error list. Reads the records live; owns only its selection handlers.
class ExceptionsProvider : public DataProvider {
public:
    ExceptionsProvider() = default;
    ~ExceptionsProvider() override = default;
    size_t GetCount() override { return Exceptions.size(); }
    // Valid until the record list changes.
    const char* GetItemAt(size_t row) override;
    void MoveItem(size_t, size_t) override {}
    void RenameItem(size_t, const std::string&) override {}
    void RenderAttachments(rect, int, CssSkinnedObject*, bool, bool) override {}
    // The first selected row goes to every handler, unless nothing (or the
    // "no row" value) is selected.
    void SelectionChanged(const std::vector<size_t>& selection) override;
    void RenderItem(int, const rect&, CssSkinnedObject*, bool, bool, int, int, GLCharBuffer&) override {}
    bool OwnRenderer() override { return false; }

    std::vector<std::function<void(int)>> selectionHandlers;
};
