#include "player/way/wayIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Edges are filed in every cell within this distance of them, and lines look
// in every cell within it: far more than any rounding of the edge tests,
// which can only fire for edges that touch the line.
constexpr double kMargin = 1.0;

// Cells per axis at most, so a degenerate box cannot ask for huge grids.
constexpr int kMaxCellsPerAxis = 4096;

int cellOf(double v, double origin, double size, int count) {
    const double k = std::floor((v - origin) / size);
    if (!(k > 0))  // also NaN
        return 0;
    if (k >= count - 1)
        return count - 1;
    return static_cast<int>(k);
}

// Files items in lists: cover(item, add) calls add(list) for every list the
// item belongs to; run twice, counting, then filing, so each list holds its
// items in order. countItems makes the first run (with lists.start sized
// count + 1 and zero), fillItems the second.
template <class Cover>
void countItems(TCellLists& lists, size_t items, Cover&& cover) {
    for (size_t i = 0; i < items; ++i)
        cover(i, [&](size_t list) { ++lists.start[list + 1]; });
}

template <class Cover>
void fillItems(TCellLists& lists, size_t count, size_t items, Cover&& cover) {
    for (size_t c = 0; c < count; ++c)
        lists.start[c + 1] += lists.start[c];
    lists.items.assign(lists.start[count], 0);
    std::vector<uint32_t> fill(lists.start.begin(), lists.start.end() - 1);
    for (size_t i = 0; i < items; ++i)
        cover(i, [&](size_t list) { lists.items[fill[list]++] = static_cast<int>(i); });
}

template <class Cover>
void fileItems(TCellLists& lists, size_t count, size_t items, Cover&& cover) {
    lists.start.assign(count + 1, 0);
    countItems(lists, items, cover);
    fillItems(lists, count, items, cover);
}

// Sizes the grid over the box for the items and files them by cell. Long
// thin items on a fine grid would fill very many cells each (rays of a star,
// say), so the grid gets coarser until the items fill at most their budget.
// One run over the items notes each (cell, item) pair, which also checks the
// budget; the pairs, already in item order, are then sorted by cell.
template <class Cover>
void fileByCell(TCellGrid& grid, TCellLists& lists, const double (&box)[4], size_t items, Cover&& cover) {
    const size_t budget = 32 * items + 65536;
    std::vector<std::pair<uint32_t, int>> filed;
    filed.reserve(std::min<size_t>(8 * items, budget) + 64);
    for (size_t cells = std::max<size_t>(items, 1);; cells = std::max<size_t>(cells / 4, 1)) {
        grid.Reset(box[0], box[1], box[2], box[3], cells);
        filed.clear();
        // A single cell is the last resort: all is filed then.
        const bool last = cells == 1;
        for (size_t i = 0; i < items && (filed.size() <= budget || last); ++i)
            cover(i, [&](size_t list) { filed.emplace_back(static_cast<uint32_t>(list), static_cast<int>(i)); });
        if (filed.size() <= budget || last)
            break;
    }
    const size_t count = static_cast<size_t>(grid.Cols()) * static_cast<size_t>(grid.Rows());
    lists.start.assign(count + 1, 0);
    for (const auto& entry : filed)
        ++lists.start[entry.first + 1];
    for (size_t c = 0; c < count; ++c)
        lists.start[c + 1] += lists.start[c];
    lists.items.resize(filed.size());
    std::vector<uint32_t> fill(lists.start.begin(), lists.start.end() - 1);
    for (const auto& entry : filed)
        lists.items[fill[entry.first]++] = entry.second;
}

}  // namespace

TWayLine::TWayLine(double fromX, double fromY, double toX, double toY)
    : x1(fromX), y1(fromY), dx(toX - fromX), dy(toY - fromY) {
    dist = std::sqrt(dx * dx + dy * dy);
    c = dx / dist;
    s = dy / dist;
}

