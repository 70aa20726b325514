// Resolved looks (CssProps), their drawing, the skinned-object layer and the
// transitions between widget states.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/tween.h"
#include "data/brennac.h"
#include "fonts/font.h"
#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/pictures/picture.h"
#include "gui/colorconv.h"
#include "gui/component.h"
#include "gui/guidraw.h"
#include "gui/skinmanager.h"

// A transition lasts 200 ms, so at 16 ms per update it ends on the 13th: 12 updates make 192 ms,
// 13 make 208.
int32_t guiDelta = 16;

namespace {

TShader* recolorShader = nullptr;
TShader* recolorShaderAlpha = nullptr;
bool shadersTried = false;

void makeShaders() {
    // Without a graphics subsystem the flag stays false, so a later call can still create the
    // shaders. Once a subsystem exists there is a single attempt, and a shader that could not be
    // created stays null, which callers must test.
    if (shadersTried || !g_subSys)
        return;
    shadersTried = true;
    recolorShader = g_subSys->CreateShader();
    if (recolorShader)
        recolorShader->Compile("recolor.bin");
    recolorShaderAlpha = g_subSys->CreateShader();
    if (recolorShaderAlpha)
        recolorShaderAlpha->Compile("recoloralpha.bin");
}

// Saturating conversion: hostile sheets may hold any number.
int toInt(double v) {
    // NaN is the one value that differs from itself.
    if (!(v == v))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined behaviour.
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int(v);
}

// Finds a value by kind rather than position, so a border's width and colour may stand in either
// order. Null means the attribute has none of that kind.
const CSSParser::expression* firstOfKind(const CSSParser::attribute* a, int kind) {
    for (const CSSParser::expression& e : a->values)
        if (e.kind == kind)
            return &e;
    return nullptr;
}

// Unpacks a colour with red in the low byte into shader floats and sets alpha to 1. For example
// 0x0088FF becomes about 1.0, 0.53, 0.0.
void setFloat4(TShader* s, const char* name, unsigned c) {
    s->SetFloat4(name, float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f,
                 1.0f);
}

}  // namespace

// ------------------------------------------------------------------ CssProps

CssProps::CssProps(const CssProps& o)
    : gradient(o.gradient),
      backgroundColor(o.backgroundColor),
      textColor(o.textColor),
      textBackgroundColor(o.textBackgroundColor),
      opacity(o.opacity),
      width(o.width),
      height(o.height) {
    // The picture pointer is left null in the copy, because both destructors would otherwise
    // delete the same picture. Image URL and font values also stay at their defaults.
    for (int i = 0; i < 4; ++i) {
        borderColor[i] = o.borderColor[i];
        offset[i] = o.offset[i];
        borderWidth[i] = o.borderWidth[i];
    }
    imageColor[0] = o.imageColor[0];
    imageColor[1] = o.imageColor[1];
}

CssProps::~CssProps() { delete picture; }

void CssProps::Clear() {
    fontSize = -1.0;
    imageUrl.clear();
    repeatImage = false;
    // Deleting the picture makes the next Render load the image that the new state names.
    delete picture;
    picture = nullptr;
    gradient.clear();
    for (int i = 0; i < 4; ++i) {
        borderColor[i] = kNoColour;
        offset[i] = kNoOffset;
        borderWidth[i] = 0;
    }
    // kNoColour means "not set" and is distinct from black, which is 0.
    backgroundColor = textColor = textBackgroundColor = kNoColour;
    opacity = 1.0f;
    width = height = -1;
    imageColor[0] = imageColor[1] = 0xFFFFFFFFu;
}

