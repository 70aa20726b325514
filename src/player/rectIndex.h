// Items filed by the cells of a grid, and rectangles filed that way: which
// rectangles may hold a point is found without testing all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Items filed by cell: the lists in one array, each in item order.
struct TCellLists {
    std::vector<uint32_t> start;  // cells + 1 offsets
    std::vector<int> items;
    const int* begin(size_t cell) const { return items.data() + start[cell]; }
    const int* end(size_t cell) const { return items.data() + start[cell + 1]; }
};

// Rectangles filed by cell: those that may hold a point are found without
// testing all of them. A rectangle holds (x, y) when left <= x < right and
// top <= y < bottom. The cells are squares of a power of two in pixels, so
// that finding a point's cell takes shifts only.
class TRectIndex {
public:
    struct Rect {
        int left, top, right, bottom;
    };
    // The rectangles in their order; the cells are rebuilt.
    void Set(std::vector<Rect> rects);
    const std::vector<Rect>& Rects() const { return m_rects; }
    // Calls f(i) for every rectangle i that holds the point, in order.
    template <class F>
    void ForEachAt(int x, int y, F&& f) const {
        if (m_rects.empty())
            return;
        const size_t cell = static_cast<size_t>(axisCell(y, m_y0, m_rows)) * static_cast<size_t>(m_cols) +
                            static_cast<size_t>(axisCell(x, m_x0, m_cols));
        for (const int* i = m_cells.begin(cell); i != m_cells.end(cell); ++i) {
            const Rect& r = m_rects[static_cast<size_t>(*i)];
            // All four sides at once: which one fails cannot be predicted.
            if ((x >= r.left) & (y >= r.top) & (x < r.right) & (y < r.bottom))
                f(static_cast<size_t>(*i));
        }
    }

    // The rectangles that hold (x, y), in order, and a box around the point
    // all of whose points they hold and no other: its cell cut down to each
    // of them and cut back from each other rectangle of the cell on the side
    // farthest from the point. A mover that stays inside the box is in the
    // same rectangles without looking again. The box holds the point unless
    // a coordinate is the int range's last value.
    void BoxAt(int x, int y, Rect& box, std::vector<int>& holders) const;

private:
    // The cell along one axis; a point beyond the grid looks in the outer
    // cell, whose rectangles its own test then rules out.
    int axisCell(int v, int64_t origin, int count) const {
        const int64_t k = (int64_t{v} - origin) >> m_shift;
        return k <= 0 ? 0 : k >= count ? count - 1 : static_cast<int>(k);
    }

    std::vector<Rect> m_rects;
    int64_t m_x0 = 0, m_y0 = 0;
    int m_shift = 0, m_cols = 1, m_rows = 1;
    TCellLists m_cells;
};