int EdgeVerdict(const TWayLine& line, const wxPoint& p, const wxPoint& q) {
    const double dx = line.dx, dy = line.dy, dist = line.dist, c = line.c, s = line.s;
    const double sx = p.x - line.x1, sy = p.y - line.y1;
    const double ex = q.x - line.x1, ey = q.y - line.y1;
    if ((sx == 0 && sy == 0 && ex == dx && ey == dy) || (ex == 0 && ey == 0 && sx == dx && sy == dy))
        return 1;
    double rsx = sx * c + sy * s, rsy = sy * c - sx * s;
    double rex = ex * c + ey * s, rey = ey * c - ex * s;
    // A corner at either end of the line lies on it; rounding must not move
    // it off, or a corner could not see its own edges.
    auto pin = [&](double x, double y, double& rx, double& ry) {
        if (x == 0 && y == 0) {
            rx = 0;
            ry = 0;
        } else if (x == dx && y == dy) {
            rx = dist;
            ry = 0;
        }
    };
    pin(sx, sy, rsx, rsy);
    pin(ex, ey, rex, rey);
    if ((rsy < 0 && rey > 0) || (rsy > 0 && rey < 0)) {
        const double crossX = rsx + (rex - rsx) * (0 - rsy) / (rey - rsy);
        if (crossX >= 0 && crossX <= dist)
            return -1;
    }
    if (rsy == 0 && rey == 0 && (rsx >= 0 || rex >= 0) && (rsx <= dist || rex <= dist) &&
        (rsx < 0 || rex < 0 || rsx > dist || rex > dist))
        return -1;
    return 0;
}

bool EdgeCrossesRay(const wxPoint& a, const wxPoint& b, int x, int y) {
    const bool straddles = (a.y < y && b.y >= y) || (b.y < y && a.y >= y);
    return straddles && (a.x <= x || b.x <= x) && LinesCut(a, b, wxPoint(x, y), wxPoint(-10000, y));
}

// ---------------------------------------------------------------------------
// grid

void TCellGrid::Reset(double minX, double minY, double maxX, double maxY, size_t cells) {
    const double w = std::max(maxX - minX, 1.0), h = std::max(maxY - minY, 1.0);
    const double side = std::sqrt(w * h / static_cast<double>(std::max<size_t>(cells, 1)));
    // Never more cells than asked for, however thin the box.
    const double most = static_cast<double>(std::max<size_t>(cells, 1));
    m_cols = static_cast<int>(std::clamp(std::ceil(w / side), 1.0, std::min(most, double{kMaxCellsPerAxis})));
    m_rows = static_cast<int>(
        std::clamp(std::ceil(h / side), 1.0, std::min(std::floor(most / m_cols), double{kMaxCellsPerAxis})));
    m_x0 = minX;
    m_y0 = minY;
    m_w = w / m_cols;
    m_h = h / m_rows;
}

int TCellGrid::Col(double x) const { return cellOf(x, m_x0, m_w, m_cols); }

int TCellGrid::Row(double y) const { return cellOf(y, m_y0, m_h, m_rows); }

template <class F>
void TCellGrid::ForSpans(const double* xs, const double* ys, int n, double margin, F&& f) const {
    const double low = *std::min_element(ys, ys + n), high = *std::max_element(ys, ys + n);
    const int r0 = Row(low - margin), r1 = Row(high + margin);
    constexpr double kFar = std::numeric_limits<double>::infinity();
    // The sides, each with the inverse of its height, worked out once; a
    // rounding of the inverse moves a span by far less than the margin.
    const int sides = n == 2 ? 1 : n;
    double inverse[3];
    for (int k = 0; k < sides; ++k) {
        const double dy = ys[k + 1 == n ? 0 : k + 1] - ys[k];
        inverse[k] = dy != 0 ? 1 / dy : 0;
    }
    for (int r = r0; r <= r1; ++r) {
        // The band of the row widened by the margin; the outer rows take
        // everything beyond the grid too.
        const double top = r == 0 ? -kFar : m_y0 + r * m_h - margin;
        const double bottom = r == m_rows - 1 ? kFar : m_y0 + (r + 1) * m_h + margin;
        // A convex shape meets the band where its sides do.
        double xa = kFar, xb = -kFar;
        for (int k = 0; k < sides; ++k) {
            const int next = k + 1 == n ? 0 : k + 1;
            const double x1 = xs[k], y1 = ys[k], x2 = xs[next], y2 = ys[next];
            const double dx = x2 - x1, dy = y2 - y1;
            double from = std::min(x1, x2), to = std::max(x1, x2);
            if (dy != 0) {
                const double ta = (top - y1) * inverse[k], tb = (bottom - y1) * inverse[k];
                const double lo = std::max(0.0, std::min(ta, tb)), hi = std::min(1.0, std::max(ta, tb));
                if (lo > hi)
                    continue;
                from = x1 + lo * dx;
                to = x1 + hi * dx;
                if (from > to)
                    std::swap(from, to);
            } else if (y1 < top || y1 > bottom) {
                continue;
            }
            xa = std::min(xa, from);
            xb = std::max(xb, to);
        }
        if (xa <= xb)
            f(r, Col(xa - margin), Col(xb + margin));
    }
}

