/*
 * Turns the sizes set on way points into a size for a given y. UpdateSizeSystem copies them into
 * y-sorted pairs, and GetCalculatedSize reads only those pairs, so it must run again after a point
 * changes. The search for neighbours relies on the sort.
 */
#include "data/schema/pointsize.h"

#include <algorithm>

#include "data/brnobjref.h"
#include "data/schema/scene.h"

void TPointSize::UpdateSizeSystem(TBList& points) {
    m_pairs.clear();
    for (const TBrennacObject* object : points) {
        // An object that is not a way point has no size field; reading it
        // would give a made-up size of 0.
        if (!object || object->IsEmpty() || object->GetTypeField(TTPoint::PointSize) != TYPE_INT)
            continue;
        const int size = object->GetInt(TTPoint::PointSize);
        if (size == -1)
            continue;
        m_pairs.emplace_back(object->GetPoint(TTPoint::PointPosition).y, static_cast<int16_t>(size));
    }
    std::sort(m_pairs.begin(), m_pairs.end(),
              [](const std::pair<int, int16_t>& a, const std::pair<int, int16_t>& b) { return a.first < b.first; });
}

float TPointSize::GetCalculatedSize(const wxPoint& position) const {
    if (m_pairs.empty())
        return 100.0f;
    if (m_pairs.size() == 1)
        return static_cast<float>(m_pairs[0].second);
    // Picks the neighbours j and k around y; outside the pairs the outermost two serve. With (100,
    // 50) and (200, 100), y 150 gives t 0.5 and size 75, y 300 gives t 2 and size 150, and y 0
    // gives t -1 and size 0.
    const int y = position.y;
    size_t i = 0;
    while (i < m_pairs.size() && y > m_pairs[i].first)
        ++i;
    if (i == m_pairs.size())
        i = m_pairs.size() - 1;
    const size_t j = i == 0 ? 0 : i - 1;
    const size_t k = i == 0 ? 1 : i;
    // Differences in 64 bits: y values far apart would overflow an int.
    int64_t span = int64_t{m_pairs[k].first} - m_pairs[j].first;
    if (span == 0)
        span = 1;
    const float t = static_cast<float>(int64_t{y} - m_pairs[j].first) / static_cast<float>(span);
    return EaseLinear(t, static_cast<float>(m_pairs[j].second), static_cast<float>(m_pairs[k].second));
}

float EaseLinear(float t, float start, float end) { return (end - start) * t + start; }
