// Reading a command's call from the Lua stack: checks the values against the
// command's syntax and converts them into TArguments, positional ones by
// position and flags by long name. Positions are absolute stack indices of
// the engine's state L (a command swaps L to the calling thread for the
// duration of its call).
#pragma once

#include <vector>

#include "base/hashmap.h"
#include "base/wxstring.h"
#include "script/argsyntax.h"
#include "script/argument.h"

class TArgParser {
public:
    TArgParser();
    ~TArgParser();
    TArgParser(const TArgParser&) = delete;
    TArgParser& operator=(const TArgParser&) = delete;

    void Clear();
    bool ParseArguments(const TArgSyntax& syntax);
    bool GetArgument(unsigned long index, const TArgument** out) const;
    bool GetFlagArgument(const wxString& name, const TArgument** out) const;
    TArgument* FindFlagArgument(wxString name) const;
    bool GetFlagName(unsigned long index, wxString& name) const;
    bool IsEdit() const;

private:
    bool ParseFlags(int index);

    const TArgSyntax* m_syntax = nullptr;
    StringHashMap<wxString, TArgument*> m_flags;  // by long name, owned
    std::vector<TArgument*> m_args;               // owned
};

bool IsArgumentFlags(int index);
bool IsPointArgument(int index);
bool IsRectArgument(int index);
bool IsSpriteArgument(int index);
bool IsTextArgument(int index);
TArgType GetArgumentType(int index);
bool ConvertArgumentFromLua(TArgument& arg, TArgType expected, int index);

// A value that is userdata but no object handle makes the conversion fail
// and leaves the standard argument type error here, for the caller to raise
// once it has released what it holds; empty otherwise. Taking it clears it.
std::string TakeArgumentTypeError();