template <class F>
void TCellGrid::ForCellsAlong(double x1, double y1, double x2, double y2, double margin, F&& f) const {
    const double xs[2] = {x1, x2}, ys[2] = {y1, y2};
    ForSpans(xs, ys, 2, margin, [&](int row, int c0, int c1) {
        for (int c = c0; c <= c1; ++c)
            f(c, row);
    });
}

// ---------------------------------------------------------------------------
// rectangles

void TRectIndex::BoxAt(int x, int y, Rect& box, std::vector<int>& holders) const {
    holders.clear();
    // Its cell's extent; the outer cells reach to the ends of the int range.
    const auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int col = axisCell(x, m_x0, m_cols), row = axisCell(y, m_y0, m_rows);
    const int64_t side = int64_t{1} << m_shift;
    Rect b{col == 0 ? INT32_MIN : clampInt(m_x0 + col * side), row == 0 ? INT32_MIN : clampInt(m_y0 + row * side),
           col == m_cols - 1 ? INT32_MAX : clampInt(m_x0 + (col + 1) * side),
           row == m_rows - 1 ? INT32_MAX : clampInt(m_y0 + (row + 1) * side)};
    if (!m_rects.empty()) {
        const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(m_cols) + static_cast<size_t>(col);
        for (const int* i = m_cells.begin(cell); i != m_cells.end(cell); ++i) {
            const Rect& r = m_rects[static_cast<size_t>(*i)];
            // The gap to each side the point lies beyond; none: it holds it.
            const int64_t gaps[4] = {x < r.left ? int64_t{r.left} - x : -1, y < r.top ? int64_t{r.top} - y : -1,
                                     x >= r.right ? int64_t{x} - r.right : -1,
                                     y >= r.bottom ? int64_t{y} - r.bottom : -1};
            const int k = static_cast<int>(std::max_element(gaps, gaps + 4) - gaps);
            if (gaps[k] < 0) {
                holders.push_back(*i);
                b = Rect{std::max(b.left, r.left), std::max(b.top, r.top), std::min(b.right, r.right),
                         std::min(b.bottom, r.bottom)};
            } else if (k == 0) {
                b.right = std::min(b.right, r.left);
            } else if (k == 1) {
                b.bottom = std::min(b.bottom, r.top);
            } else if (k == 2) {
                b.left = std::max(b.left, r.right);
            } else {
                b.top = std::max(b.top, r.bottom);
            }
        }
    }
    box = b;
}