// Writes the attributes into the target in list order, so a later one overrides an earlier one,
// and fields without an attribute keep their value. Callers rely on this to layer state lists over
// the normal list.
void Apply(CssProps* t, const std::vector<CSSParser::attribute*>& properties, bool scaleSize) {
    for (const CSSParser::attribute* a : properties) {
        const CSSParser::expression* first = a->values.empty() ? nullptr : &a->values[0];
        switch (a->type) {
        case CSSParser::attrBackgroundImage:
            if (first && first->kind == CSSParser::exGradient) {
                t->gradient.clear();
                // Under two colours there is no gradient.
                if (first->arguments.size() >= 2) {
                    t->gradient.emplace_back(int(first->arguments[0].colour), 0.0f);
                    t->gradient.emplace_back(int(first->arguments[1].colour), 1.0f);
                }
            } else if (first) {
                // A value other than a URL or gradient, such as none, removes an image set by an
                // earlier attribute.
                t->imageUrl = first->kind == CSSParser::exUrl ? first->text : std::string();
            }
            break;
        case CSSParser::attrBackgroundRepeat: t->repeatImage = true; break;
        case CSSParser::attrBackgroundColor:
            // A variable that was not resolved is not of colour kind, so the earlier background
            // stays.
            if (first && first->kind == CSSParser::exColour)
                t->backgroundColor = first->colour;
            break;
        case CSSParser::attrBorderTop:
        case CSSParser::attrBorderLeft:
        case CSSParser::attrBorderBottom:
        case CSSParser::attrBorderRight: {
            const int side = a->type == CSSParser::attrBorderTop      ? sideTop
                             : a->type == CSSParser::attrBorderLeft   ? sideLeft
                             : a->type == CSSParser::attrBorderBottom ? sideBottom
                                                                      : sideRight;
            const CSSParser::expression* c = firstOfKind(a, CSSParser::exColour);
            const CSSParser::expression* l = firstOfKind(a, CSSParser::exLength);
            // The attribute replaces the whole side: a value without a colour removes a border
            // that an earlier rule gave, and one without a length sets the width to 0.
            t->borderColor[side] = c ? c->colour : kNoColour;
            t->borderWidth[side] = l ? float(l->number) : 0.0f;
            break;
        }
        case CSSParser::attrRight:
        case CSSParser::attrTop:
        case CSSParser::attrLeft:
        case CSSParser::attrBottom: {
            const int side = a->type == CSSParser::attrRight  ? sideRight
                             : a->type == CSSParser::attrTop  ? sideTop
                             : a->type == CSSParser::attrLeft ? sideLeft
                                                              : sideBottom;
            if (first)
                t->offset[side] = toInt(first->number);
            break;
        }
        case CSSParser::attrWidth:
        case CSSParser::attrHeight: {
            if (!first)
                break;
            int v = toInt(first->number);
            if (scaleSize)
                v = toInt(double(float(v) * SkinManager::Dpi()));
            (a->type == CSSParser::attrWidth ? t->width : t->height) = v;
            break;
        }
        case CSSParser::attrColor:
            // Masking the top byte keeps a set text colour from being equal to kNoColour or to
            // 0xFFFFFFFF, the two "unset" markers.
            if (first && first->kind == CSSParser::exColour)
                t->textColor = first->colour & 0x00FFFFFFu;
            break;
        case CSSParser::attrFontFamily:
            if (first)
                t->fontFamily = first->text;
            break;
        case CSSParser::attrFontSize:
            if (first)
                t->fontSize = first->number;
            break;
        case CSSParser::attrOpacity:
            if (first)
                t->opacity = float(first->number);
            break;
        // One value serves all four insets, two are horizontal then vertical, and four are left,
        // top, right, bottom. With another number of values the insets stay as they are.
        case CSSParser::attrNineRect: {
            const auto& v = a->values;
            if (v.size() == 1)
                for (float& f : t->nineRect)
                    f = float(v[0].number);
            else if (v.size() == 2) {
                t->nineRect[0] = t->nineRect[2] = float(v[0].number);
                t->nineRect[1] = t->nineRect[3] = float(v[1].number);
            } else if (v.size() == 4)
                for (int i = 0; i < 4; ++i)
                    t->nineRect[i] = float(v[size_t(i)].number);
            break;
        }
        case CSSParser::attrTextBackgroundColor: {
            const CSSParser::expression* c = firstOfKind(a, CSSParser::exColour);
            t->textBackgroundColor = c ? c->colour : kNoColour;
            break;
        }
        case CSSParser::attrImageColor:
            // The mask turns white into 0x00FFFFFF, distinct from the unset marker 0xFFFFFFFF. One
            // colour leaves the second slot as it was; Render and GetRecolorShader choose tint or
            // shader by which slots are set.
            if (first) {
                t->imageColor[0] = first->colour & 0x00FFFFFFu;
                if (a->values.size() == 2)
                    t->imageColor[1] = a->values[1].colour & 0x00FFFFFFu;
            }
            break;
        // Paddings, margins, line height and minimum height are not part of a look; RefreshStyle
        // reads them from the normal list.
        default: break;
        }
    }
}

namespace {
// Maps the rectangle type to its coordinate type, so Render calculates in float for rect and in
// double for rectD.
template <class R>
struct Num;
template <>
struct Num<rect> {
    using T = float;
};
template <>
struct Num<rectD> {
    using T = double;
};
}  // namespace

