// Natives of the point, rect, Color, sprite and text records.

#include "zorbel/runtime/library/ZbValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "base/wxgeometry.h"
#include "data/sprite.h"

namespace {

// The slot arrives as raw storage, so Init has to turn it into a valid string before Set may work
// on it. Swapping the two would make Set read whatever bytes lay there.
void SetNarrow(zb_string* out, const char* text) {
    zb_string::Init(out);
    out->Set(text);
}

// Same order as SetNarrow, with the wide engine text first converted to narrow characters by
// mb_str.
void SetWide(zb_string* out, const wxString& text) {
    zb_string::Init(out);
    out->Set(text.mb_str());
}

// Because floor rounds down and not toward zero, negative input wraps as well: -0.25 gives 0.75.
// FromHSV relies on this to accept hues outside 0 to 1.
float Fract(float x) { return x - std::floor(x); }

// A component packed to a byte: times 255, truncated toward zero, the low
// eight bits. A value no int holds (NaN, infinities) packs to 0 rather than
// being converted with undefined behaviour.
int32_t PackByte(float c) {
    // Out-of-range components wrap and are not clamped: 0.5 gives 127.5 and packs to 127, while
    // 1.5 gives 382.5, cut to 382, whose low eight bits are 126.
    const float v = c * 255.0f;
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // takes the early return.
    if (!(std::fabs(v) < 2147483648.0f))
        return 0;
    return static_cast<int32_t>(v) & 0xFF;
}

}  // namespace

// ---------------------------------------------------------------------------
// point

void zb_point::Init(wxPoint* out) { *out = wxPoint(0, 0); }
void zb_point::Init_1(wxPoint* out, int32_t x, int32_t y) { *out = wxPoint(x, y); }
void zb_point::Clone(wxPoint* out, const wxPoint* i) { *out = *i; }
void zb_point::Assign(wxPoint* a, const wxPoint* b) { *a = *b; }
bool zb_point::Eq(const wxPoint* a, const wxPoint* b) { return *a == *b; }
bool zb_point::Neq(const wxPoint* a, const wxPoint* b) { return *a != *b; }

void zb_point::ToString(zb_string* out, const wxPoint* v) {
    // The longest result fits: two numbers of up to 11 characters, three punctuation marks and the
    // terminator make 26.
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", v->x, v->y);
    SetNarrow(out, text);
}

void zb_point::Vec2(float* out, const wxPoint* p) {
    out[0] = static_cast<float>(p->x);
    out[1] = static_cast<float>(p->y);
}

void _f_zb_point::Add_wxPoint(wxPoint* out, const wxPoint* a, const wxPoint* b) { *out = *a + *b; }
void _f_zb_point::Sub_wxPoint(wxPoint* out, const wxPoint* a, const wxPoint* b) { *out = *a - *b; }
void _f_zb_point::AddAssign_wxPoint(wxPoint* a, const wxPoint* b) { *a += *b; }
void _f_zb_point::SubAssign_wxPoint(wxPoint* a, const wxPoint* b) { *a -= *b; }
// The int forms convert the factor and use the same float operators as the float forms. A float
// holds whole numbers exactly up to 16777216, so larger factors may be rounded.
void _f_zb_point::Mul_int(wxPoint* out, const wxPoint* a, int32_t b) { *out = *a * static_cast<float>(b); }
void _f_zb_point::Div_int(wxPoint* out, const wxPoint* a, int32_t b) { *out = *a / static_cast<float>(b); }
void _f_zb_point::MulAssign_int(wxPoint* a, int32_t b) { *a *= static_cast<float>(b); }
void _f_zb_point::DivAssign_int(wxPoint* a, int32_t b) { *a /= static_cast<float>(b); }
void _f_zb_point::Mul_float(wxPoint* out, const wxPoint* a, float b) { *out = *a * b; }
void _f_zb_point::Div_float(wxPoint* out, const wxPoint* a, float b) { *out = *a / b; }
void _f_zb_point::MulAssign_float(wxPoint* a, float b) { *a *= b; }
void _f_zb_point::DivAssign_float(wxPoint* a, float b) { *a /= b; }