void TRectIndex::Set(std::vector<Rect> rects) {
    m_rects = std::move(rects);
    // An empty rectangle holds no point and is filed nowhere; the grid
    // covers the others.
    const auto holdsPoints = [](const Rect& r) { return r.right > r.left && r.bottom > r.top; };
    int64_t box[4] = {0, 0, 0, 0};
    bool first = true;
    for (const Rect& r : m_rects)
        if (holdsPoints(r)) {
            const int64_t b[4] = {r.left, r.top, r.right, r.bottom};
            for (int k = 0; k < 4; ++k)
                box[k] = first ? b[k] : k < 2 ? std::min(box[k], b[k]) : std::max(box[k], b[k]);
            first = false;
        }
    m_x0 = box[0];
    m_y0 = box[1];
    const auto cover = [&](size_t i, auto&& add) {
        const Rect& r = m_rects[i];
        if (!holdsPoints(r))
            return;
        // The cells of the first and the last point inside, and all between.
        const int c0 = axisCell(r.left, m_x0, m_cols), c1 = axisCell(r.right - 1, m_x0, m_cols);
        const int r0 = axisCell(r.top, m_y0, m_rows), r1 = axisCell(r.bottom - 1, m_y0, m_rows);
        for (int row = r0; row <= r1; ++row)
            for (int col = c0; col <= c1; ++col)
                add(static_cast<size_t>(row) * static_cast<size_t>(m_cols) + static_cast<size_t>(col));
    };
    // Four cells a rectangle (at least 64), so that a cell lists few; coarser
    // while the rectangles would fill more entries than their budget.
    const int64_t cells = std::max<int64_t>(4 * static_cast<int64_t>(m_rects.size()), 64);
    const size_t budget = 32 * m_rects.size() + 65536;
    for (m_shift = 0;; ++m_shift) {
        const int64_t cols = ((box[2] - box[0]) >> m_shift) + 1, rows = ((box[3] - box[1]) >> m_shift) + 1;
        if ((cols > cells || rows > cells || cols * rows > cells) && m_shift < 40)
            continue;
        m_cols = static_cast<int>(cols);
        m_rows = static_cast<int>(rows);
        size_t filed = 0;
        for (size_t i = 0; i < m_rects.size() && filed <= budget; ++i)
            cover(i, [&](size_t) { ++filed; });
        if (filed <= budget || (m_cols == 1 && m_rows == 1))
            break;
    }
    fileItems(m_cells, static_cast<size_t>(m_cols) * static_cast<size_t>(m_rows), m_rects.size(), cover);
}

// ---------------------------------------------------------------------------
// edges

void TWayAreaIndex::SetPolygons(const TPolygonList& polygons) {
    m_edges.clear();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t k = 0; k < polygons.size(); ++k) {
        const std::vector<wxPoint>& polygon = *polygons[k];
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            const wxPoint& a = polygon[i];
            const wxPoint& b = polygon[(i + 1) % n];
            if (m_edges.empty()) {
                minX = maxX = a.x;
                minY = maxY = a.y;
            }
            minX = std::min<double>(minX, a.x);
            maxX = std::max<double>(maxX, a.x);
            minY = std::min<double>(minY, a.y);
            maxY = std::max<double>(maxY, a.y);
            m_edges.push_back(Edge{a, b, static_cast<int>(k)});
        }
    }
    const double box[4] = {minX, minY, maxX, maxY};
    fileByCell(m_edgeGrid, m_edgeCells, box, m_edges.size(), [&](size_t e, auto&& add) {
        const Edge& edge = m_edges[e];
        m_edgeGrid.ForCellsAlong(edge.a.x, edge.a.y, edge.b.x, edge.b.y, kMargin, [&](int col, int row) {
            add(static_cast<size_t>(row) * static_cast<size_t>(m_edgeGrid.Cols()) + static_cast<size_t>(col));
        });
    });
    // An edge passes through a cell of every row it spans, so the rows hold
    // no more than the cells.
    fileItems(m_edgeRows, static_cast<size_t>(m_edgeGrid.Rows()), m_edges.size(), [&](size_t e, auto&& add) {
        const Edge& edge = m_edges[e];
        const int r1 = m_edgeGrid.Row(std::max(edge.a.y, edge.b.y));
        for (int r = m_edgeGrid.Row(std::min(edge.a.y, edge.b.y)); r <= r1; ++r)
            add(static_cast<size_t>(r));
    });

    // Which polygons hold each polygon's first vertex: one crossing count
    // per polygon over the edges of the vertex's row.
    m_containers.assign(polygons.size(), {});
    std::vector<char> odd(polygons.size(), 0);
    std::vector<int> touched;
    for (size_t n = 0; n < polygons.size(); ++n) {
        if (polygons[n]->empty())
            continue;
        const wxPoint& first = polygons[n]->front();
        const size_t row = static_cast<size_t>(m_edgeGrid.Row(first.y));
        for (const int* e = m_edgeRows.begin(row); e != m_edgeRows.end(row); ++e) {
            const Edge& edge = m_edges[static_cast<size_t>(*e)];
            if (EdgeCrossesRay(edge.a, edge.b, first.x, first.y)) {
                odd[static_cast<size_t>(edge.polygon)] ^= 1;
                touched.push_back(edge.polygon);
            }
        }
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (int m : touched) {
            if (odd[static_cast<size_t>(m)] && static_cast<size_t>(m) != n)
                m_containers[n].push_back(m);
            odd[static_cast<size_t>(m)] = 0;
        }
        touched.clear();
    }

    // A shortest way bends only at corners that reach into the walkable area.
    m_inward.clear();
    for (size_t k = 0; k < polygons.size(); ++k) {
        const std::vector<wxPoint>& polygon = *polygons[k];
        const size_t n = polygon.size();
        if (n < 3)
            continue;
        const int depth = static_cast<int>(m_containers[k].size());
        int64_t area = 0;
        for (size_t i = 0; i < n; ++i)
            area += int64_t{polygon[i].x} * polygon[(i + 1) % n].y - int64_t{polygon[(i + 1) % n].x} * polygon[i].y;
        // Turn direction of a corner that juts into the walkable side: a
        // reflex corner of an outer area, a convex corner of a hole.
        const int inward = (area > 0 ? 1 : -1) * (depth % 2 == 0 ? -1 : 1);
        for (size_t i = 0; i < n; ++i)
            if (Rotation(polygon[(i + n - 1) % n], polygon[i], polygon[(i + 1) % n]) == inward)
                m_inward.push_back(polygon[i]);
    }
}

