// Keyed curves of particles and of the sound buses' automation. Keys are
// pairs (time, value) in the order given; a time before the first key
// extrapolates along the first segment, a time past the last key gives the
// last value. Curves change only through ParseFloatArray.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCurvePoint {
    float x = 0.0f;
    float y = 0.0f;
};

// a + (b - a) * f per component.
TCurvePoint EaseLinear(float f, const TCurvePoint& a, const TCurvePoint& b);
// The three low bytes interpolated (each kept to 8 bits), the fourth 0.
uint32_t EaseLinearColor(float f, uint32_t a, uint32_t b);

class FloatCurveEvaluater {
public:
    // Replaces the keys by the pairs time, value, time, value ... of `a`; an
    // odd element at the end has no value and is dropped.
    void ParseFloatArray(const std::vector<float>& a);
    float eval(float t) const;
    // Appends "{t,v,t,v}" with "%f" numbers.
    std::string& Serialize(std::string& text) const;
    bool empty() const { return m_values.empty(); }
    const std::vector<float>& times() const { return m_times; }
    const std::vector<float>& values() const { return m_values; }

private:
    std::vector<float> m_values;
    std::vector<float> m_times;
};

// Colours are words with red in the lowest byte (255 red, 65280 green).
class ColorCurveEvaluater {
public:
    void ParseFloatArray(const std::vector<float>& a);
    uint32_t eval(float t) const;
    // Appends "{t,0xcolour,...}".
    std::string& Serialize(std::string& text) const;
    bool empty() const { return m_colors.empty(); }

private:
    std::vector<float> m_times;
    std::vector<uint32_t> m_colors;
};

class PointCurveEvaluater {
public:
    // Triples time, x, y; an incomplete triple at the end is dropped.
    void ParseFloatArray(const std::vector<float>& a);
    TCurvePoint eval(float t) const;

private:
    std::vector<float> m_times;
    std::vector<TCurvePoint> m_values;
};

// A range that changes over time: a value lies between the two curves,
// chosen by a fraction r.
class MinMaxFloatCurveEvaluater {
public:
    static constexpr float kSeparator = -10000.0f;
    // Odd length: split at the first -10000 (minimum before, maximum after);
    // even length: first half minimum, second half maximum. An odd array
    // without the separator cannot be split: false, logged, keys unchanged.
    bool ParseFloatArray(const std::vector<float>& a);
    float eval(float t, float r) const { return max.eval(t) * r + (1.0f - r) * min.eval(t); }
    // Appends "{min pairs,-10000,max pairs}".
    std::string& Serialize(std::string& text) const;

    FloatCurveEvaluater min;
    FloatCurveEvaluater max;
};

// Fast single-precision arc tangent. Where |x| < |y| the result is offset by
// 2 pi towards the sign of y; scripts see these values through curve
// directions, so they stay as they are.
float ApproxAtan2(float y, float x);
