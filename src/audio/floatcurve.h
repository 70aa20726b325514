// A keyed float curve: values between keys are interpolated linearly, a time
// before the first key extrapolates along the first segment, a time past the
// last key gives the last value. Buses and mixers drive their automated
// values through it.
#pragma once

#include <vector>

class FloatCurveEvaluater {
public:
    // Replaces the keys by the pairs time, value, time, value ... of `a`; an
    // odd element at the end has no value and is dropped.
    void ParseFloatArray(const std::vector<float>& a);
    float eval(float t) const;
    bool empty() const { return m_values.empty(); }
    const std::vector<float>& times() const { return m_times; }
    const std::vector<float>& values() const { return m_values; }

private:
    std::vector<float> m_values;
    std::vector<float> m_times;
};
