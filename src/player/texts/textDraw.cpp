// Placing a spoken text next to its speaker and drawing a displayed text.
#include "base/wxlog.h"
#include "data/schema/character.h"
#include "graphics/mathtypes.h"
#include "player/texts/gameText.h"
#include "player/texts/textServices.h"
#include "script/argument.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "script/playercommands.h"

// The script hook goes first, and its yes means that the position is settled. Otherwise the text
// goes above the speaker's sprite, or beside it, and is then pushed back inside the allowed area.
// Without a speaker the stored position stays as it is.
void TGText::CalculateTextPos() {
    TArgument placed;
    placed.SetType(eArgBool);
    if (callHook(TextScriptNames().setTextPosition, "TextPositionHook", placed) && placed.GetBool())
        return;
    if (!m_speaker || !g_textGameControl)
        return;
    // Tells Draw that the position can be kept while the speaker stands still.
    m_placedFromSpeaker = true;
    const wxRect s = m_speaker->GetCurrentSpriteRect();
    TFontManager* fm = g_textGameControl->GetFontManager();
    wxPoint size(0, 0);
    if (fm) {
        // The font has to be current before the lines are measured; without a font manager the
        // size stays 0 by 0.
        fm->SetCurrentFont(GetLink(TextFont), false);
        fm->GetTextDimension(m_lines, size);
    }
    const int w = size.x, h = size.y;
    const TTextSceneScroll scroll = g_textGameControl->GetSceneScroll();
    // Background texts may lie anywhere in the scene, others only in the part now scrolled into
    // view.
    const wxRect a = GetBool(TextBackground)
                         ? wxRect(0, 0, scroll.sceneWidth, scroll.sceneHeight)
                         : wxRect(int(scroll.scrollX), int(scroll.scrollY), scroll.visibleWidth, scroll.visibleHeight);
    const bool centred = GetInt(TextAlignment) == eAlignCentered;
    wxRect r(0, 0, w, h);
    if (s.GetTop() < h) {
        // No room above: beside the sprite, on the side with more room.
        r.x = (s.GetLeft() - a.GetLeft()) > (a.GetRight() - s.GetRight()) ? s.GetLeft() - w : s.GetRight();
        r.y = s.GetTop();
    } else {
        // For a sprite at left 100 with width 60 and a centred text 80 wide, the box starts at 130
        // - 40 = 90; other alignments start at 130.
        r.x = s.GetLeft() + s.GetWidth() / 2 - (centred ? w / 2 : 0);
        r.y = s.GetTop() - h;
    }
    int x = r.GetLeft() < a.GetLeft() ? a.GetLeft() : r.GetRight() > a.GetRight() ? a.GetRight() - w : r.GetLeft();
    const int y = r.GetTop() < a.GetTop() ? a.GetTop() : r.GetBottom() > a.GetBottom() ? a.GetBottom() - h : r.GetTop();
    // The box was clamped by its left edge, but a centred text stores its middle: 90 becomes 130
    // again.
    if (centred)
        x += w / 2;
    SetValue(TextPosition, wxPoint(x, y), eSendNever);
}

void TGText::Draw(const TMatrix3& matrix, float alpha, bool direct, wxPoint position, int alignment) {
    if (m_paused || !g_textGameControl)
        return;
    TFontManager* fm = g_textGameControl->GetFontManager();
    if (fm)
        fm->SetCurrentFont(GetLink(TextFont), false);
    if (GetStr(TextCurrentText).empty())
        return;
    if (m_speaker && m_speaker->GetObject().GetLink(TTCharacter::CharacterScene) != g_textGameControl->GetScene())
        return;
    // Placement is repeated on each draw unless a standing speaker has already placed the text, so
    // a walking speaker's text follows and the position hook keeps being asked.
    if (!(m_speaker && !m_speaker->IsWalking() && m_placedFromSpeaker))
        CalculateTextPos();
    wxPoint p = GetPoint(TextPosition);
    // Works on a copy, so the stored position stays unscaled and the factor does not build up from
    // draw to draw.
    if (m_scalePosition) {
        p.x = int(float(p.x) * matrix.m[0]);
        p.y = int(float(p.y) * matrix.m[0]);
    }
    // A speaker's text takes the speaker's own alpha in place of the caller's.
    if (m_speaker)
        alpha = m_speaker->GetAlpha();
    const int align = alignment == -1 ? GetInt(TextAlignment) : alignment;

    bool handled = false;
    for (auto& hook : TextTypedHooks().render)
        handled = hook(*this, m_lines, m_lineWidths, p, alpha, GetInt(TextAlignment));
    const wxString renderHook = TextScriptNames().textRender;
    // The caller's position counts only when the Lua hook is not run, and an x of -1 means that
    // none was given.
    if (renderHook.empty() || direct) {
        if (position.x != -1)
            p = position;
    } else {
        LuaDebugName("TextRenderHook");
        TArgument object, lines, widths, point, alignArg, alphaArg, result;
        object.Set(static_cast<const TBrnObjRef&>(*this));
        std::vector<TCharHolder> texts;
        for (const wxString& l : m_lines)
            texts.emplace_back(l);
        lines.Set(texts);
        widths.Set(m_lineWidths);
        point.Set(p);
        alignArg.Set(GetInt(TextAlignment));
        alphaArg.Set(double(alpha));
        result.SetType(eArgBool);
        std::vector<TArgument*> in{&object, &lines, &widths, &point, &alignArg, &alphaArg}, out{&result};
        // A failed call leaves `handled` as the typed hooks set it, so a script error does not by
        // itself suppress the text.
        if (LuaExecuteFunction(renderHook.mb_str(), in, out))
            handled = result.GetBool();
    }
    if (!handled && fm)
        fm->PrintTextLines(matrix, m_lines, m_lineWidths, TextAlignmentEnum(align), p, alpha, !m_positionSetFromOutside,
                           m_scalePosition, &m_tags, &m_lineStarts, -1);
}
