// The style sheet and the skin: CSSParser reads "skin.css" into rules and
// matches DOM paths against them; SkinManager loads the skin (DPI scaling,
// picture paths, recolouring, sections, the toolkit font); CssProps is one
// resolved look and draws the styled box; CssSkinnedObject gives a widget its
// looks per state, with transitions between them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/gui.h"

class Component;
class TFreetypeFont;
class TPictureIO;
class TShader;
struct CssStates;

constexpr unsigned kNoColour = 0xFEFEFEFCu;
constexpr int kNoOffset = -90000;

class CSSParser {
public:
    // Property ids; 36 is a custom property.
    enum AttribName : int32_t {
        attrNone = 0,
        attrBackground = 1,
        attrBackgroundImage = 2,
        attrBackgroundRepeat = 3,
        attrBackgroundColor = 4,
        attrBorderTop = 5,
        attrBorderLeft = 6,
        attrBorderBottom = 7,
        attrBorderRight = 8,
        attrBorder = 9,
        attrBorderRadius = 10,
        attrRight = 11,
        attrTop = 12,
        attrLeft = 13,
        attrBottom = 14,
        attrPaddingLeft = 15,
        attrPaddingRight = 16,
        attrPaddingTop = 17,
        attrPaddingBottom = 18,
        attrPadding = 19,
        attrMarginLeft = 20,
        attrMarginRight = 21,
        attrMarginTop = 22,
        attrMarginBottom = 23,
        attrMargin = 24,
        attrWidth = 25,
        attrHeight = 26,
        attrColor = 27,
        attrFontFamily = 28,
        attrFontSize = 29,
        attrOpacity = 30,
        attrNineRect = 31,
        attrLineHeight = 32,
        attrTextBackgroundColor = 33,
        attrMinHeight = 34,
        attrUnused35 = 35,
        attrCustom = 36,
        attrImageColor = 37,
        attrColorFormulaV = 38,
    };
    enum ExprKind : int32_t {
        exLength = 0,
        exColour = 1,
        exSolid = 2,
        exGradient = 3,
        exUrl = 4,
        exNoRepeat = 5,
        exRepeatX = 6,
        exRepeatY = 7,
        exRepeat = 8,
        exNone = 9,
        exTransparent = 10,
        exText = 11,
        exCalc = 12,
        exVar = 13,
    };

    struct selector {
        std::string name;
        int32_t state = 0;
        std::string ToString() const;
    };
    using chain = std::vector<selector>;

    struct expression {
        int32_t kind = 0;
        double number = 0;
        unsigned colour = 0;
        std::string text;
        std::vector<expression> arguments;
    };

    struct attribute {
        AttribName type = attrNone;
        std::vector<expression> values;
        std::string ToString() const;
    };

    struct rule {
        std::vector<chain> chains;
        std::vector<attribute> attributes;
    };

    // A skipped piece of a sheet: its line and what it was.
    struct Problem {
        int line;
        std::string what;
    };

    void Clear();
    void parse(const std::string& text);
    CssStates* GetAllStates(const std::vector<selector>& path);
    void AppendSelector(std::vector<attribute*>& list, std::vector<selector>& path, const std::string& extra);
    void AppendSelector(std::vector<attribute>& list, std::vector<selector>& path, const std::string& extra);
    void AppendSelector(std::vector<attribute>& list, const std::string& text);
    std::vector<attribute>* ApplyToSelectors(const std::vector<selector>& path);
    std::vector<attribute>* ApplyToSelector(const std::string& text);
    std::vector<attribute>* ApplyToSelectors(const std::string& a, const std::string& b);
    std::string DebugInfo(const std::vector<selector>& path);

    static bool SelectorApplies(const chain& a, const chain& b);
    static bool SelectorAppliesParent(const std::vector<selector>& path, const chain& c);
    static bool SelectorAppliesOnlyParent(const std::vector<selector>& path, const chain& c);
    static std::vector<expression> ParseAttrib(const std::string& value);
    static AttribName ParseAttribName(const std::string& name);
    static int32_t ParsePclass(const std::string& name);
    static std::string NextName(const char*& cursor);
    static std::string ToNext(const char*& cursor, char stop);
    static void SkipSpace(const char*& cursor);
    static void SkipComment(const char*& cursor);
    static bool NextIsRule(const char*& cursor);
    // The cache key of ApplyToSelectors.
    static int32_t PathKey(const std::vector<selector>& path);

    std::vector<rule> rules;
    std::map<std::string, std::vector<uint32_t>> index;
    // What parse skipped, in order (a hostile sheet never stops the parser).
    std::vector<Problem> problems;  // the first kKeptProblems
    size_t problemCount = 0;
    static constexpr size_t kKeptProblems = 20;
    static constexpr size_t kMaxNesting = 32;
    // Bumped by Clear: looks built on an older sheet are stale.
    uint32_t generation = 1;

private:
    const std::vector<uint32_t>* listed(const std::string& name) const;
    // The rules listed under "*", then those under the path's own name, each
    // with its first chain that applies to the path.
    void forApplying(const std::vector<selector>& path, const std::function<void(rule&, const chain&, bool own)>& f);
    void finish(size_t firstRule);
};

// The eight property lists of a widget (normal, down, disabled, hover,
// active, glyph, checked glyph, second glyph); pointers into the sheet.
struct CssStates {
    std::vector<CSSParser::attribute*> lists[8];
    uint32_t generation = 0;
};

struct ColorOp {
    int32_t value = 0;
    char op = 0;
};

const char* GetAttribName(CSSParser::AttribName id);
void ApplyRule(std::vector<CSSParser::attribute*>* list, CSSParser::rule& r);
void ParseColorFunc(std::vector<ColorOp>& steps, const std::string& text);
int ApplyFunc(int colour, const std::vector<ColorOp>& steps);

