/*
 * Loads the skin's style sheet and turns it into what widgets read at run time: scaled and
 * recoloured rules, two tables of named colours and the toolkit font curFont. LoadSkin writes the
 * folder and the DPI scale into the parsed rules, so both must be set before it runs. The colour
 * lookups then answer from the tables it fills. Glyph pictures are independent of the sheet: they
 * are loaded at first use, kept by name in one map and deleted with the manager.
 */
#include "gui/skinmanager.h"

#include <cmath>
#include <memory>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "fonts/font.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "gui/guidraw.h"

SkinManager* SkinManager::instance = nullptr;
const char* SkinManager::skinName = "skin0";
// A reference to a heap map that is not deleted, so the cached fonts stay valid during static
// destruction. CssSkinnedObject::RefreshStyle fills it.
std::map<std::string, TFreetypeFont*>& fonts = *new std::map<std::string, TFreetypeFont*>;

namespace {

// Sub-fonts made by skin loads live as long as the process, like `fonts`.
std::vector<std::unique_ptr<TFreetypeFont>>& subFonts() {
    // curFont is handed raw pointers to these sub-fonts, so the vector is allocated once and left
    // undeleted.
    static auto* v = new std::vector<std::unique_ptr<TFreetypeFont>>;
    return *v;
}

// The numbers are AttribName values: offsets, paddings, margins, width and height (11 to 26), font
// size (29) and minimum height (34). Border widths and line height keep their sheet values, and
// CssProps::Render scales nine-rect insets itself.
bool dpiScaled(int id) { return (id >= 11 && id <= 26) || id == 29 || id == 34; }

// Changes plain colours and the first two gradient arguments, which are the two that Apply reads.
// Other kinds pass through unchanged.
void recolour(CSSParser::expression& e, const std::vector<ColorOp>& steps) {
    if (e.kind == CSSParser::exColour)
        e.colour = unsigned(ApplyFunc(int(e.colour), steps));
    else if (e.kind == CSSParser::exGradient)
        for (size_t i = 0; i < e.arguments.size() && i < 2; ++i)
            e.arguments[i].colour = unsigned(ApplyFunc(int(e.arguments[i].colour), steps));
}

const char* const kSections[] = {"script", "actionparts", "global"};

}  // namespace

SkinManager::SkinManager() {
    // The first manager becomes the shared instance. A second one leaves it alone, and the
    // destructor clears the pointer only if it is its own.
    if (!instance)
        instance = this;
}

SkinManager::~SkinManager() {
    for (auto& g : glyphs)
        delete g.second;
    glyphs.clear();
    if (instance == this)
        instance = nullptr;
}

int SkinManager::GetColor(const char* name) const {
    // A null name is looked up as an empty string, and an unknown name gives 0, the same value as
    // black.
    auto it = colours.find(name ? name : "");
    return it == colours.end() ? 0 : it->second;
}

int SkinManager::GetTextColor(const char* name) const {
    auto it = textColours.find(name ? name : "");
    return it == textColours.end() ? 0 : it->second;
}