// Paints from back to front: gradient or background colour, then the picture, then the border
// lines. The picture is loaded on the first draw after Clear, so Render cannot be const.
template <class R>
void CssProps::Render(const R& r) {
    using T = typename Num<R>::T;
    GuiPainter& painter = guiPainter();
    const float dpi = SkinManager::Dpi();
    if (!imageUrl.empty() && !picture) {
        picture = new TPictureIO;
        picture->SetScaleFactor(dpi);
        picture->LoadPicture(wxFileName(wxString(imageUrl)), 0);
        picture->RefreshSprite(false);
    }
    // The handle may be null even when a picture object exists, so the drawing below tests the
    // sprite and not the picture.
    TSpriteHandle* sprite = picture ? picture->GetSpriteHandle() : nullptr;
    auto setupRepeat = [&]() {
        if (sprite && graphics)
            if (TTexture* tex = graphics->GetTextureIndex(sprite))
                tex->SetAddressHandling(eInterpolationLinear, eAddressRepeat, 0, 0, 0, 0);
    };
    if (repeatImage)
        setupRepeat();
    const bool anyOffset =
        !(offset[0] == kNoOffset && offset[1] == kNoOffset && offset[2] == kNoOffset && offset[3] == kNoOffset);
    T X = T(r.x), Y = T(r.y);
    if (anyOffset) {
        // A placed box without a size takes the picture's scaled size. It is stored in width and
        // height, so GetRect, which loads nothing, sees it after the first draw.
        if (width == -1 && height == -1) {
            // Without a picture the box is 0 x 0.
            width = picture ? toInt(double(float(picture->GetWidth()) * dpi)) : 0;
            height = picture ? toInt(double(float(picture->GetHeight()) * dpi)) : 0;
        }
        // A right offset places the box's right edge. In a rectangle at 0 with width 200, an
        // offset of 10 and a width of 30 give X = 160, and the box ends at 190.
        if (offset[sideRight] != kNoOffset)
            X += T(r.width) - T(offset[sideRight]) - T(width);
        if (offset[sideTop] != kNoOffset)
            Y += T(offset[sideTop]);
        if (offset[sideBottom] != kNoOffset)
            Y += T(r.height) - T(offset[sideBottom]) - T(height);
        if (offset[sideLeft] != kNoOffset)
            X += T(offset[sideLeft]);
    }
    // A width or height of -1 means "fill the given rectangle" in that direction.
    const T W = width != -1 ? T(width) : T(r.width);
    const T H = height != -1 ? T(height) : T(r.height);
    const wxRect box{int(X), int(Y), int(W), int(H)};
    // Reading entry 1 relies on Apply, which stores either no stops or exactly two. Transitions
    // change their colours but not their number. A gradient hides the background colour.
    if (!gradient.empty())
        painter.Gradient(box, unsigned(gradient[0].first), unsigned(gradient[1].first), 1.0f, opacity);
    else if (backgroundColor != kNoColour)
        painter.Box(box, backgroundColor, float(backgroundColor >> 24) / 255.0f * opacity);
    TShader* shader = nullptr;
    if (sprite) {
        makeShaders();
        // The shader needs both image colours. With one colour set the shader stays null, and the
        // repeat case uses that colour as a tint.
        if (imageColor[0] != 0xFFFFFFFFu && imageColor[1] != 0xFFFFFFFFu && recolorShader) {
            setFloat4(recolorShader, "color1", imageColor[0]);
            setFloat4(recolorShader, "color2", imageColor[1]);
            shader = recolorShader;
        }
        const float pw = float(picture->GetWidth()) * dpi, ph = float(picture->GetHeight()) * dpi;
        if (repeatImage) {
            setupRepeat();
            painter.SetRepeat(true);
            const unsigned tint =
                imageColor[0] != 0xFFFFFFFFu && imageColor[1] == 0xFFFFFFFFu ? imageColor[0] : 0xFFFFFFu;
            // The source is twice the box in each direction, so a box 100 wide shows 200 units of
            // the wrapped picture, which halves the pattern's size.
            painter.Sprite(sprite, wxRect(0, 0, int(2 * W), int(2 * H)),
                           FloatRect{float(X), float(Y), float(W), float(H)}, opacity, tint, shader);
            // The painter is shared, so repeating is switched off again before other drawing.
            painter.SetRepeat(false);
        } else if (nineRect[0] > 0) {
            // An unset background colour gives 0xFFFEFEFC here, which is nearly white.
            const unsigned tint = backgroundColor | 0xFF000000u;
            const float a = nineRect[0] * dpi, b = nineRect[1] * dpi, c = nineRect[2] * dpi, d = nineRect[3] * dpi;
            // The cut positions in the picture. With a scaled width of 30 and insets of 10 they
            // are 0, 10, 20 and 30.
            const int sx[4] = {0, int(a), int(a + (pw - c - a)), int(pw)};
            const int sy[4] = {0, int(b), int(b + (ph - d - b)), int(ph)};
            // The matching edges on screen, taken from the given rectangle and not from the offset
            // box. A width of 100 with insets of 10 gives 0, 10, 90 and 100. If the rectangle is
            // narrower than both insets, the middle part shrinks to 0 instead of turning negative.
            const int dx[4] = {int(T(r.x)), int(T(r.x) + T(a)),
                               int(T(r.x) + T(a) + T(std::max(int(T(r.width) - (T(a) + T(c))), 0))),
                               int(T(r.x) + T(r.width))};
            const int dy[4] = {int(T(r.y)), int(T(r.y) + T(b)),
                               int(T(r.y) + T(b) + T(std::max(int(T(r.height) - (T(b) + T(d))), 0))),
                               int(T(r.y) + T(r.height))};
            // Sizes are differences of the rounded edges, so neighbouring pieces share an edge and
            // leave no gap.
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    painter.Sprite(
                        sprite, wxRect(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]),
                        FloatRect{float(dx[i]), float(dy[j]), float(dx[i + 1] - dx[i]), float(dy[j + 1] - dy[j])},
                        opacity, tint, shader);
        } else {
            painter.Sprite(sprite, wxRect(0, 0, int(pw), int(ph)), FloatRect{float(X), float(Y), float(W), float(H)},
                           opacity, 0xFFFFFFu, shader);
        }
    }
    const int ix = box.x, iy = box.y, iw = box.width, ih = box.height;
    if (borderColor[sideTop] != kNoColour)
        painter.Line(wxPoint(ix, iy), wxPoint(ix + iw, iy), borderColor[sideTop], opacity);
    if (borderColor[sideBottom] != kNoColour) {
        const float bw = borderWidth[sideBottom];
        // The bottom side is the one whose width is used and animated, so it can be fractional and
        // needs a box instead of a line. With Y = 0, H = 40 and a width of 2 it covers 37 to 39.
        // The other sides are drawn as plain lines.
        if (bw != 1.0f)
            painter.BoxF(float(X), float(Y + H - T(1 + bw)), float(W), bw, borderColor[sideBottom], opacity);
        else
            painter.Line(wxPoint(ix, iy + ih), wxPoint(ix + iw, iy + ih), borderColor[sideBottom], opacity);
    }
    if (borderColor[sideLeft] != kNoColour)
        painter.Line(wxPoint(ix, iy), wxPoint(ix, iy + ih), borderColor[sideLeft], opacity);
    if (borderColor[sideRight] != kNoColour)
        painter.Line(wxPoint(ix + iw, iy), wxPoint(ix + iw, iy + ih), borderColor[sideRight], opacity);
}