extern CSSParser cssStylesheet;
// ApplyToSelectors' cache: key -> (path, result); entries whose path differs
// are not answers. LoadSkin empties it.
extern std::unordered_map<int32_t,
                          std::vector<std::pair<std::vector<CSSParser::selector>, std::vector<CSSParser::attribute>>>>
    attribCache;
// The fonts made for style sheets, kept for the whole process.
extern std::map<std::string, TFreetypeFont*>& fonts;

class SkinManager {
public:
    SkinManager();
    ~SkinManager();
    SkinManager(const SkinManager&) = delete;
    SkinManager& operator=(const SkinManager&) = delete;

    static SkinManager* instance;
    static const char* skinName;
    // The DPI scale of the instance, 1 without one.
    static float Dpi() { return instance ? instance->dpi : 1.0f; }

    void LoadSkin();
    void SetDpi(float d) { dpi = d; }
    void SetFolder(const std::string& f) { folder = f; }
    void SetSkinId(int id) { skinId = id; }
    int GetSkinId() const { return skinId; }
    int GetColor(const char* name) const;
    int ParseColor(const std::string& text, int fallback) const;
    int GetTextColor(const char* name) const;
    int GetTextColor() const { return textColour; }
    void SetTextColor(const std::string& name, int colour) { textColours[name] = colour; }
    void DoGlyph(const point& p, const std::string& name, int colour);
    TPictureIO* GetGlyph(const std::string& name);

    std::string folder;
    float dpi = 1.0f;
    std::unordered_map<std::string, TPictureIO*> glyphs;
    std::unordered_map<std::string, int> colours;
    std::unordered_map<std::string, int> textColours;
    int skinId = 0;
    int textColour = 0xFFFFFF;
};

// One resolved look, and the box it draws.
class CssProps {
public:
    CssProps() = default;
    // A snapshot: only what transitions compare and animate.
    CssProps(const CssProps& o);
    CssProps& operator=(const CssProps&) = delete;
    ~CssProps();
    void Clear();
    template <class R>
    void Render(const R& r);
    rect GetRect(const rect& r) const;

    std::string fontFamily;
    double fontSize = -1.0;
    float nineRect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    std::string imageUrl;
    bool repeatImage = false;
    TPictureIO* picture = nullptr;
    std::vector<std::pair<int, float>> gradient;
    unsigned borderColor[4] = {kNoColour, kNoColour, kNoColour, kNoColour};  // left, right, bottom, top
    int offset[4] = {kNoOffset, kNoOffset, kNoOffset, kNoOffset};            // left, right, bottom, top
    float borderWidth[4] = {0, 0, 0, 0};                                     // left, right, bottom, top
    unsigned backgroundColor = kNoColour;
    unsigned textColor = kNoColour;
    unsigned textBackgroundColor = kNoColour;
    float opacity = 1.0f;
    int width = -1;
    int height = -1;
    unsigned imageColor[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};

enum { sideLeft = 0, sideRight = 1, sideBottom = 2, sideTop = 3 };

void Apply(CssProps* target, const std::vector<CSSParser::attribute*>& properties, bool scaleSize);

struct Transition {
    int32_t elapsed = 0;
    float fromValue = 0, toValue = 0;
    unsigned fromColor = 0, toColor = 0;
    std::vector<std::pair<int, float>> fromStops, toStops;
    int32_t property = 0;
};

// Milliseconds added to every running transition per update.
extern int32_t guiDelta;

void interpolate(std::vector<std::pair<int, float>>& out, std::vector<std::pair<int, float>>& from,
                 std::vector<std::pair<int, float>>& to, float t);

class CssSkinnedObject {
public:
    CssSkinnedObject();
    virtual ~CssSkinnedObject();
    CssSkinnedObject(const CssSkinnedObject&) = delete;
    CssSkinnedObject& operator=(const CssSkinnedObject&) = delete;

    void RefreshStyle();
    void ReloadStyle();
    void DoFill(const rect& r, bool enabled, bool hover, bool down, bool active, int row = -1);
    void DoFill(const rectD& r, bool enabled, bool hover, bool down, bool active);
    void DoGlyph(const rect& r, bool second);
    unsigned GetTextColor() const;
    unsigned GetDisabledTextColor() const { return disabledTextColor; }
    TShader* GetRecolorShader();
    float CalculateOffsets() { return 0.0f; }
    std::string GetCss();
    void UpdateState(bool enabled, bool hover, bool down, bool active, int row);
    void SetEndState(int row);
    // The style was built on the current sheet.
    bool StyleCurrent() const;

    int32_t stateCode = -1;
    TFreetypeFont* font;
    float padding[4] = {0, 0, 0, 0};  // left, top, right, bottom
    float margin[4] = {0, 0, 0, 0};
    Component* owner = nullptr;
    int32_t lineHeight = 0;
    int32_t minHeight = 0;
    CssStates* states = nullptr;
    std::vector<Transition*> transitions;
    std::vector<int32_t> rowStateCodes;
    std::vector<std::vector<Transition*>*> rowTransitions;
    CssProps props;
    CssProps glyphProps;
    CssProps checkedGlyphProps;
    CssProps glyph2Props;
    unsigned underlayColor = kNoColour;
    unsigned textBackground = kNoColour;
    unsigned currentTextColor = 0xFFFFFFFFu;
    unsigned disabledTextColor = 0xFFFFFFFFu;
    float currentOpacity = 1.0f;

private:
    template <class R>
    void fill(const R& r, bool enabled, bool hover, bool down, bool active, int row);
    void applyCode(int32_t code);
    void compare(const CssProps& old, std::vector<Transition*>& into);
};
