// The median of a benchmark's repeated figures (the mean of the two middle
// ones for an even count; -1 for none).
#pragma once

#include <algorithm>
#include <vector>

template <class T>
double median(std::vector<T> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? static_cast<double>(values[n / 2])
                 : (static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) / 2;
}