bool TWayAreaIndex::Inside(int x, int y) const {
    if (m_edges.empty())
        return false;
    const size_t row = static_cast<size_t>(m_edgeGrid.Row(y));
    bool inside = false;
    for (const int* e = m_edgeRows.begin(row); e != m_edgeRows.end(row); ++e) {
        const Edge& edge = m_edges[static_cast<size_t>(*e)];
        if (EdgeCrossesRay(edge.a, edge.b, x, y))
            inside = !inside;
    }
    return inside;
}

int TWayAreaIndex::firstVerdict(const TWayLine& line, const int* begin, const int* end) const {
    for (const int* e = begin; e != end; ++e) {
        const Edge& edge = m_edges[static_cast<size_t>(*e)];
        const int verdict = EdgeVerdict(line, edge.a, edge.b);
        if (verdict != 0)
            return verdict;
    }
    return 0;
}

bool TWayAreaIndex::LineInside(const wxPoint& a, const wxPoint& b) const {
    // Without edges nothing is inside.
    if (m_edges.empty())
        return false;
    const TWayLine line(a.x, a.y, b.x, b.y);
    auto midpoint = [&] {
        return Inside(brnTruncToInt(static_cast<float>(line.x1 + line.dx / 2)),
                      brnTruncToInt(static_cast<float>(line.y1 + line.dy / 2)));
    };
    if (a == b) {
        // No direction: only an edge of the same two points speaks, so the
        // cells are not worth it.
        std::vector<int> all(m_edges.size());
        for (size_t e = 0; e < all.size(); ++e)
            all[e] = static_cast<int>(e);
        const int verdict = firstVerdict(line, all.data(), all.data() + all.size());
        return verdict != 0 ? verdict == 1 : midpoint();
    }
    // Unless the line is itself an edge, any edge that speaks says no; when
    // it is one, the first edge in order that speaks decides.
    // An edge is filed in every cell it passes, so the cell of a lists it.
    bool isEdge = false;
    const size_t home = static_cast<size_t>(m_edgeGrid.Row(a.y)) * static_cast<size_t>(m_edgeGrid.Cols()) +
                        static_cast<size_t>(m_edgeGrid.Col(a.x));
    for (const int* e = m_edgeCells.begin(home); e != m_edgeCells.end(home) && !isEdge; ++e) {
        const Edge& edge = m_edges[static_cast<size_t>(*e)];
        isEdge = (edge.a == a && edge.b == b) || (edge.a == b && edge.b == a);
    }
    int first = -1, firstSays = 0;
    bool blocked = false;
    m_edgeGrid.ForCellsAlong(a.x, a.y, b.x, b.y, kMargin, [&](int col, int row) {
        if (blocked)
            return;
        const size_t cell =
            static_cast<size_t>(row) * static_cast<size_t>(m_edgeGrid.Cols()) + static_cast<size_t>(col);
        for (const int* e = m_edgeCells.begin(cell); e != m_edgeCells.end(cell); ++e) {
            if (isEdge && first >= 0 && *e >= first)
                continue;
            const Edge& edge = m_edges[static_cast<size_t>(*e)];
            const int verdict = EdgeVerdict(line, edge.a, edge.b);
            if (verdict == 0)
                continue;
            if (!isEdge) {
                blocked = true;
                return;
            }
            first = *e;
            firstSays = verdict;
        }
    });
    if (blocked)
        return false;
    if (first >= 0)
        return firstSays == 1;
    return midpoint();
}