// Accepts #RGB, #RRGGBB or a name from the colours table. The result has red in the low byte:
// "#f80" grows to "#ff8800" and returns 0x0088FF. A bad hex digit returns the fallback without a
// name lookup.
int SkinManager::ParseColor(const std::string& text, int fallback) const {
    std::string t = text;
    if (t.size() == 4 && t[0] == '#')
        t = std::string("#") + t[1] + t[1] + t[2] + t[2] + t[3] + t[3];
    if (t.size() == 7 && t[0] == '#') {
        unsigned v = 0;
        for (size_t i = 1; i < 7; ++i) {
            const char c = t[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                d = (c | 0x20) - 'a' + 10;
            else
                return fallback;
            v = v * 16 + unsigned(d);
        }
        const unsigned r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        return int(b << 16 | g << 8 | r);
    }
    auto it = colours.find(t);
    return it == colours.end() ? fallback : it->second;
}

void SkinManager::LoadSkin() {
    // Nothing outlives the sheet it was taken from.
    cssStylesheet.Clear();
    attribCache.clear();

    const std::string path = folder + "/skin.css";
    std::string text = file_get_contents(path.c_str());
    // A missing sheet does not stop the load. The code goes on with empty text, and the font falls
    // back to Arial at size 12.
    if (text.empty())
        BRN_LOG(wxLOG_Error, L"The skin's style sheet %s is missing or empty", path.c_str());
    cssStylesheet.parse(text);
    for (const CSSParser::Problem& p : cssStylesheet.problems)
        BRN_LOG(wxLOG_Warning, L"skin.css line %d: skipped %s", p.line, p.what.c_str());
    // The problems list keeps just the first few entries while problemCount goes on counting. The
    // cap keeps the count within int.
    if (cssStylesheet.problemCount > cssStylesheet.problems.size())
        BRN_LOG(wxLOG_Warning, L"skin.css: %d pieces skipped in all",
                int(std::min<size_t>(cssStylesheet.problemCount, 2000000000)));

    // Two passes are needed: the first collects the colour formula, the second applies it, so
    // rules standing before the skin rule are recoloured too.
    std::vector<ColorOp> steps;
    for (CSSParser::rule& r : cssStylesheet.rules) {
        const bool isSkinRule = !r.chains.empty() && r.chains[0].size() == 1 && r.chains[0][0].name == skinName;
        for (CSSParser::attribute& a : r.attributes) {
            if (a.type == CSSParser::attrBackgroundImage)
                for (CSSParser::expression& e : a.values)
                    if (e.kind == CSSParser::exUrl)
                        e.text = folder + "/" + e.text;
            // The scale is multiplied into the rule itself, so this must run once per parse. At a
            // scale of 1.5 a padding of 8 becomes 12.
            if (dpiScaled(a.type) && !a.values.empty())
                a.values[0].number *= double(dpi);
            if (isSkinRule && a.type == CSSParser::attrColorFormulaV && !a.values.empty())
                ParseColorFunc(steps, a.values[0].text);
        }
    }
    for (CSSParser::rule& r : cssStylesheet.rules) {
        if (r.chains.empty() || r.chains[0].empty())
            continue;
        const std::string& first = r.chains[0][0].name;
        // Rules starting with the skin's own name or with skinButton keep their written colours.
        if (first == skinName || first.rfind("skinButton", 0) == 0)
            continue;
        for (CSSParser::attribute& a : r.attributes)
            for (CSSParser::expression& e : a.values)
                recolour(e, steps);
        // Names the widgets do not know, outside the sections that define names.
        bool section = false;
        for (const char* s : kSections)
            section = section || first == s;
        if (!section)
            for (CSSParser::attribute& a : r.attributes)
                if (a.type == CSSParser::attrCustom && !a.values.empty() && a.values[0].text.rfind("--", 0) != 0)
                    BRN_LOG(wxLOG_Info, L"skin.css: unknown property %s in %s", a.values[0].text.c_str(),
                            first.c_str());
    }

    GLCharBuffer::ResetAll();
    colours.clear();
    textColours.clear();

    // Queries start after scaling and recolouring, because ApplyToSelectors caches results and an
    // earlier call would keep raw values.
    auto section = [](const char* name) {
        std::vector<CSSParser::selector> path{{name, 0}};
        return cssStylesheet.ApplyToSelectors(path);
    };
    // A custom property defines a name only with a value after its name.
    for (const CSSParser::attribute& a : *section("script")) {
        if (a.type == CSSParser::attrCustom && a.values.size() >= 2)
            textColours[a.values[0].text] = int(a.values[1].colour);
        else if (a.type == CSSParser::attrBackgroundColor && !a.values.empty())
            textColours["background"] = int(a.values[0].colour);
    }
    for (const CSSParser::attribute& a : *section("actionparts"))
        if (a.type == CSSParser::attrCustom && a.values.size() >= 2)
            colours[a.values[0].text] = int(a.values[1].colour);
    double size = 12;
    std::string family;
    for (const CSSParser::attribute& a : *section("global")) {
        if (a.type == CSSParser::attrFontSize && !a.values.empty())
            size = a.values[0].number;
        else if (a.type == CSSParser::attrFontFamily && !a.values.empty())
            family = a.values[0].text;
    }
    // Without a foreground entry the previous default text colour stays.
    auto fg = textColours.find("foreground");
    if (fg != textColours.end())
        textColour = fg->second;

    // A family containing ".ttf" is a file of the skin and is appended to the folder as written,
    // with no slash added. Other names go to the system font lookup.
    const std::string fontPath = family.find(".ttf") != std::string::npos
                                     ? folder + family
                                     : GetSystemFontFile(family.empty() ? "Arial" : family);
    // Rejects NaN, infinity and sizes outside 1 to 1000. The test sees the size after DPI scaling.
    if (!std::isfinite(size) || size < 1 || size > 1000)
        size = 12;
    curFont.CreateFont(wxString(fontPath), float(size), 0xffffff, false, 10, 0xff0000, false, wxPoint(1, 1), 0);
    if (fontPath.find("DINPro") != std::string::npos) {
        std::string medium = fontPath;
        // The replaced name has 12 characters and the new one 13, so searching on from at + 13
        // skips the text just inserted.
        for (size_t at = medium.find("DINPro-Light"); at != std::string::npos;
             at = medium.find("DINPro-Light", at + 13))
            medium.replace(at, 12, "DINPro-Medium");
        auto sub = std::make_unique<TFreetypeFont>();
        sub->CreateFont(wxString(medium), float(size), 0xffffff, false, 10, 0xff0000, false, wxPoint(1, 1), 0);
        curFont.AddSubtype(sub.get());
        subFonts().push_back(std::move(sub));
    }
    curFont.subpixel = true;
    curFont.textColor = 0xffffff;
    curFont.bgColor = 0xffffff;
    // On a reload the flag is still true from the last load. It is cleared before the sample
    // string is measured and set again afterwards.
    curFont.frozenMetrics = false;
    curFont.StringLength(
        std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!\xEF\xBF\xBD$%&/()=?\xEF\xBF\xBD*+~#'"));
    curFont.frozenMetrics = true;
}

void SkinManager::DoGlyph(const point& p, const std::string& name, int colour) {
    // The reference is the map slot itself, so assigning to it also caches the new picture.
    TPictureIO*& pic = glyphs[name];
    if (!pic) {
        pic = new TPictureIO;
        pic->SetScaleFactor(dpi);
        pic->LoadPicture(wxFileName(wxString(folder + name)), 0);
    }
    // While no sprite is ready nothing is drawn, and the next call tries again.
    if (!pic->RefreshSprite(false))
        return;
    const int w = int(float(pic->GetWidth()) * dpi), h = int(float(pic->GetHeight()) * dpi);
    unsigned tint = unsigned(colour);
    guiPainter().Sprite(pic->GetSpriteHandle(), wxRect(0, 0, w, h), FloatRect{p.x, p.y, float(w), float(h)}, 1.0f, tint,
                        nullptr);
}

// The manager keeps ownership of the returned picture. Callers get null while its sprite cannot be
// refreshed.
TPictureIO* SkinManager::GetGlyph(const std::string& name) {
    TPictureIO*& pic = glyphs[name];
    if (!pic) {
        pic = new TPictureIO;
        pic->LoadPicture(wxFileName(wxString(folder + name)), 0);
    }
    return pic->RefreshSprite(false) ? pic : nullptr;
}
