// Numbers, sizes and colours read from text, and numbers written as text in
// the engine's format language.
#pragma once

#include "base/wxgeometry.h"
#include "base/wxstring.h"

// Numbers from text: 0 when no number leads.
long strToLong(const wxString& s);
int strtoint(const wxString& s);  // low 32 bits
float strToFloat(const wxString& s);
// Exactly "<digits>x<digits>"; anything else gives false and leaves size alone.
bool ConvertStringToSize(const wxString& text, wxSize& size);
// Exactly six hex digits "RRGGBB" (no '#'); alpha is set to 0. Anything else
// gives false and leaves colour alone.
bool ConvertHexStringToColor(const wxString& text, wxColour& colour);

// Numbers as text, in the engine's format language.
wxString CONVTOSTR(const int& v);
wxString CONVTOSTR(const unsigned int& v);
wxString CONVTOSTR(const long& v);
wxString CONVTOSTR(const unsigned long& v);
