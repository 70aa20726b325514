#pragma once
// The value records that mirror engine values: point and rect (the base
// layer's wxPoint and wxRect), Color (four floats), sprite (a whole TSprite)
// and text (a whole TTextLanguage). Record results go to storage passed
// first; records come by address.

#include <cstdint>

#include "zorbel/zbStruct.h"

class wxPoint;
class wxRect;
class TSprite;
class TTextLanguage;

struct ZbColor {
    float r, g, b, a;
};
static_assert(sizeof(ZbColor) == 16, "colours are four floats");

struct zb_point {
    static void Init(wxPoint* out);
    static void Init_1(wxPoint* out, int32_t x, int32_t y);
    static void Clone(wxPoint* out, const wxPoint* i);
    static void Assign(wxPoint* a, const wxPoint* b);
    static bool Eq(const wxPoint* a, const wxPoint* b);
    static bool Neq(const wxPoint* a, const wxPoint* b);
    static void ToString(zb_string* out, const wxPoint* v);
    // The vec2 result: two floats.
    static void Vec2(float* out, const wxPoint* p);
};

// The point operator adapters over the base layer's wxPoint operators.
struct _f_zb_point {
    static void Add_wxPoint(wxPoint* out, const wxPoint* a, const wxPoint* b);
    static void Sub_wxPoint(wxPoint* out, const wxPoint* a, const wxPoint* b);
    static void AddAssign_wxPoint(wxPoint* a, const wxPoint* b);
    static void SubAssign_wxPoint(wxPoint* a, const wxPoint* b);
    static void Mul_int(wxPoint* out, const wxPoint* a, int32_t b);
    static void Div_int(wxPoint* out, const wxPoint* a, int32_t b);
    static void MulAssign_int(wxPoint* a, int32_t b);
    static void DivAssign_int(wxPoint* a, int32_t b);
    static void Mul_float(wxPoint* out, const wxPoint* a, float b);
    static void Div_float(wxPoint* out, const wxPoint* a, float b);
    static void MulAssign_float(wxPoint* a, float b);
    static void DivAssign_float(wxPoint* a, float b);
};

struct zb_rect {
    static void Init(wxRect* out);
    static void Init_1(wxRect* out, int32_t x, int32_t y, int32_t w, int32_t h);
    static void Assign(wxRect* a, const wxRect* b);
    static void Clone(wxRect* to, const wxRect* i);
    static void ToString(zb_string* out, const wxRect* i);
};

struct zb_Color {
    static void Init(ZbColor* out);
    static void Init_1(ZbColor* out, int32_t color);
    static void Init_2(ZbColor* out, float r, float g, float b, float a);
    static void Assign(ZbColor* to, const ZbColor* i);
    static void Clone(ZbColor* out, const ZbColor* i);
    static void Interpolate(ZbColor* out, const ZbColor* a, const ZbColor* b, float f);
    static void FromHSV(ZbColor* out, float h, float s, float v, float a);
    static void ToHSV(ZbColor* out, const ZbColor* r);
    static void F_White(ZbColor* out);
    static void F_Black(ZbColor* out);
    static int32_t F_Int(const ZbColor* c);
};

// The lifecycle entries build and destroy engine values in script storage,
// which comes raw (not zeroed) to Init and Clone.
struct zb_sprite {
    static void CleanUp(void* s);
    static void Init(void* out);
    static void Assign(void* a, const void* b);
    static void Clone(void* to, const void* i);
    static void ToString(zb_string* out, const TSprite* i);
    static void GetPath(zb_string* out, const TSprite* i);
    static void SetPath(TSprite* i, const zb_string* path);
};

struct zb_text {
    static void CleanUp(void* s);
    static void Init(void* out);
    static void Assign(void* a, const void* b);
    static void Clone(void* to, const void* i);
    static void ToString(zb_string* out, const TTextLanguage* i);
};