// The template's body is in this source file, so code elsewhere can link only against the versions
// instantiated here.
template void CssProps::Render<rect>(const rect& r);
template void CssProps::Render<rectD>(const rectD& r);

// Repeats Render's placement in float, without rounding to whole pixels and without loading a
// picture.
rect CssProps::GetRect(const rect& r) const {
    float x = r.x, y = r.y;
    if (offset[sideRight] != kNoOffset)
        x += r.width - float(offset[sideRight]) - float(width);
    if (offset[sideTop] != kNoOffset)
        y += float(offset[sideTop]);
    if (offset[sideBottom] != kNoOffset)
        y += r.height - float(offset[sideBottom]) - float(height);
    if (offset[sideLeft] != kNoOffset)
        x += float(offset[sideLeft]);
    return rect(x, y, width != -1 ? float(width) : r.width, height != -1 ? float(height) : r.height);
}

// ------------------------------------------------------------------ transitions

void interpolate(std::vector<std::pair<int, float>>& out, std::vector<std::pair<int, float>>& from,
                 std::vector<std::pair<int, float>>& to, float t) {
    // Both end points and the target need two stops; otherwise the target stays as it is. Only the
    // colours move, while the stop positions are kept.
    if (out.size() < 2 || from.size() < 2 || to.size() < 2)
        return;
    out[0].first = interpolate(from[0].first, to[0].first, t);
    out[1].first = interpolate(from[1].first, to[1].first, t);
}