bool TWayAreaIndex::Cuts(const wxPoint& a, const wxPoint& b) const {
    if (m_edges.empty())
        return false;
    bool cut = false;
    m_edgeGrid.ForCellsAlong(a.x, a.y, b.x, b.y, kMargin, [&](int col, int row) {
        const size_t cell =
            static_cast<size_t>(row) * static_cast<size_t>(m_edgeGrid.Cols()) + static_cast<size_t>(col);
        for (const int* e = m_edgeCells.begin(cell); e != m_edgeCells.end(cell) && !cut; ++e)
            cut = LinesCut(a, b, m_edges[static_cast<size_t>(*e)].a, m_edges[static_cast<size_t>(*e)].b);
    });
    return cut;
}

// ---------------------------------------------------------------------------
// triangles

void TWayAreaIndex::SetTriangles(const std::vector<brntri::Triangle*>& triangles,
                                 const std::vector<std::array<int, 3>>& neighbours) {
    m_triangles = triangles;
    m_neighbours = neighbours;
    // The grid and the crossings are made when first asked for: a scene
    // starts sooner, and a small area never needs the crossings.
    m_gridBuilt = false;
    m_crossingsBuilt = false;
    m_search = Search();
}

void TWayAreaIndex::buildCrossings() const {
    m_crossingsBuilt = true;
    const std::vector<brntri::Triangle*>& triangles = m_triangles;
    const std::vector<std::array<int, 3>>& neighbours = m_neighbours;
    // Places along a Z curve through the triangles' middles.
    const size_t count = neighbours.size() == triangles.size() ? triangles.size() : 0;
    std::vector<std::pair<double, double>> middles(count);
    double lowX = 0, lowY = 0, highX = 0, highY = 0;
    for (size_t t = 0; t < count; ++t) {
        const brntri::Point* p[3] = {triangles[t]->GetPoint(0), triangles[t]->GetPoint(1), triangles[t]->GetPoint(2)};
        if (p[0] && p[1] && p[2])
            middles[t] = {(p[0]->x + p[1]->x + p[2]->x) / 3, (p[0]->y + p[1]->y + p[2]->y) / 3};
        lowX = t == 0 ? middles[t].first : std::min(lowX, middles[t].first);
        highX = t == 0 ? middles[t].first : std::max(highX, middles[t].first);
        lowY = t == 0 ? middles[t].second : std::min(lowY, middles[t].second);
        highY = t == 0 ? middles[t].second : std::max(highY, middles[t].second);
    }
    auto spread = [](double v, double low, double high) {
        uint64_t q = static_cast<uint64_t>(std::clamp((v - low) / std::max(high - low, 1.0), 0.0, 1.0) * 65535.0);
        q = (q | (q << 8)) & 0x00FF00FFu;
        q = (q | (q << 4)) & 0x0F0F0F0Fu;
        q = (q | (q << 2)) & 0x33333333u;
        q = (q | (q << 1)) & 0x55555555u;
        return q;
    };
    std::vector<std::pair<uint64_t, int>> curve(count);
    for (size_t t = 0; t < count; ++t)
        curve[t] = {spread(middles[t].first, lowX, highX) | (spread(middles[t].second, lowY, highY) << 1),
                    static_cast<int>(t)};
    std::sort(curve.begin(), curve.end());
    m_place.assign(count, 0);
    m_byPlace.assign(count, 0);
    for (size_t p = 0; p < count; ++p) {
        m_byPlace[p] = curve[p].second;
        m_place[static_cast<size_t>(curve[p].second)] = static_cast<int>(p);
    }
    m_crossings.assign(count, Crossing{});
    for (size_t p = 0; p < count; ++p) {
        const size_t t = static_cast<size_t>(m_byPlace[p]);
        Crossing& here = m_crossings[p];
        for (int i = 0; i < 3; ++i) {
            const brntri::Point* a = triangles[t]->GetPoint((i + 1) % 3);
            const brntri::Point* b = triangles[t]->GetPoint((i + 2) % 3);
            const int next = a && b ? neighbours[t][static_cast<size_t>(i)] : -1;
            here.next[i] = next >= 0 ? m_place[static_cast<size_t>(next)] : -1;
            here.midX[i] = a && b ? (a->x + b->x) / 2 : 0;
            here.midY[i] = a && b ? (a->y + b->y) / 2 : 0;
        }
    }
    for (size_t p = 0; p < count; ++p) {
        Crossing& here = m_crossings[p];
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            // Halves of whole numbers: the squares add up exactly, so the
            // root is as exact as hypot's and much cheaper.
            const double dx = here.midX[j] - here.midX[k], dy = here.midY[j] - here.midY[k];
            here.across[i] = std::sqrt(dx * dx + dy * dy);
            here.back[i] = -1;
            if (here.next[i] < 0)
                continue;
            const Crossing& there = m_crossings[static_cast<size_t>(here.next[i])];
            for (int e = 0; e < 3; ++e)
                if (there.next[e] == static_cast<int>(p) && there.midX[e] == here.midX[i] &&
                    there.midY[e] == here.midY[i])
                    here.back[i] = static_cast<int8_t>(e);
        }
    }
}

