/*
 * Turns parsed tag arguments into per-glyph shader values for one line of text at a time, and
 * splits text into direction runs. Parse reads the options, and TagsToRegions wraps the tags in
 * regions. GenerateTagIndizes then cuts the line into glyph runs, and ApplyValues has each tag
 * write into the records of its glyphs. The tag objects carry state between these steps: Indizes
 * fills the word tables that ApplyWrite later reads, so runs must be generated before values are
 * written. The mask links characters to glyphs, since blanks have an entry there but no quad.
 * itemize works on its own and shares none of this state.
 */
#include "fonts/fxtags.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/simplexnoise.h"
#include "base/textglobals.h"
#include "base/tween.h"

namespace {

// The position in this table is the transition type itself, so the order has to match the eTrans
// constants that TransitionTag::Write compares against.
const wchar_t* const kTransitionNames[] = {L"MoveUp",  L"MoveDown",  L"MoveLeft",  L"MoveRight",  L"MoveRandom",
                                           L"SlideUp", L"SlideDown", L"SlideLeft", L"SlideRight", L"SlideRandom",
                                           L"Fade",    L"Wipe",      L"Scale"};

// Positions here index EasingFunctions directly, so a name added or moved here needs the same
// change there, and kLinearInOut must still point at LinearInOut.
const wchar_t* const kEasingNames[] = {
    L"BackIn",       L"BackOut",    L"BackInOut", L"BounceIn",    L"BounceOut",  L"BounceInOut", L"CircIn",
    L"CircOut",      L"CircInOut",  L"CubicIn",   L"CubicOut",    L"CubicInOut", L"ElasticIn",   L"ElasticOut",
    L"ElasticInOut", L"LinearIn",   L"LinearOut", L"LinearInOut", L"NoneIn",     L"NoneOut",     L"NoneInOut",
    L"QuadIn",       L"QuadOut",    L"QuadInOut", L"QuartIn",     L"QuartOut",   L"QuartInOut",  L"QuintIn",
    L"QuintOut",     L"QuintInOut", L"SineIn",    L"SineOut",     L"SineInOut"};

constexpr int kLinearInOut = 17;

bool isBlank(wchar_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Splits "key=value" at the first "="; the value is read like strtod (no
// number gives 0).
bool keyValue(const wxString& arg, wxString& key, float& value) {
    const size_t eq = arg.find(L'=');
    if (eq == wxString::npos)
        return false;
    key = arg.substr(0, eq);
    const std::string v = wxString(arg.substr(eq + 1)).mb_str();
    value = static_cast<float>(std::strtod(v.c_str(), nullptr));
    return true;
}

// A glyph takes eight floats in quads, with its left x at offset 0 and its right x at offset 2.
// Glyph 3, for example, reads floats 24 and 26. Outside the array the outputs stay untouched,
// which is why leftEdge and rightEdge start from 0.
bool glyphEdges(const std::vector<float>& quads, int glyph, float& left, float& right) {
    if (glyph < 0 || size_t(glyph) * 8 + 2 >= quads.size())
        return false;
    left = quads[size_t(glyph) * 8];
    right = quads[size_t(glyph) * 8 + 2];
    return true;
}

float leftEdge(const std::vector<float>& quads, int glyph) {
    float l = 0, r = 0;
    glyphEdges(quads, glyph, l, r);
    return l;
}

float rightEdge(const std::vector<float>& quads, int glyph) {
    float l = 0, r = 0;
    glyphEdges(quads, glyph, l, r);
    return r;
}

// Gives null for an index outside the records, which callers treat as a glyph to skip.
shaderfxoptions* record(std::vector<shaderfxoptions>& records, int r) {
    return (r >= 0 && size_t(r) < records.size()) ? &records[size_t(r)] : nullptr;
}

}  // namespace

int TransitionTypeByName(const wxString& name) {
    for (int i = 0; i < int(std::size(kTransitionNames)); ++i)
        if (name == kTransitionNames[i])
            return i;
    return -1;
}

int EasingByName(const wxString& name) {
    for (int i = 0; i < int(std::size(kEasingNames)); ++i)
        if (name == kEasingNames[i])
            return i;
    return -1;
}

// Clamps t to 0..1 before easing, so callers may pass times before the start or after the end. A
// zero duration in the caller is covered too: the division gives an infinity, which clamps to one
// end, or NaN, which counts as finished.
float EvalTween(float from, float to, float t, int easing) {
    float c = t < 1 ? t : 1;  // NaN fails the test and becomes 1
    c = c > 0 ? c : 0;
    // An unknown easing, including the -1 that a bad "ease=" value produces, falls back to linear
    // instead of indexing past the function table.
    if (easing < 0 || easing >= int(EasingFunctionCount))
        easing = kLinearInOut;
    Tween tween(from, to, 1.0, EasingFunctions[easing], false, false);
    tween.Update(c);
    return static_cast<float>(tween.value);
}

// ---------------------------------------------------------------- parsing

void ColorTag::Parse(const std::vector<wxString>& args) {
    // Black is the result for a missing or malformed argument, because colour is cleared before
    // the early returns.
    colour = 0;
    if (args.empty())
        return;
    std::string s = args[0].mb_str();
    if ((s.size() != 4 && s.size() != 7) || s[0] != '#')
        return;
    // The short form doubles each digit: "#f80" becomes "#ff8800", which is then swapped to
    // "0088ff" and stored as 0x0088ff, with red 0xff in the low byte.
    if (s.size() == 4)
        s = std::string("#") + s[1] + s[1] + s[2] + s[2] + s[3] + s[3];
    // #rrggbb read as #bbggrr puts red in the low byte.
    const std::string swapped = s.substr(5, 2) + s.substr(3, 2) + s.substr(1, 2);
    colour = static_cast<uint32_t>(std::strtoul(swapped.c_str(), nullptr, 16));
}

// The region keeps a plain pointer to this tag, so the tag must outlive the region.
void ColorTag::Apply(region& r) {
    r.tag = this;
    r.colour = static_cast<int32_t>(colour);
}

void TransitionTag::Parse(const std::vector<wxString>& args) {
    transition = true;
    duration = 1.0f;
    unit = 0;
    // By default the starts of the units are spread over one time unit: 20 characters give a step
    // of 0.05. coveredText therefore has to be set before Parse runs. An "s=" argument replaces
    // the value.
    step = static_cast<float>(1.0 / double(coveredText.Len()));
    // The first argument is not read here. Later arguments override earlier ones, so their order
    // matters when two set the same option.
    for (size_t i = 1; i < args.size(); ++i) {
        const wxString& a = args[i];
        const int t = TransitionTypeByName(a);
        const int e = EasingByName(a);
        if (t >= 0)
            type = t;
        else if (a == L"ww")
            unit = 1;
        else if (a == L"lw")
            unit = 2;
        else if (a == L"wt")
            unit = 0;
        else if (a == L"rev")
            reverse = true;
        else if (e >= 0)
            easing = e;
        wxString key;
        float value = 0;
        // Plain words contain no "=" and fail here, so each argument acts either as a word or as a
        // key with a value. In the "ease" case the range test comes before the cast, because
        // converting a NaN or an oversized float to int is undefined.
        if (keyValue(a, key, value)) {
            if (key == L"d")
                duration = value;
            else if (key == L"dl")
                delay = value;
            else if (key == L"s")
                step = value;
            else if (key == L"ease")
                easing = std::isfinite(value) && std::fabs(value) < 1e9f ? int(value) : -1;
        }
    }
}

void EffectTag::Parse(const std::vector<wxString>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const wxString& a = args[i];
        // Rainbow and wiggle also switch to per-letter units, so that each letter gets a record of
        // its own to be coloured or moved. A unit word placed after them still wins: "rainbow ww"
        // ends with unit 1, "ww rainbow" with unit 2.
        if (a == L"rainbow") {
            mode = eEffectRainbow;
            unit = 2;
        } else if (a == L"wiggle") {
            mode = eEffectWiggle;
            unit = 2;
        } else if (a == L"pulse") {
            mode = eEffectPulse;
        } else if (a == L"ww") {
            unit = 1;
        } else if (a == L"lw") {
            unit = 2;
        } else if (a == L"wt") {
            unit = 0;
        }
        wxString key;
        float value = 0;
        if (keyValue(a, key, value)) {
            if (key == L"xs")
                xs = value;
            else if (key == L"ys")
                ys = value;
            else if (key == L"ts")
                ts = value;
            else if (key == L"w")
                w = value;
        }
    }
}

// ---------------------------------------------------------------- runs

std::vector<int> FXTag::Indizes(int strStart, int charCount, int glyphCount, std::vector<uint8_t>& mask) {
    (void)glyphCount;
    // The result lists run lengths along the line: the part before the tag, the tag's own units,
    // then the part after it. A tag over characters 3 to 8 of a ten-character line gives 3, 5, 2
    // with unit 0.
    std::vector<int> runs;
    const int S = start, E = end;
    if (S > strStart)
        runs.push_back(S - strStart);
    // Clips the tag to this line, as a tag can begin on an earlier line or end on a later one.
    const int from = std::max(S, strStart);
    const int to = std::min(E, strStart + charCount);
    const int n = std::max(0, to - from);
    if (unit == 0) {
        runs.push_back(n);
    } else if (unit == 2) {
        letterCount = 0;
        for (wchar_t c : coveredText)
            if (!isBlank(c))
                ++letterCount;
        // Each character starts as a run of 1, blanks included; the mask pass below brings the
        // blank ones down to 0.
        runs.insert(runs.end(), size_t(n), 1);
    } else {
        // wordLetters counts the visible characters of each word and wordChars also counts blanks.
        // The first blank after a word belongs to that word and further blanks go to the next one,
        // so "ab  cd" gives letters 2, 2 and characters 3, 3. Line breaks end a word but are left
        // out of both counts.
        wordLetters.assign(1, 0);
        wordChars.assign(1, 0);
        for (wchar_t c : coveredText) {
            if (c != 10 && c != 13)
                wordChars.back() += 1;
            if (!isBlank(c))
                wordLetters.back() += 1;
            else if (wordLetters.back() != 0) {
                wordLetters.push_back(0);
                wordChars.push_back(0);
            }
        }
        size_t k = 0;
        int m = wordChars[0];
        // Steps over the words that earlier lines have used up. For "ab cd" with the line starting
        // at character 3, the first word's 3 characters are consumed and the runs begin with "cd".
        for (int s = std::max(0, strStart - S); s > 0; --s) {
            m -= 1;
            if (m == 0) {
                if (k + 1 < wordChars.size())
                    m = wordChars[++k];
                else
                    m = 0;
            }
        }
        runs.insert(runs.end(), wordChars.begin() + long(k), wordChars.end());
    }
    if (E < strStart + charCount)
        runs.push_back(strStart + charCount - E);

    // Character counts to glyph counts: blanks have no quad.
    if (!runs.empty()) {
        size_t i = 0;
        // m holds the original character count of the current run, because runs[i] itself shrinks
        // as blanks are taken out. Runs 3, 5, 2 with blanks at characters 2 and 8 become 2, 5, 1.
        int m = runs[0];
        for (uint8_t entry : mask) {
            if (entry == 0)
                runs[i] -= 1;
            if (m != 1) {
                m -= 1;
            } else {
                if (++i >= runs.size())
                    break;
                m = runs[i];
            }
        }
    }
    runCount = int(runs.size());
    return runs;
}

// Cuts the line wherever either list has a boundary, so that no resulting run spans two runs of a
// or of b. Lists 2, 3 and 3, 2 over 5 glyphs merge to 2, 1, 2. An empty list adds no cuts.
std::vector<int> MergeIndizes(std::vector<int>& a, std::vector<int>& b, int total) {
    std::vector<int> out{0};
    size_t ia = 0, ib = 0;
    long ba = 0, bb = 0;
    for (int i = 0; i < total; ++i) {
        bool crossed = false;
        if (ia < a.size() && i >= ba + a[ia]) {
            out.push_back(0);
            ba += a[ia];
            ++ia;
            // Remembers that a has already cut at this glyph, so a boundary shared by both lists
            // opens one run rather than an extra empty one.
            crossed = true;
        }
        if (ib < b.size() && i >= bb + b[ib]) {
            bb += b[ib];
            ++ib;
            if (!crossed)
                out.push_back(0);
        }
        out.back() += 1;
    }
    return out;
}

std::vector<int> GenerateTagIndizes(std::vector<region>* regions, size_t charCount, size_t glyphCount, int start,
                                    std::vector<uint8_t>& mask) {
    // Starts with a single run over the whole line, which is also the answer when no region
    // applies.
    std::vector<int> merged{int(glyphCount)};
    if (!regions)
        return merged;
    for (region& r : *regions) {
        // Regions that end before the line or begin after it are left out. Those that only touch
        // an edge still pass, so Indizes has to cope with an empty overlap.
        if (long(r.start) > long(start) + long(charCount) || long(r.end) < long(start))
            continue;
        if (r.colour == -1 && !r.tag)
            continue;
        std::vector<int> runs;
        // Besides returning runs, this call refreshes the tag's letter and word tables for the
        // later Write. A region that has a colour but no tag leaves runs empty and so adds no
        // cuts.
        if (r.tag)
            runs = r.tag->Indizes(start, int(charCount), int(glyphCount), mask);
        merged = MergeIndizes(runs, merged, int(glyphCount));
    }
    return merged;
}

void ApplyValues(int start, int glyphCount, std::vector<region>* regions, std::vector<shaderfxoptions>& records,
                 std::vector<int>& glyphRecords, std::vector<uint8_t>& mask, const std::vector<float>& quads,
                 float lineHeight) {
    if (!regions)
        return;
    // Tags write in region order into shared records. Colours overwrite one another, while offsets
    // add up and alpha and scale multiply, so the records need fresh base values before each pass
    // or the changes pile up.
    for (region& r : *regions)
        if (long(r.start) <= long(start) + long(mask.size()) && long(r.end) >= long(start) && r.tag)
            r.tag->Write(start, glyphCount, records, glyphRecords, mask, quads, lineHeight);
}

std::vector<region> TagsToRegions(std::vector<FXTag*>* tags) {
    std::vector<region> out;
    if (!tags)
        return out;
    for (FXTag* t : *tags) {
        if (!t)
            continue;
        region r;
        // Negative positions are raised to 0 before the cast, since they would otherwise wrap to
        // huge unsigned values.
        r.start = size_t(std::max(0, t->start));
        r.end = size_t(std::max(0, t->end));
        t->Apply(r);
        out.push_back(r);
    }
    return out;
}

// ---------------------------------------------------------------- writing

bool FXTag::GlyphsInString(int strStart, const std::vector<uint8_t>& mask, int& first, int& count, int& before) const {
    // Converts the tag's character range into a glyph range on this line. before is the number of
    // the tag's characters that lie on earlier lines, blanks included, and lets numbering continue
    // from line to line.
    const int M = int(mask.size());
    const int rel = start - strStart;
    if (rel < 0) {
        before = -rel;
        first = 0;
        count = end - strStart;
    } else {
        before = 0;
        first = rel;
        count = end - start;
    }
    count = std::min(count, M);
    // Blanks ahead of the range shift first down and blanks inside it reduce count. With mask 1,
    // 1, 0, 1, 1 and a tag over characters 3 to 5, first goes from 3 to 2 and count stays 2.
    int seen = 0;
    for (uint8_t e : mask) {
        if (e == 1)
            ++seen;
        else if (first > seen)
            --first;
        else if (seen < first + count)
            --count;
    }
    return first < M;
}

// Calls back once per stretch of glyphs that share a record, so a change made with += or *= is not
// repeated for every glyph in the stretch. The sixth callback value depends on unit: a running
// ordinal for units 0 and 2, the letters left in the word for unit 1.
void FXTag::ApplyWrite(int strStart, std::vector<uint8_t>& mask,
                       const std::function<void(int, int, int, int, int, int, int)>& callback) {
    int first = 0, count = 0, before = 0;
    if (!GlyphsInString(strStart, mask, first, count, before) || count <= 0)
        return;
    // Holds the record index of each glyph on the line and must match the current line before any
    // Write that comes through here.
    const std::vector<int>& gr = fontShaderIndizes;
    // No real record index equals this, so the first glyph always triggers the callback.
    int prev = INT_MIN;
    if (unit != 1) {
        int ordinal = before;
        for (int j = 0; j < count && size_t(first + j) < gr.size(); ++j) {
            const int r = gr[size_t(first + j)];
            if (r != prev) {
                callback(r, unit == 0 ? 0 : j, first, count, 0, ordinal, j);
                ++ordinal;
            }
            prev = r;
        }
        return;
    }
    const int words = int(std::min(wordLetters.size(), wordChars.size()));
    if (words == 0)
        return;
    int w = 0;
    int n = wordChars[0];
    // Finds the word this line begins in by walking wordChars, which includes blanks just as
    // before does. Entries of 0, such as the one left by a trailing blank, are passed over.
    for (int s = 0; s < before; ++s) {
        n -= 1;
        if (n == 0) {
            int k = w + 1;
            while (k < words && wordChars[size_t(k)] == 0)
                ++k;
            if (k < words) {
                w = k;
                n = wordChars[size_t(k)];
            } else {
                n = 0;
                w = words - 1;
            }
        }
    }
    // From here on the count uses letters instead of characters, because the loop below visits
    // glyphs and blanks have none.
    int left = wordLetters[size_t(w)];
    int wordStart = 0;
    for (int j = 0; j < count && size_t(first + j) < gr.size(); ++j) {
        const int r = gr[size_t(first + j)];
        if (r != prev)
            callback(r, wordStart, first, count, w, left, j);
        prev = r;
        left -= 1;
        if (left == 0) {
            int k = w + 1;
            while (k < words && wordLetters[size_t(k)] == 0)
                ++k;
            if (k < words) {
                w = k;
                left = wordLetters[size_t(k)];
            }
            // The next word starts at the following glyph, stored as an offset from first rather
            // than from the start of the line.
            wordStart = j + 1;
        }
    }
}

void ColorTag::Write(int strStart, int, std::vector<shaderfxoptions>& records, std::vector<int>& glyphRecords,
                     std::vector<uint8_t>& mask, const std::vector<float>&, float) {
    int first = 0, count = 0, before = 0;
    if (!GlyphsInString(strStart, mask, first, count, before))
        return;
    int last = -1;
    for (int j = 0; j < count && size_t(first + j) < glyphRecords.size(); ++j) {
        const int r = glyphRecords[size_t(first + j)];
        if (r == last)
            continue;
        if (shaderfxoptions* o = record(records, r)) {
            // Red comes from the low byte, matching the order Parse stored. Alpha is left alone,
            // so a fade from another tag survives whichever of the two writes first.
            o->color[0] = float(colour & 0xff) / 255.0f;
            o->color[1] = float((colour >> 8) & 0xff) / 255.0f;
            o->color[2] = float((colour >> 16) & 0xff) / 255.0f;
        }
        last = r;
    }
}

namespace {

// The centre of a group as Scale and pulse take it.
float groupCentre(const FXTag& tag, const std::vector<float>& quads, int wordStart, int first, int count, int sixth,
                  int offset) {
    // Takes the middle between the outer edges of the whole tag on this line, of one word, or of
    // one glyph. For words, sixth is used as the number of glyphs counted from wordStart.
    switch (tag.unit) {
    case 0: return (leftEdge(quads, first) + rightEdge(quads, first + count - 1)) / 2;
    case 1: return (leftEdge(quads, first + wordStart) + rightEdge(quads, first + wordStart + sixth - 1)) / 2;
    default: return (leftEdge(quads, first + offset) + rightEdge(quads, first + offset)) / 2;
    }
}

}  // namespace

void TransitionTag::Write(int strStart, int, std::vector<shaderfxoptions>& records, std::vector<int>&,
                          std::vector<uint8_t>& mask, const std::vector<float>& quads, float lineHeight) {
    if (type < 0 || type > eTransScale)
        return;
    const float H = lineHeight;
    ApplyWrite(strStart, mask, [&](int r, int wordStart, int first, int count, int word, int sixth, int offset) {
        shaderfxoptions* o = record(records, r);
        if (!o)
            return;
        const int k = unit == 0 ? 0 : (unit == 1 ? word : sixth);
        // Each unit starts step later than the one before it. With elapsed 0.5, delay 0, step 0.05
        // and duration 1, the word with index 2 is at 0.5 - 0.1 = 0.4.
        const float t = (elapsed - delay - float(k) * step) / duration;
        float p = EvalTween(0, 1, t, easing);
        // Running p backwards turns an entrance into an exit: the text starts in its final state
        // and ends hidden.
        if (reverse)
            p = 1 - p;
        static const float dirs[][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
        if (type <= eTransSlideRandom) {
            float dx = 0, dy = 0;
            if (type == eTransMoveRandom) {
                // The direction depends only on the unit's index, so it stays the same from frame
                // to frame without being stored.
                const int g = (unit == 2 ? sixth : (unit == 1 ? word : 0)) % 4;
                static const float randomDirs[][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
                if (g >= 0) {
                    dx = randomDirs[g][0];
                    dy = randomDirs[g][1];
                }
            } else if (type != eTransSlideRandom) {
                // The slide types reuse the four move directions, which relies on both groups
                // having the same order in the type list.
                const int d = type >= eTransSlideUp ? type - eTransSlideUp : type;
                dx = dirs[d][0];
                dy = dirs[d][1];
            }
            // The offset is a full line height at p = 0 and shrinks to nothing at p = 1, while
            // alpha rises with it.
            o->x_y_sX_sY[0] += dx * (1 - p) * H;
            o->x_y_sX_sY[1] += dy * (1 - p) * H;
            o->color[3] *= p;
            if (type >= eTransSlideUp) {
                o->cut_smooth_dirx_diry[0] = (1 - p) * dy * H;
                o->cut_smooth_dirx_diry[1] = 0.1f;
                o->cut_smooth_dirx_diry[2] = -dx;
                o->cut_smooth_dirx_diry[3] = -dy;
            }
        } else if (type == eTransFade) {
            o->color[3] *= p;
        } else if (type == eTransWipe) {
            float L = 0, R = 0;
            if (unit == 0) {
                L = leftEdge(quads, first);
                R = rightEdge(quads, first + count - 1);
            } else if (unit == 1) {
                // The full letter count is looked up here because sixth holds only what remains of
                // the word at the glyph where the record begins.
                const int letters = (word >= 0 && size_t(word) < wordLetters.size()) ? wordLetters[size_t(word)] : 0;
                L = leftEdge(quads, first + wordStart);
                R = rightEdge(quads, first + wordStart + letters - 1);
            } else {
                L = leftEdge(quads, first + offset);
                R = rightEdge(quads, first + offset);
            }
            // The cut edge travels from the left to the right side of the unit: with L = 10, R =
            // 50 and p = 0.25 it stands at 20.
            o->cut_smooth_dirx_diry[0] = L * (1 - p) + R * p;
            o->cut_smooth_dirx_diry[1] = 0.4f;
            o->cut_smooth_dirx_diry[2] = -1;
            o->cut_smooth_dirx_diry[3] = 0;
        } else {  // Scale
            const float c = groupCentre(*this, quads, wordStart, first, count, sixth, offset);
            o->x_y_sX_sY[2] *= p;
            o->x_y_sX_sY[3] *= p;
            // Sets the pivot to the unit's centre so that it grows in place rather than from the
            // origin.
            o->rZ_cX_cY_[1] = c;
            o->rZ_cX_cY_[2] = 0;
        }
    });
}

void EffectTag::Write(int strStart, int, std::vector<shaderfxoptions>& records, std::vector<int>& glyphRecords,
                      std::vector<uint8_t>& mask, const std::vector<float>& quads, float) {
    int first = 0, count = 0, before = 0;
    if (!GlyphsInString(strStart, mask, first, count, before))
        return;
    const float time = elapsed * ts;
    if (mode == eEffectPulse) {
        ApplyWrite(strStart, mask, [&](int r, int wordStart, int f, int c, int word, int sixth, int offset) {
            shaderfxoptions* o = record(records, r);
            if (!o)
                return;
            // The index is added as a phase in radians, so neighbouring words or letters pulse one
            // after another, while unit 0 pulses as a whole.
            const float phase = unit == 0 ? 0.0f : float(unit == 1 ? word : offset);
            const float centre = groupCentre(*this, quads, wordStart, f, c, sixth, offset);
            const float s = std::sin(time + phase) * xs;
            o->x_y_sX_sY[3] += s;
            o->x_y_sX_sY[2] += s;
            o->rZ_cX_cY_[1] = centre;
            o->rZ_cX_cY_[2] = 0;
        });
        return;
    }
    // Starting from before carries the noise and the hue on from the previous line instead of
    // restarting them on each line.
    int n = before;
    for (int j = 0; j < count && size_t(first + j) < glyphRecords.size(); ++j, ++n) {
        shaderfxoptions* o = record(records, glyphRecords[size_t(first + j)]);
        if (!o)
            continue;
        if (mode == eEffectTilt) {
            o->rZ_cX_cY_[0] += SimplexNoise1234::noise(float(n), time) * xs - xs / 2;
        } else if (mode == eEffectWiggle) {
            o->x_y_sX_sY[0] += SimplexNoise1234::noise(float(n), time) * xs - xs / 2;
            // Sampling at n + 1 keeps the vertical movement of a letter from copying its
            // horizontal one.
            o->x_y_sX_sY[1] += SimplexNoise1234::noise(float(n + 1), time) * ys - ys / 2;
        } else if (mode == eEffectRainbow) {
            // w is the number of letters in one full colour cycle. With w = 10 and time 0, letter
            // 5 gets 180 degrees, so h is 3 and the colour is 0, 1, 1.
            double h = std::fmod(double(time) + double(float(n) / w), 1.0) * 360.0;
            h = h == 360.0 ? 0.0 : h / 60.0;
            // A w of 0 leads to NaN here, and this must be caught before the cast to int below.
            // The letter then keeps its colour.
            if (!std::isfinite(h))
                continue;
            const int i = int(std::floor(h));
            const float f = float(h - i);
            const float table[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
            if (i >= 0 && i <= 5)
                std::copy_n(table[i], 3, o->color);
        }
    }
}

// ---------------------------------------------------------------- bidi

bool isArabic(wchar_t c) { return (c >= 0x600 && c <= 0x6FF) || (c >= 0x750 && c <= 0x77F); }

// Only unaccented Latin letters count. Other characters that are neither Arabic nor ASCII digits
// open no run and stay with the one already open.
bool isStrongEuropean(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Cuts the text into items of direction 0 for left to right, 1 for right to left, and -1 where
// nothing has set a direction. Line breaks get items of their own, and items may come back in a
// different order from the text.
std::vector<IItem> itemize(const wxString& text) {
    std::vector<IItem> out;
    const size_t len = text.size();
    size_t runStart = 0;
    int b = -1, last = -1;
    // Index in out of the Arabic item that was followed by digits, or -1. Items from there on are
    // reversed later, because numbers inside Arabic text read left to right while the runs around
    // them go right to left.
    long pending = -1;
    // Each item starts where the last one ended, so no character is lost or taken twice.
    auto emit = [&](int dir, size_t i) {
        out.push_back(IItem{text.substr(runStart, i - runStart), dir});
        runStart = i;
    };
    size_t i = 0;
    while (i < len) {
        const wchar_t c = text[i];
        if (c == 10 || c == 13) {
            if (b != -1)
                emit(b, i);
            size_t j = i;
            while (j < len && (text[j] == 10 || text[j] == 13))
                ++j;
            // Neutral characters before the break (no run open) go with it.
            emit(last, j);
            last = -1;
            b = -1;
            i = j;
            continue;
        }
        if (isArabic(c)) {
            if (b == 0)
                emit(0, i);
            last = 1;
            b = 1;
        } else if (isStrongEuropean(c)) {
            if (b == 1) {
                if (pending != -1)
                    std::reverse(out.begin() + pending, out.end());
                emit(last, i);
                pending = -1;
            }
            last = 0;
            b = 0;
        } else if (c >= L'0' && c <= L'9') {
            if (b == 1) {
                if (pending == -1)
                    pending = long(out.size());
                emit(1, i);
            }
            last = 0;
            b = 0;
        }
        ++i;
    }
    // Runs even when nothing is left, so an empty text returns one empty item with direction -1.
    emit(b, len);
    if (pending != -1) {
        std::reverse(out.begin() + pending, out.end());
        // After the reversal, a blank that followed a number has to stand on its other side to
        // keep separating the same neighbours: "12 " becomes " 12".
        for (IItem& item : out)
            if (item.direction == 0 && !item.text.empty() && item.text.back() == L' ') {
                item.text.pop_back();
                item.text.insert(item.text.begin(), L' ');
            }
    }
    return out;
}