namespace {

// The ids follow AttribName. Null means the property is not a colour, and callers use that to go
// on to the float and gradient cases.
unsigned* colourField(CssProps& p, int property) {
    switch (property) {
    case 4: return &p.backgroundColor;
    case 5: return &p.borderColor[sideTop];
    case 6: return &p.borderColor[sideLeft];
    case 7: return &p.borderColor[sideBottom];
    case 8: return &p.borderColor[sideRight];
    case 27: return &p.textColor;
    default: return nullptr;
    }
}

// Applies the transition at eased progress e.
void applyAt(CssProps& p, Transition& t, float e) {
    // Besides the colours, 30 is opacity, 1 is the gradient, and 35, a number the sheet does not
    // use, stands for the bottom border width.
    if (unsigned* c = colourField(p, t.property))
        *c = unsigned(interpolate(int(t.fromColor), int(t.toColor), e));
    else if (t.property == 30)
        p.opacity = (1 - e) * t.fromValue + e * t.toValue;
    else if (t.property == 35)
        p.borderWidth[sideBottom] = (1 - e) * t.fromValue + e * t.toValue;
    else if (t.property == 1)
        interpolate(p.gradient, t.fromStops, t.toStops, e);
}

// Advances every transition of the list by d; finished ones are dropped.
void advance(CssProps& p, std::vector<Transition*>& list, int d) {
    // The index moves on only when nothing was erased, since erasing shifts the next transition
    // into the same place. With d = 0 the current values are written again without time passing.
    for (size_t i = 0; i < list.size();) {
        Transition* t = list[i];
        t->elapsed += d;
        float pr = float(t->elapsed) / 200.0f;
        pr = std::max(0.0f, std::min(1.0f, pr));
        // Easing out moves fast at first: after 100 of 200 ms the progress is already 0.75.
        const float e = float(Easing::QuadOut(double(pr)));
        // Applied before the end test, so the last step writes the exact target value.
        applyAt(p, *t, e);
        if (e == 1.0f) {
            delete t;
            list.erase(list.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// The lists own their transitions, so emptying one without this function would leak them.
void clearList(std::vector<Transition*>& list) {
    for (Transition* t : list)
        delete t;
    list.clear();
}

}  // namespace

// Rebuilds the look from the normal list plus the lists for the state bits: 1 disabled, 2 hover, 4
// down, 8 active. Disabled rules out hover, and later lists override earlier ones. Code 6, for
// example, applies normal, then hover, then down.
void CssSkinnedObject::applyCode(int32_t code) {
    props.Clear();
    if (!states)
        return;
    Apply(&props, states->lists[0], false);
    if (code & 1)
        Apply(&props, states->lists[2], false);
    else if (code & 2)
        Apply(&props, states->lists[3], false);
    if (code & 4)
        Apply(&props, states->lists[1], false);
    if (code & 8)
        Apply(&props, states->lists[4], false);
}

// Creates a transition for each animated property that differs between the old look and props,
// which must already hold the new state. The caller owns the results through the list.
void CssSkinnedObject::compare(const CssProps& old, std::vector<Transition*>& into) {
    const int order[6] = {6, 8, 5, 7, 27, 4};
    for (int prop : order) {
        // The cast is harmless because the field is just read. The six ids in the order array are
        // all colours, so the pointer is not null.
        const unsigned o = *colourField(const_cast<CssProps&>(old), prop);
        const unsigned n = *colourField(props, prop);
        if (o == n)
            continue;
        Transition* t = new Transition;
        t->property = prop;
        t->fromColor = o;
        t->toColor = n;
        // The marker is not a real colour to blend from, so the start becomes the target colour
        // with a zero top byte: towards 0xFF336699 it is 0x00336699. The next test does the same
        // for a colour that disappears.
        if (o == kNoColour)
            t->fromColor = n & 0x00FFFFFFu;
        if (n == kNoColour)
            t->toColor = t->fromColor & 0x00FFFFFFu;
        into.push_back(t);
    }
    if (old.gradient != props.gradient) {
        // A gradient given in one state only switches at once.
        if (old.gradient.size() >= 2 && props.gradient.size() >= 2) {
            Transition* t = new Transition;
            t->property = 1;
            t->fromStops = old.gradient;
            t->toStops = props.gradient;
            into.push_back(t);
        }
    }
    auto floatTr = [&](int prop, float o, float n) {
        if (o == n)
            return;
        Transition* t = new Transition;
        t->property = prop;
        t->fromValue = o;
        t->toValue = n;
        into.push_back(t);
    };
    floatTr(30, old.opacity, props.opacity);
    floatTr(35, old.borderWidth[sideBottom], props.borderWidth[sideBottom]);
}

// Called on each draw: it switches the look if the state changed and then moves the transitions on
// by guiDelta. A negative row means one state for the whole widget. Otherwise every row has its
// own state code and transitions, while all rows share props.
void CssSkinnedObject::UpdateState(bool enabled, bool hover, bool down, bool active, int row) {
    // Enabled and hovered gives 2; disabled and active gives 9.
    const int32_t code = (enabled ? 0 : 1) + 2 * hover + 4 * down + 8 * active;
    if (row < 0) {
        if (code != stateCode) {
            // Taken before applyCode clears props. It holds the values on screen, even halfway
            // through a transition, so a quick change of state continues from there without a
            // jump.
            const CssProps snapshot(props);
            clearList(transitions);
            applyCode(code);
            stateCode = code;
            compare(snapshot, transitions);
        }
        advance(props, transitions, guiDelta);
        return;
    }
    // New rows start as enabled and idle, with a null list meaning that nothing is running.
    if (rowStateCodes.size() <= size_t(row)) {
        rowStateCodes.resize(size_t(row) + 1, 0);
        rowTransitions.resize(size_t(row) + 1, nullptr);
    }
    // These references must be taken after the resize, which may move the elements.
    int32_t& stored = rowStateCodes[size_t(row)];
    std::vector<Transition*>*& list = rowTransitions[size_t(row)];
    // props may still show another row's state, so this row's last look is restored first.
    if (stateCode != stored) {
        applyCode(stored);
        stateCode = stored;
    }
    if (code != stored) {
        // An advance of 0 puts the half-finished values back into props, so the snapshot starts
        // from what the row last showed.
        if (list)
            advance(props, *list, 0);
        const CssProps snapshot(props);
        if (list)
            clearList(*list);
        applyCode(code);
        stored = code;
        stateCode = code;
        if (!list)
            list = new std::vector<Transition*>;
        compare(snapshot, *list);
    }
    if (list) {
        advance(props, *list, guiDelta);
        // An idle row gives its list back, so memory is used just for rows that are moving.
        if (list->empty()) {
            delete list;
            list = nullptr;
        }
    }
}

// Puts the row's target values into props after it was drawn, without touching the transitions.
// The next row with the same state code skips applyCode and would otherwise inherit this row's
// halfway colours.
void CssSkinnedObject::SetEndState(int row) {
    if (row < 0 || size_t(row) >= rowTransitions.size() || !rowTransitions[size_t(row)])
        return;
    for (Transition* t : *rowTransitions[size_t(row)]) {
        if (unsigned* c = colourField(props, t->property))
            *c = t->toColor;
        else if (t->property == 30)
            props.opacity = t->toValue;
        else if (t->property == 35)
            props.borderWidth[sideBottom] = t->toValue;
        else if (t->property == 1 && props.gradient.size() >= 2 && t->toStops.size() >= 2) {
            props.gradient[0].first = t->toStops[0].first;
            props.gradient[1].first = t->toStops[1].first;
        }
    }
}

// ------------------------------------------------------------------ CssSkinnedObject

CssSkinnedObject::CssSkinnedObject() : font(&curFont) {}

// Deleting the states frees the pointer lists but not the attributes, which belong to the sheet.
// The font is not deleted either, as it is shared.
CssSkinnedObject::~CssSkinnedObject() {
    delete states;
    clearList(transitions);
    for (std::vector<Transition*>* l : rowTransitions)
        if (l) {
            clearList(*l);
            delete l;
        }
}

// Must hold before the lists are used, since their pointers lead into the rules of the sheet they
// were built on.
bool CssSkinnedObject::StyleCurrent() const { return states && states->generation == cssStylesheet.generation; }

void CssSkinnedObject::RefreshStyle() {
    if (states) {
        if (StyleCurrent())
            return;
        // Built on an older sheet: its lists point into rules that are gone.
        delete states;
        states = nullptr;
        // No real code is -1, so the next UpdateState applies its state afresh.
        stateCode = -1;
        clearList(transitions);
        for (std::vector<Transition*>*& l : rowTransitions)
            if (l) {
                clearList(*l);
                delete l;
                l = nullptr;
            }
        // Keeps the number of rows but sets them back to the idle state.
        rowStateCodes.assign(rowStateCodes.size(), 0);
    }
    // An object that is not a Component has no place in the hierarchy and gets no style.
    owner = dynamic_cast<Component*>(this);
    if (!owner)
        return;
    // These buffers are reused between calls to save allocations. All widgets share them, so calls
    // must not overlap.
    static std::vector<std::string> hierarchy;
    static std::vector<CSSParser::selector> selList;
    hierarchy.clear();
    owner->BuildDomHierarchy(hierarchy);
    // The widget is not attached below the root container yet. states stays null, so a later call
    // tries again.
    if (hierarchy.empty() || hierarchy[0] != "basecontainer")
        return;
    selList.clear();
    selList.push_back({SkinManager::skinName, 0});
    for (const std::string& n : hierarchy)
        selList.push_back({n, 0});
    states = cssStylesheet.GetAllStates(selList);
    if (!owner->GetDomNameExtra().empty())
        cssStylesheet.AppendSelector(states->lists[0], selList, owner->GetDomNameExtra());
    // Variables are looked up among the custom properties of the same list, and the first match
    // wins. The attributes are pointers into the sheet, so the value is written into the rule
    // itself.
    for (int l : {4, 2, 1, 5, 7, 6, 3, 0}) {
        std::vector<CSSParser::attribute*>& list = states->lists[l];
        for (CSSParser::attribute* a : list)
            for (CSSParser::expression& e : a->values) {
                if (e.kind != CSSParser::exVar)
                    continue;
                // A definition holds its name in value 0 and its content in value 1, hence the
                // test for two values.
                for (CSSParser::attribute* def : list)
                    if (def->type == CSSParser::attrCustom && def->values.size() >= 2 &&
                        def->values[0].text == e.text) {
                        // A copy first: the definition may be this very expression's list.
                        CSSParser::expression v = def->values[1];
                        e = std::move(v);
                        break;
                    }
            }
    }
    // Spacing comes from the normal list alone, so it does not change with the widget's state. The
    // last attribute of a kind wins.
    for (const CSSParser::attribute* a : states->lists[0]) {
        if (a->values.empty())
            continue;
        const float v = float(a->values[0].number);
        switch (a->type) {
        case CSSParser::attrPaddingLeft: padding[0] = v; break;
        case CSSParser::attrPaddingRight: padding[2] = v; break;
        case CSSParser::attrPaddingTop: padding[1] = v; break;
        case CSSParser::attrPaddingBottom: padding[3] = v; break;
        case CSSParser::attrMarginLeft: margin[0] = v; break;
        case CSSParser::attrMarginRight: margin[2] = v; break;
        case CSSParser::attrMarginTop: margin[1] = v; break;
        case CSSParser::attrMarginBottom: margin[3] = v; break;
        case CSSParser::attrLineHeight: lineHeight = toInt(a->values[0].number); break;
        case CSSParser::attrMinHeight: minHeight = toInt(a->values[0].number); break;
        default: break;
        }
    }
    props.Clear();
    glyphProps.Clear();
    glyph2Props.Clear();
    checkedGlyphProps.Clear();
    Apply(&props, states->lists[0], false);
    if (!states->lists[5].empty())
        Apply(&glyphProps, states->lists[5], true);
    if (!states->lists[7].empty())
        Apply(&glyph2Props, states->lists[7], true);
    if (!states->lists[6].empty())
        Apply(&checkedGlyphProps, states->lists[6], true);
    // An existing value is kept; ReloadStyle unsets it to have it worked out again. For a gradient
    // the middle colour stands for the whole background.
    if (textBackground == kNoColour)
        textBackground = props.gradient.size() >= 2
                             ? unsigned(colorMiddle(props.gradient[0].first, props.gradient[1].first))
                             : props.backgroundColor;
    // Disabled text looks like normal text unless the disabled list names its own colour.
    currentTextColor = disabledTextColor = props.textColor;
    for (const CSSParser::attribute* a : states->lists[2])
        if (a->type == CSSParser::attrColor && !a->values.empty() && a->values[0].kind == CSSParser::exColour)
            disabledTextColor = a->values[0].colour & 0x00FFFFFFu;
    if (props.fontFamily.empty() && props.fontSize == -1.0) {
        font = &curFont;
        return;
    }
    // Family and size identify a font, so widgets with the same pair share one object. No family
    // and a size of 14 give ";14.000000".
    char key[512];
    std::snprintf(key, sizeof key, "%s;%f", props.fontFamily.c_str(), props.fontSize);
    auto it = fonts.find(key);
    if (it != fonts.end()) {
        font = it->second;
        return;
    }
    TFreetypeFont* f = new TFreetypeFont;
    font = f;
    const std::string& fam = props.fontFamily;
    const std::string file = fam.find(".ttf") != std::string::npos
                                 ? (SkinManager::instance ? SkinManager::instance->folder : std::string()) + fam
                                 : GetSystemFontFile(fam.empty() ? "Arial" : fam);
    // A size of -1 means the sheet gave none. That and unusable sizes become 12.
    double size = props.fontSize == -1.0 ? 12.0 : props.fontSize;
    if (!std::isfinite(size) || size < 1 || size > 1000)
        size = 12.0;
    f->CreateFont(wxString(file), float(size), 0xFFFFFF, false, 10.0f, 0xFF0000, false, wxPoint(1, 1), 0);
    if (file.find("DINPro") != std::string::npos && !TBrennac::IsBrnPlayerMode()) {
        std::string medium = file;
        for (size_t at = medium.find("DINPro-Light"); at != std::string::npos;
             at = medium.find("DINPro-Light", at + 13))
            medium.replace(at, 12, "DINPro-Medium");
        TFreetypeFont* sub = new TFreetypeFont;
        sub->CreateFont(wxString(medium), float(size), 0xFFFFFF, false, 10.0f, 0xFF0000, false, wxPoint(1, 1), 0);
        f->AddSubtype(sub);
        // Stored under its own key so the map keeps it as long as the parent font that refers to
        // it.
        fonts[std::string(key) + ";sub"] = sub;
    }
    f->subpixel = true;
    f->bgColor = 0xFFFFFF;
    f->StringLength(
        std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW!\xEF\xBF\xBD$%&/()=?\xEF\xBF\xBD*+~#'"));
    // Set after the sample string was measured, in the same order as LoadSkin uses for curFont.
    f->frozenMetrics = true;
    f->alpha = props.opacity;
    fonts[key] = f;
}

void CssSkinnedObject::ReloadStyle() {
    // RefreshStyle fills textBackground only when it is unset, so it has to be cleared first.
    textBackground = kNoColour;
    currentTextColor = 0xFFFFFFFFu;
    font = &curFont;
    RefreshStyle();
}

unsigned CssSkinnedObject::GetTextColor() const {
    // 0xFFFFFFFF means no style has set a colour yet, so the toolkit font's colour is used.
    return currentTextColor == 0xFFFFFFFFu ? unsigned(curFont.textColor) : currentTextColor;
}

template <class R>
void CssSkinnedObject::fill(const R& r, bool enabled, bool hover, bool down, bool active, int row) {
    // Draws nothing without a style for the current sheet, so RefreshStyle has to run first.
    if (!StyleCurrent())
        return;
    UpdateState(enabled, hover, down, active, row);
    currentOpacity = props.opacity;
    currentTextColor = props.textColor;
    // The colour behind the text: the explicit text background, else the middle of the gradient,
    // else the background colour.
    unsigned T = props.textBackgroundColor;
    if (T == kNoColour)
        T = props.gradient.size() >= 2 ? unsigned(colorMiddle(props.gradient[0].first, props.gradient[1].first))
                                       : props.backgroundColor;
    textBackground = T;
    if (font) {
        // With no background of its own the widget uses the colour beneath it. If that is unset
        // too, the font keeps its earlier background.
        if (T == kNoColour) {
            if (underlayColor != kNoColour)
                font->bgColor = int(underlayColor & 0x00FFFFFFu);
        } else {
            font->bgColor = underlayColor == kNoColour ? int(T & 0x00FFFFFFu)
                                                       : int(unsigned(Mix(int(underlayColor), int(T))) & 0x00FFFFFFu);
        }
        // The font is shared between widgets, so its colours and alpha are set on each fill, ready
        // for the text drawn after it.
        font->prevTextColor = font->textColor;
        font->textColor = int(props.textColor);
        font->alpha = props.opacity;
    }
    props.Render(r);
    glyphProps.Render(r);
    // Must follow the drawing, because it replaces the halfway values with the final ones.
    if (row != -1)
        SetEndState(row);
}

void CssSkinnedObject::DoFill(const rect& r, bool enabled, bool hover, bool down, bool active, int row) {
    fill(r, enabled, hover, down, active, row);
}

void CssSkinnedObject::DoFill(const rectD& r, bool enabled, bool hover, bool down, bool active) {
    fill(r, enabled, hover, down, active, -1);
}

// Check glyphs are not part of fill, so the caller decides when they appear.
void CssSkinnedObject::DoGlyph(const rect& r, bool second) {
    if (!StyleCurrent() || states->lists[6].empty())
        return;
    (second ? glyph2Props : checkedGlyphProps).Render(r);
}

// Null means draw without recolouring, either because no image colour is set or because the shader
// could not be created. One colour selects the alpha shader, two the full one. The colours are set
// on shared shaders, so the result must be used before another widget asks for it.
TShader* CssSkinnedObject::GetRecolorShader() {
    makeShaders();
    if (props.imageColor[0] == 0xFFFFFFFFu)
        return nullptr;
    if (props.imageColor[1] == 0xFFFFFFFFu) {
        if (recolorShaderAlpha)
            setFloat4(recolorShaderAlpha, "color1", props.imageColor[0]);
        return recolorShaderAlpha;
    }
    if (recolorShader) {
        setFloat4(recolorShader, "color1", props.imageColor[0]);
        setFloat4(recolorShader, "color2", props.imageColor[1]);
    }
    return recolorShader;
}

std::string CssSkinnedObject::GetCss() {
    // RefreshStyle may not have run yet, so the owner is looked up here as well.
    if (!owner)
        owner = dynamic_cast<Component*>(this);
    if (!owner)
        return std::string();
    static std::vector<std::string> hierarchy;
    hierarchy.clear();
    owner->BuildDomHierarchy(hierarchy);
    if (hierarchy.empty() || hierarchy[0] != "basecontainer")
        return std::string();
    std::vector<CSSParser::selector> path;
    for (const std::string& n : hierarchy)
        path.push_back({n, 0});
    return cssStylesheet.DebugInfo(path);
}