void TWayAreaIndex::buildTriangleGrid() const {
    m_gridBuilt = true;
    const std::vector<brntri::Triangle*>& triangles = m_triangles;
    // Each triangle is filed where its tolerant region (the triangle grown
    // by 1.6 around its middle) could be; it is grown by 2 for safety.
    struct Grown {
        double xs[3], ys[3];
        bool valid;
    };
    std::vector<Grown> grown(triangles.size());
    double box[4] = {0, 0, 0, 0};
    bool any = false;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const brntri::Point* p[3] = {triangles[t]->GetPoint(0), triangles[t]->GetPoint(1), triangles[t]->GetPoint(2)};
        grown[t].valid = p[0] && p[1] && p[2];
        if (!grown[t].valid)
            continue;
        const double cx = (p[0]->x + p[1]->x + p[2]->x) / 3, cy = (p[0]->y + p[1]->y + p[2]->y) / 3;
        for (int k = 0; k < 3; ++k) {
            const double x = cx + 2 * (p[k]->x - cx), y = cy + 2 * (p[k]->y - cy);
            grown[t].xs[k] = x;
            grown[t].ys[k] = y;
            box[0] = any ? std::min(box[0], x) : x;
            box[1] = any ? std::min(box[1], y) : y;
            box[2] = any ? std::max(box[2], x) : x;
            box[3] = any ? std::max(box[3], y) : y;
            any = true;
        }
    }
    fileByCell(m_triangleGrid, m_triangleCells, box, triangles.size(), [&](size_t t, auto&& add) {
        if (!grown[t].valid)
            return;
        m_triangleGrid.ForSpans(grown[t].xs, grown[t].ys, 3, kMargin, [&](int row, int c0, int c1) {
            for (int c = c0; c <= c1; ++c)
                add(static_cast<size_t>(row) * static_cast<size_t>(m_triangleGrid.Cols()) + static_cast<size_t>(c));
        });
    });
}

size_t TWayAreaIndex::triangleCell(const wxPoint& p) const {
    triangleCells();
    return static_cast<size_t>(m_triangleGrid.Row(p.y)) * static_cast<size_t>(m_triangleGrid.Cols()) +
           static_cast<size_t>(m_triangleGrid.Col(p.x));
}

int TWayAreaIndex::TriangleAt(const wxPoint& p) const {
    for (const int* t = NearBegin(p); t != NearEnd(p); ++t)
        if (PointInTriangle(*m_triangles[static_cast<size_t>(*t)], p))
            return *t;
    return -1;
}

int TWayAreaIndex::TriangleNear(const wxPoint& p) const {
    for (const int* t = NearBegin(p); t != NearEnd(p); ++t)
        if (PointInTriangle(*m_triangles[static_cast<size_t>(*t)], p, 0.2))
            return *t;
    return -1;
}
