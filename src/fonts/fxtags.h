// Text effect tags as the font layer sees them: colour, transition and
// effect tags, the tagged ranges (regions) a print hands to the layout, the
// per-glyph effect records of the text effect shader, writing-direction runs
// and the run lists that decide which glyphs share one effect record.
//
// Character index: position in the text without its tags, not counting line
// feeds and carriage returns. Glyph index: the same without tabs and spaces.
// Times are seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/wxstring.h"

// One per-glyph effect record: four groups of four floats, each one uniform
// of the text effect shader.
struct shaderfxoptions {
    float x_y_sX_sY[4] = {0, 0, 1, 1};  // offset x, y; scale x, y
    float color[4] = {1, 1, 1, 1};      // red, green, blue, alpha
    float rZ_cX_cY_[4] = {0, 0, 0, 0};  // angle, centre x, centre y, unused
    float cut_smooth_dirx_diry[4] = {-1000, -1, 0, 0};
};

class FXTag;

// A tagged character range [start, end) for one print.
struct region {
    size_t start = 0;
    size_t end = 0;
    int32_t colour = -1;   // -1 none
    int32_t subfont = -1;  // -1 none
    FXTag* tag = nullptr;  // writes effect records; null for none
};

class FXTag {
public:
    virtual ~FXTag() = default;
    virtual void Parse(const std::vector<wxString>& args) { (void)args; }
    virtual void Apply(region& r) { (void)r; }
    virtual void Write(int start, int glyphCount, std::vector<shaderfxoptions>& records, std::vector<int>& glyphRecords,
                       std::vector<uint8_t>& mask, const std::vector<float>& quads, float lineHeight) {
        (void)start, (void)glyphCount, (void)records, (void)glyphRecords, (void)mask, (void)quads, (void)lineHeight;
    }
    virtual void Update(float dt) { (void)dt; }
    // The tag's runs over the string's glyphs; rebuilds the word lists
    // (word-wise) or the letter count (letter-wise) and sets the run count.
    virtual std::vector<int> Indizes(int start, int charCount, int glyphCount, std::vector<uint8_t>& mask);

    // Calls back once per effect record the tag's glyphs in the string use:
    // (record, word start, first, count, word, sixth, offset).
    void ApplyWrite(int start, std::vector<uint8_t>& mask,
                    const std::function<void(int, int, int, int, int, int, int)>& callback);

    // The tag's glyphs in a string: first glyph, glyph count and the number of
    // the tag's characters before the string. False when nothing lies in it.
    bool GlyphsInString(int start, const std::vector<uint8_t>& mask, int& first, int& count, int& before) const;

    std::vector<int> wordLetters;
    std::vector<int> wordChars;
    int start = -1;
    int end = -1;
    int glyphStart = -1;
    int glyphEnd = -1;
    int letterCount = 0;
    wxString name;
    wxString argumentText;
    wxString coveredText;
    int unit = 0;  // 0 whole text, 1 word-wise, 2 letter-wise
    bool transition = false;
    int runCount = 0;
};

class ColorTag : public FXTag {
public:
    void Parse(const std::vector<wxString>& args) override;
    void Apply(region& r) override;
    void Write(int start, int glyphCount, std::vector<shaderfxoptions>& records, std::vector<int>& glyphRecords,
               std::vector<uint8_t>& mask, const std::vector<float>& quads, float lineHeight) override;
    uint32_t colour = 0;  // 0x00BBGGRR
};

class SubfontTag : public FXTag {
public:
    void Apply(region& r) override { r.subfont = subfont; }
    int subfont = 0;
};

enum TransitionTypeEnum : int {
    eTransMoveUp = 0,
    eTransMoveDown,
    eTransMoveLeft,
    eTransMoveRight,
    eTransMoveRandom,
    eTransSlideUp,
    eTransSlideDown,
    eTransSlideLeft,
    eTransSlideRight,
    eTransSlideRandom,
    eTransFade,
    eTransWipe,
    eTransScale,
};

class TransitionTag : public FXTag {
public:
    void Parse(const std::vector<wxString>& args) override;
    void Apply(region& r) override { r.tag = this; }
    void Write(int start, int glyphCount, std::vector<shaderfxoptions>& records, std::vector<int>& glyphRecords,
               std::vector<uint8_t>& mask, const std::vector<float>& quads, float lineHeight) override;
    void Update(float dt) override { elapsed += dt; }
    // When the transition has fully run: run count x step + duration + delay.
    float EndTime() const { return float(runCount) * step + duration + delay; }

    float elapsed = 0;
    float duration = 1.0f;
    float step = 0.5f;
    float delay = 0;
    bool reverse = false;
    int easing = 0;
    int type = 0;
};

enum EffectModeEnum : int { eEffectTilt = 0, eEffectWiggle = 1, eEffectPulse = 2, eEffectRainbow = 3 };

class EffectTag : public FXTag {
public:
    void Parse(const std::vector<wxString>& args) override;
    void Apply(region& r) override { r.tag = this; }
    void Write(int start, int glyphCount, std::vector<shaderfxoptions>& records, std::vector<int>& glyphRecords,
               std::vector<uint8_t>& mask, const std::vector<float>& quads, float lineHeight) override;
    void Update(float dt) override { elapsed += dt; }

    float xs = 2.0f;
    float ys = 2.0f;
    float ts = 1.0f;
    float elapsed = 0;
    float w = 12.0f;
    int mode = 1;
};

// The transition type of a name, -1 for none.
int TransitionTypeByName(const wxString& name);
// The easing number of a name ("BackIn" 0 ... "SineInOut" 32), -1 for none.
int EasingByName(const wxString& name);
// from + (to - from) x easing(t clamped to 0..1; NaN counts as 1); numbers
// outside 0..32 ease as LinearInOut.
float EvalTween(float from, float to, float t, int easing);

// One writing-direction run: 0 left-to-right, 1 right-to-left, -1 not known.
struct IItem {
    wxString text;
    int direction = -1;
};

bool isArabic(wchar_t c);
bool isStrongEuropean(wchar_t c);
// The runs of a text in drawing order.
std::vector<IItem> itemize(const wxString& text);

// The common refinement of two run lists over positions 0 .. total - 1.
std::vector<int> MergeIndizes(std::vector<int>& a, std::vector<int>& b, int total);
// The merged run list of a string: one run per effect record.
std::vector<int> GenerateTagIndizes(std::vector<region>* regions, size_t charCount, size_t glyphCount, int start,
                                    std::vector<uint8_t>& mask);
// The write pass: every overlapping tag writes its records.
void ApplyValues(int start, int glyphCount, std::vector<region>* regions, std::vector<shaderfxoptions>& records,
                 std::vector<int>& glyphRecords, std::vector<uint8_t>& mask, const std::vector<float>& quads,
                 float lineHeight);
// One region per tag (colour, sub-font or tag filled by the tag's Apply).
std::vector<region> TagsToRegions(std::vector<FXTag*>* tags);
