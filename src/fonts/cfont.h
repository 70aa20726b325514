// Game fonts: the run-time form of the game's Font objects (bitmap fonts made
// from a letter picture, TrueType fonts, and fonts linked to another Font
// object), their measuring, line splitting and printing, the full-size text
// pass, and the font manager that owns them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "files/signalslot.h"
#include "fonts/font.h"
#include "graphics/mathtypes.h"

class TPictureIO;
class TFontManager;

enum TextAlignmentEnum : int {
    eAlignLeft = 0,
    eAlignRight = 1,
    eAlignCentered = 2,
    eAlignLeftWithCenterPos = 3,
    eAlignRightWithCenterPos = 4,
    eAlignCenteredWithLeftPos = 5,
};

// Font fields the game fonts read.
namespace FontField {
enum : int {
    Letters = 143,
    Sprite = 248,
    Alphabet = 249,
    LetterSpacing = 250,
    VerticalLetterSpacing = 540,
    SpaceWidth = 623,
    AutoLineBreak = 634,
    LineWidth = 635,
    Kerning = 703,
    TrueType = 769,
    LinkedFont = 770,
    TrueTypePath = 771,
    Size = 772,
    Color = 773,
    Border = 774,
    BorderColor = 775,
    BorderSize = 776,
    Shadow = 777,
    ShadowOffset = 778,
    Subtypes = 934,
    ShadowColor = 947,
};
}

// One letter of a bitmap font. Advances and offsets are full ints: letters
// and space widths of 128 pixels and more keep their size.
struct TLetter {
    int code = 0;
    wxRect rect;
    int advance = 0;
    int xOffset = 0, yOffset = 0;
};

class TCFont;

// One print queued for the full-size pass; it owns copies of everything it
// draws, so the caller's lists may go before the pass runs.
struct SFontDraw {
    bool useMatrix = false;
    int color = -1;
    float alpha = 1;
    float scale = 1;
    float x = 0, y = 0;
    bool block = false;
    std::vector<wxString> lines;
    std::vector<int> lineOffsets;
    std::vector<region> regions;
    TextAlignmentEnum align = eAlignLeft;
    TMatrix3 matrix;
    TCFont* font = nullptr;
    int onlyLine = -1;
    wxString text;
    std::vector<std::pair<float, float>> positions;
};

struct SFullSizeFont {
    std::unique_ptr<TFreetypeFont> font;
    std::string key;
    int age = 0;
};

class TCFont final : public TEventHandlerInterface, public TBrnObjRef {
public:
    TCFont(const TBrnObjRef& font, TFontManager* owner);
    ~TCFont();
    TCFont(const TCFont&) = delete;
    TCFont& operator=(const TCFont&) = delete;

    void OnEvent(int field, TBrennacObject* object) override;
    void CheckFreetypeFont();
    void EnsureSpriteLoaded();

    void GetTextDimension(const wxString& text, wxPoint& size) const;
    void GetTextDimension(const std::vector<wxString>& lines, wxPoint& size) const;
    int GetLineHeight() const;
    int GetCharWidth(wchar_t c) const;
    TLetter GetLetter(wchar_t c) const;
    int GetCharSpacing(wchar_t following, wchar_t previous) const;
    static int GetTextStartPos(TextAlignmentEnum align, int pos, int lineWidth, int blockWidth);

    void SplitIntoLines(const wxString& text, std::vector<wxString>& lines, int maxWidth, bool keepSpace) const;
    void PerformAutoLineBreak(const wxString& text, std::vector<wxString>& lines, bool keepSpace) const;

    void PrintText(const TMatrix3& matrix, const wxString& text, TextAlignmentEnum align, const wxPoint& pos,
                   float alpha, int color, bool useMatrix);
    void PrintTextLines(const TMatrix3& matrix, const std::vector<wxString>& lines, const std::vector<int>& lineWidths,
                        TextAlignmentEnum align, const wxPoint& pos, float alpha, int color, bool clampToScreen,
                        bool useMatrix, std::vector<FXTag*>* tags, std::vector<int>* lineOffsets, int onlyLine);

    static void DrawFullSizeText();
    static bool RenderTextAtFullSize;
    static std::vector<SFontDraw> fullSizeDrawList;
    static std::vector<SFullSizeFont> fullSizeFonts;

    TFreetypeFont* GetFreetypeFont() const { return m_ttf; }
    bool IsTrueType() const { return m_trueType; }
    // The font at the end of the link chain; null when a link is broken.
    const TCFont* Resolve(int* linkColor = nullptr) const;
    const std::map<wchar_t, TLetter>& Letters() const { return m_letters; }
    int TextureHeight() const { return m_texHeight; }
    TPictureIO* Picture() const { return m_picture.get(); }

private:
    bool createTrueType(TFreetypeFont& font, const TBrnObjRef& fields, float scale) const;
    void measureReference(TFreetypeFont& font) const;
    int bitmapWidth(const wxString& text, size_t from, size_t to) const;

    TFreetypeFont* m_ttf = nullptr;
    TBrnObjRef m_linked;
    TBrnObjRef m_self;
    std::unique_ptr<TPictureIO> m_picture;
    std::map<wchar_t, TLetter> m_letters;
    std::vector<wxRect> m_trimmed;
    std::vector<wxRect> m_rects;
    int m_texHeight = 0;
    int m_letterSpacing = 0;
    int m_lineHeight = 0;
    std::map<int64_t, int> m_kerning;
    TFontManager* m_owner = nullptr;
    bool m_registered = false;
    bool m_trueType = false;
    wxString m_alphabet;
};

class TFontManager : public TSignalSlot {
public:
    // Signals of the video player: a subtitle (text1, point, font object
    // number in values[0]) and one centred text.
    enum : int { eSignalSubtitle = 8196, eSignalCenteredText = 8195 };

    TFontManager() = default;
    ~TFontManager() override;
    TFontManager(const TFontManager&) = delete;
    TFontManager& operator=(const TFontManager&) = delete;

    void Initialize(TBList& fonts);
    TCFont* GetFont(const TBrnObjRef& font) const;
    TCFont* GetFontByNumber(int number) const;
    TCFont* GetCurrentFont() const;
    void SetCurrentFont(const TBrnObjRef& font, bool create);
    void SetCurrentFont(int& index);
    int GetFontCount() const { return int(m_fonts.size()); }
    TCFont* GetFontAt(int index) const;
    int GetLineHeight() const;
    void GetTextDimension(const wxString& text, wxPoint& size) const;
    void GetTextDimension(const std::vector<wxString>& lines, wxPoint& size) const;
    void PrintText(const TMatrix3& matrix, const wxString& text, TextAlignmentEnum align, const wxPoint& pos,
                   float alpha, bool useMatrix);
    void PrintTextLines(const TMatrix3& matrix, const std::vector<wxString>& lines, const std::vector<int>& lineWidths,
                        TextAlignmentEnum align, const wxPoint& pos, float alpha, bool clampToScreen, bool useMatrix,
                        std::vector<FXTag*>* tags, std::vector<int>* lineOffsets, int onlyLine);
    void PerformAutoLineBreak(const wxString& text, std::vector<wxString>& lines, bool keepSpace) const;
    void SplitTexts(std::vector<wxString>& texts, int maxWidth) const;
    // Once a frame: full glyph atlases start over.
    void CheckFonts();
    void Signal(const TSignalData& in, TSignalData& out) override;

private:
    std::unordered_map<int, size_t> m_index;
    std::vector<TCFont*> m_fonts;
    size_t m_current = SIZE_MAX;  // none
};
