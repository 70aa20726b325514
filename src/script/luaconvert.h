// Engine values to and from their Lua shapes, on the engine's state L. Each
// ConvertToLua pushes one value; each ConvertFromLua reads the value at an
// absolute stack index (or -2 for a nested table on top), leaves the stack as
// it found it and returns whether the value was read.
#pragma once

#include <vector>

#include "base/wxgeometry.h"
#include "data/brennacobject.h"

// A Lua number truncated toward zero to 32 bits; out-of-range values
// saturate and NaN gives 0.
int brnLuaToInt(double value);

void ConvertToLua(const wxPoint& value);
void ConvertToLua(const wxRect& value);
void ConvertToLua(const TSprite& value);
void ConvertToLua(const TTextLanguage& value);
void ConvertToLua(const TBrnObjRef& value);
void ConvertToLua(const TBList& value);
void ConvertToLua(const std::vector<bool>& value);
void ConvertToLua(const std::vector<int>& value);
void ConvertToLua(const std::vector<float>& value);
void ConvertToLua(const std::vector<wxPoint>& value);
void ConvertToLua(const std::vector<wxRect>& value);
void ConvertToLua(const std::vector<TCharHolder>& value);
void ConvertToLua(const std::vector<TSprite>& value);
void ConvertToLua(const std::vector<TTextLanguage>& value);

bool ConvertFromLua(wxPoint& value, int index);
bool ConvertFromLua(wxRect& value, int index);
bool ConvertFromLua(TSprite& value, int index);
bool ConvertFromLua(TTextLanguage& value, int index);
bool ConvertFromLua(TBrnObjRef& value, int index);
bool ConvertFromLua(TBList& value, int index);
bool ConvertFromLua(std::vector<bool>& value, int index);
bool ConvertFromLua(std::vector<int>& value, int index);
bool ConvertFromLua(std::vector<float>& value, int index);
bool ConvertFromLua(std::vector<wxPoint>& value, int index);
bool ConvertFromLua(std::vector<wxRect>& value, int index);
bool ConvertFromLua(std::vector<TCharHolder>& value, int index);
bool ConvertFromLua(std::vector<TSprite>& value, int index);
bool ConvertFromLua(std::vector<TTextLanguage>& value, int index);
