/*
 * Evaluates keyed curves by linear interpolation, filling them from flat float arrays and writing
 * the float, colour and min-max kinds back as text. The single curves keep times and values in
 * parallel vectors; eval hands them to evalKeys, which finds the two keys through segment and
 * blends them with the function it is given. The min-max curve divides one array between two float
 * curves. Keys are searched in stored order and never sorted, so times have to ascend for the
 * result to make sense.
 */
#include "base/curves.h"

#include <charconv>
#include <cmath>

#include "base/wxlog.h"

namespace {

// "%f" whatever the process locale.
void appendFixed(std::string& text, double v) {
    // The longest finite double takes 317 characters: a sign, 309 digits, the point and 6
    // decimals.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    text.append(buf, r.ptr);
}

void appendHex(std::string& text, uint32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    text += "0x";
    text.append(buf, r.ptr);
}

// Truncation towards zero to 64 bits, low 32 kept; values no integer can hold give 0.
uint32_t toColorWord(float v) {
    // Written as a negation so that NaN is turned away too; converting it or an out-of-range value
    // to an integer would be undefined.
    if (!(v > -9.2e18f && v < 9.2e18f))
        return 0;
    // The signed step lets negative values wrap: -1 becomes 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// The low 8 bits of trunc(v); out-of-range values keep their 64-bit low bits.
uint32_t lowByte(float v) { return toColorWord(v) & 0xFFu; }

// start protects text that was there before: with an empty maximum curve the comma after "-10000"
// stays.
void dropLastComma(std::string& text, size_t start) {
    if (text.size() > start && text.back() == ',')
        text.pop_back();
}

// The pair to interpolate for t over n keys and the fraction; false when t
// lies past the last key.
bool segment(const std::vector<float>& times, size_t n, float t, size_t& a, size_t& b, float& f) {
    // Needs n of at least 2, since index 0 pairs with index 1. With times 0, 10, 20 and t = 15 the
    // search stops at i = 2 and gives keys 1 and 2 with f = 0.5. With times 10, 20 and t = 5 it
    // gives f = -0.5, which extrapolates backwards.
    for (size_t i = 0; i < n; ++i) {
        if (times[i] < t)
            continue;
        a = i == 0 ? 0 : i - 1;
        b = i == 0 ? 1 : i;
        float d = times[b] - times[a];
        // Happens when the first two keys share a time; a later pair always has times[a] < t <=
        // times[b].
        if (d == 0.0f)
            d = 1.0f;
        f = (t - times[a]) / d;
        return true;
    }
    return false;
}

// Evaluation shared by the curve kinds: one key is returned whole, none
// gives the empty value, past the last considered key the last one.
template <class V, class Lerp>
V evalKeys(const std::vector<float>& times, const std::vector<V>& values, size_t n, float t, Lerp lerp) {
    if (n == 0)
        return V{};
    // Must come before the search, which would read a second key.
    if (n == 1)
        return values[0];
    size_t a = 0, b = 0;
    float f = 0.0f;
    if (!segment(times, n, t, a, b, f))
        return values[n - 1];
    return lerp(f, values[a], values[b]);
}

// "time,value," for every index present in both lists.
template <class V, class Put>
void appendPairs(std::string& text, const std::vector<float>& times, const std::vector<V>& values, Put put) {
    for (size_t i = 0; i < times.size() && i < values.size(); ++i) {
        appendFixed(text, times[i]);
        text += ',';
        put(values[i]);
        text += ',';
    }
}

}  // namespace

TCurvePoint EaseLinear(float f, const TCurvePoint& a, const TCurvePoint& b) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// Channels are blended separately, so none carries into its neighbour: halfway between 0x0000FF
// and 0x00FF00 lies 0x007F7F. Outside 0..1, f can push a channel past a byte, and it then wraps
// instead of clamping.
uint32_t EaseLinearColor(float f, uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ac = static_cast<float>((a >> shift) & 0xFFu);
        const float bc = static_cast<float>((b >> shift) & 0xFFu);
        out |= lowByte((bc - ac) * f + ac) << shift;
    }
    return out;
}

// ---- float curve

void FloatCurveEvaluater::ParseFloatArray(const std::vector<float>& a) {
    m_values.clear();
    m_times.clear();
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
        m_times.push_back(a[i]);
        m_values.push_back(a[i + 1]);
    }
}

float FloatCurveEvaluater::eval(float t) const {
    return evalKeys(m_times, m_values, m_values.size(), t, [](float f, float a, float b) { return a + (b - a) * f; });
}