// ---------------------------------------------------------------------------
// rect

void zb_rect::Init(wxRect* out) { *out = wxRect(0, 0, 0, 0); }
void zb_rect::Init_1(wxRect* out, int32_t x, int32_t y, int32_t w, int32_t h) { *out = wxRect(x, y, w, h); }
void zb_rect::Assign(wxRect* a, const wxRect* b) { *a = *b; }
void zb_rect::Clone(wxRect* to, const wxRect* i) { *to = *i; }

void zb_rect::ToString(zb_string* out, const wxRect* i) {
    // Four numbers of up to 11 characters, five punctuation marks and the terminator need at most
    // 50.
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", i->x, i->y, i->width, i->height);
    SetNarrow(out, text);
}

// ---------------------------------------------------------------------------
// Color

void zb_Color::Init(ZbColor* out) { *out = ZbColor{0, 0, 0, 0}; }

// Red sits in the lowest byte, then green, blue and alpha, the layout F_Int writes. The bytes FF,
// 00, 00, 80 from lowest to highest give red 1, green 0, blue 0 and alpha 128/255.
void zb_Color::Init_1(ZbColor* out, int32_t color) {
    // Unsigned, so that the shifts bring in zeros even when an alpha of 128 or more makes the int
    // negative.
    const auto u = static_cast<uint32_t>(color);
    *out = ZbColor{static_cast<float>(u & 0xFF) / 255.0f, static_cast<float>((u >> 8) & 0xFF) / 255.0f,
                   static_cast<float>((u >> 16) & 0xFF) / 255.0f, static_cast<float>((u >> 24) & 0xFF) / 255.0f};
}

void zb_Color::Init_2(ZbColor* out, float r, float g, float b, float a) { *out = ZbColor{r, g, b, a}; }
void zb_Color::Assign(ZbColor* to, const ZbColor* i) { *to = *i; }
void zb_Color::Clone(ZbColor* out, const ZbColor* i) { *out = *i; }

void zb_Color::Interpolate(ZbColor* out, const ZbColor* a, const ZbColor* b, float f) {
    // Keeps the result between the two colours: a factor of 2 gives exactly b and -1 gives exactly
    // a. Alpha is blended like the other components.
    f = std::clamp(f, 0.0f, 1.0f);
    const float k = 1.0f - f;
    *out = ZbColor{a->r * k + b->r * f, a->g * k + b->g * f, a->b * k + b->b * f, a->a * k + b->a * f};
}

// Hue is a fraction of a full turn, not degrees. Each channel evaluates the same curve shifted by
// a third of a turn. For h = 0 and s = v = 1, red gets p = 3 and so 1, while green and blue get p
// = 1 and so 0.
void zb_Color::FromHSV(ZbColor* out, float h, float s, float v, float a) {
    auto component = [&](float k) {
        const float p = std::fabs(Fract(h + k) * 6.0f - 3.0f);
        // Cuts the triangle wave p, which runs from 0 to 3, into a flat top, a flat bottom and the
        // ramps between them.
        const float c = std::clamp(p - 1.0f, 0.0f, 1.0f);
        return v * (1.0f - s + s * c);
    };
    *out = ZbColor{component(1.0f), component(2.0f / 3.0f), component(1.0f / 3.0f), a};
}

// Orders the channels in two steps, so that q[0] ends as the largest, and carries along the hue
// offset that belongs to that order. The result reuses the colour fields: r holds hue, g
// saturation, b value, and alpha passes through.
void zb_Color::ToHSV(ZbColor* out, const ZbColor* r) {
    // Keeps both divisions below defined when they would divide by zero: grey has d = 0 and black
    // also has q[0] = 0. Both come out with saturation 0.
    const float e = 1e-10f;
    float p[4];
    if (r->g < r->b) {
        p[0] = r->b, p[1] = r->g, p[2] = -1.0f, p[3] = 2.0f / 3.0f;
    } else {
        p[0] = r->g, p[1] = r->b, p[2] = 0.0f, p[3] = -1.0f / 3.0f;
    }
    float q[4];
    if (r->r < p[0]) {
        q[0] = p[0], q[1] = p[1], q[2] = p[3], q[3] = r->r;
    } else {
        q[0] = r->r, q[1] = p[1], q[2] = p[2], q[3] = p[0];
    }
    // Largest minus smallest channel. For pure green q is (1, 0, -1/3, 0), so d is 1, hue is |-1/3
    // + 0| = 1/3, and saturation and value are 1.
    const float d = q[0] - std::min(q[3], q[1]);
    const double hue = std::fabs(static_cast<double>(q[2]) + static_cast<double>(q[3] - q[1]) / (6.0 * d + e));
    *out = ZbColor{static_cast<float>(hue), d / (q[0] + e), q[0], r->a};
}

void zb_Color::F_White(ZbColor* out) { *out = ZbColor{1, 1, 1, 1}; }
void zb_Color::F_Black(ZbColor* out) { *out = ZbColor{0, 0, 0, 1}; }

// The inverse layout of Init_1, with red lowest. The parts are joined as unsigned values because
// an alpha byte of 128 or more shifted by 24 does not fit a signed int.
int32_t zb_Color::F_Int(const ZbColor* c) {
    const uint32_t packed = static_cast<uint32_t>(PackByte(c->r)) | static_cast<uint32_t>(PackByte(c->g)) << 8 |
                            static_cast<uint32_t>(PackByte(c->b)) << 16 | static_cast<uint32_t>(PackByte(c->a)) << 24;
    return static_cast<int32_t>(packed);
}

// ---------------------------------------------------------------------------
// sprite

static_assert(sizeof(TSprite) == 64, "sprite values are engine sprites");

// Storage the script zeroed but never constructed holds null holders, which
// destroy and assign cleanly; the destructor is called by name so that a
// table pointer of zero is never read.
void zb_sprite::CleanUp(void* s) { static_cast<TSprite*>(s)->TSprite::~TSprite(); }
// Placement new constructs in the given storage without destroying what was there, so a slot that
// already holds a sprite needs CleanUp first. Clone has the same rule, while Assign expects an
// existing value.
void zb_sprite::Init(void* out) { new (out) TSprite(); }
void zb_sprite::Assign(void* a, const void* b) {
    if (a != b)
        *static_cast<TSprite*>(a) = *static_cast<const TSprite*>(b);
}
void zb_sprite::Clone(void* to, const void* i) { new (to) TSprite(*static_cast<const TSprite*>(i)); }
void zb_sprite::ToString(zb_string* out, const TSprite* i) { SetWide(out, i->ToLuaString()); }
void zb_sprite::GetPath(zb_string* out, const TSprite* i) { SetNarrow(out, i->GetPathHolder().mb_str()); }

void zb_sprite::SetPath(TSprite* i, const zb_string* path) {
    // The copy supplies the terminating zero that c_str() promises. The holder receives just a
    // pointer, so the path's length is not passed on.
    const std::string text(path->View());
    i->SetPath(TCharHolder(text.c_str()));
}

// ---------------------------------------------------------------------------
// text

static_assert(sizeof(TTextLanguage) == 40, "text values are engine language texts");

void zb_text::CleanUp(void* s) { static_cast<TTextLanguage*>(s)->~TTextLanguage(); }
void zb_text::Init(void* out) { new (out) TTextLanguage(); }
// Goes through the class's own assignment, so a must already hold a constructed text; raw storage
// belongs to Init or Clone. Assigning a value to itself does nothing.
void zb_text::Assign(void* a, const void* b) {
    if (a != b)
        *static_cast<TTextLanguage*>(a) = *static_cast<const TTextLanguage*>(b);
}
void zb_text::Clone(void* to, const void* i) { new (to) TTextLanguage(*static_cast<const TTextLanguage*>(i)); }
void zb_text::ToString(zb_string* out, const TTextLanguage* i) { SetWide(out, i->ToLuaString()); }