std::string& FloatCurveEvaluater::Serialize(std::string& text) const {
    text += '{';
    const size_t start = text.size();
    appendPairs(text, m_times, m_values, [&text](float v) { appendFixed(text, v); });
    dropLastComma(text, start);
    text += '}';
    return text;
}

// ---- colour curve

void ColorCurveEvaluater::ParseFloatArray(const std::vector<float>& a) {
    m_times.clear();
    m_colors.clear();
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
        m_times.push_back(a[i]);
        // The colour arrives as a float, which holds whole numbers exactly up to 16777216, enough
        // for three colour bytes.
        m_colors.push_back(toColorWord(a[i + 1]));
    }
}

uint32_t ColorCurveEvaluater::eval(float t) const {
    return evalKeys(m_times, m_colors, m_colors.size(), t, EaseLinearColor);
}

std::string& ColorCurveEvaluater::Serialize(std::string& text) const {
    text += '{';
    const size_t start = text.size();
    appendPairs(text, m_times, m_colors, [&text](uint32_t v) { appendHex(text, v); });
    dropLastComma(text, start);
    text += '}';
    return text;
}

// ---- point curve

void PointCurveEvaluater::ParseFloatArray(const std::vector<float>& a) {
    m_times.clear();
    m_values.clear();
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        m_times.push_back(a[i]);
        m_values.push_back({a[i + 1], a[i + 2]});
    }
}

TCurvePoint PointCurveEvaluater::eval(float t) const {
    return evalKeys(m_times, m_values, m_times.size(), t,
                    [](float f, const TCurvePoint& a, const TCurvePoint& b) { return EaseLinear(f, a, b); });
}

// ---- min-max curve

bool MinMaxFloatCurveEvaluater::ParseFloatArray(const std::vector<float>& a) {
    // Eight numbers split into 0-3 and 4-7 without a look at the separator. An odd array such as
    // 0, 1, -10000, 0, 5 gets split = 2 and maxStart = 3, giving one key to each curve.
    size_t split = a.size() / 2;
    size_t maxStart = split;
    if (a.size() % 2 != 0) {
        // The array's size stands for "not found", as no index can equal it.
        split = a.size();
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] == kSeparator) {
                split = i;
                break;
            }
        if (split == a.size()) {
            BRN_LOG(wxLOG_Error, L"particle curve: %d numbers without the separator -10000 cannot be split, ignored",
                    static_cast<int>(a.size()));
            return false;
        }
        maxStart = split + 1;
    }
    min.ParseFloatArray(std::vector<float>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(split)));
    // A separator in last place makes this range empty, which leaves the maximum curve without
    // keys.
    max.ParseFloatArray(std::vector<float>(a.begin() + static_cast<std::ptrdiff_t>(maxStart), a.end()));
    return true;
}

std::string& MinMaxFloatCurveEvaluater::Serialize(std::string& text) const {
    text += '{';
    auto pairs = [&text](const FloatCurveEvaluater& c) {
        appendPairs(text, c.times(), c.values(), [&text](float v) { appendFixed(text, v); });
    };
    // The comma after the last minimum pair stays, as it divides that pair from the separator.
    // Whole pairs plus one separator make an odd count, which is what sends ParseFloatArray
    // looking for the -10000.
    pairs(min);
    text += "-10000,";
    const size_t start = text.size();
    pairs(max);
    dropLastComma(text, start);
    text += '}';
    return text;
}

// ---- arc tangent

float ApproxAtan2(float y, float x) {
    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    constexpr float kHalfPi = 1.5707964f;
    // Approximates the arc tangent for z from -1 to 1; at 1 it gives about 0.7804, where pi/4 is
    // 0.7854. The branches below choose the quotient that stays in this range.
    auto poly = [](float z) { return ((-0.19194795f * z) * z + 0.9723941f) * z; };
    if (x != 0.0f && std::fabs(x) >= std::fabs(y)) {
        float r = poly(y / x);
        // Moves the result to the left half-plane: y = 1, x = -1 gives -0.7804 + 3.1416 = 2.3611.
        // copysign also tells -0 from +0.
        if (x < 0.0f)
            r += std::copysign(kPi, y);
        return r;
    }
    if (std::fabs(x) < std::fabs(y)) {
        // For x = 0 this gives about 7.854 when y = 1, and -7.854 when y = -1 after pi is taken
        // off below.
        float r = std::copysign(kTwoPi, y) - poly(x / y) + kHalfPi;
        if (y < 0.0f)
            r -= kPi;
        return r;
    }
    // Reached when both arguments are zero, or when either is NaN and both comparisons fail.
    return 0.0f;
}
