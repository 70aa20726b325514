/*
 * Plans and walks routes for something that moves over a scene, and holds the geometry those plans
 * rest on. SetWaySystem loads way points and border polygons, files them in the area index and
 * triangulates the area, so it comes before planning. CalculateWay goes through the way-point
 * network when way points can be seen from the start, otherwise straight or around border corners;
 * CalculateWayTriangles plans a single straight leg on the triangles. Planners and SetDestination
 * leave their result in path, pathIndex, destination and the two flags finalLeg and
 * walkingToWayPoint, which GetNextPosition then consumes one step per call. The free functions
 * below answer the same geometric questions without the class.
 */
#include "player/way/waySystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <unordered_map>
#include <utility>

#include "base/wxlog.h"
#include "data/schema/scene.h"
#include "player/way/wayGeometry.h"
#include "player/way/wayIndex.h"

// Refilled by CalculateWayTriangles with its candidate points cut to whole pixels. A call that
// needs no candidates, or finds none, leaves the earlier contents in place.
std::vector<wxPoint> drawPoints;

// Static because ClosestPoint is handed to the sort as a plain two-argument comparison and has no
// other way to learn the target. All way systems share it, so it has to be set right before a
// search, as CalculateWay does.
wxPoint TGWaySystem::destinationForCmp;

namespace {

// The route search gives up after this many steps and keeps the best route
// found so far, so that a hostile way-point network cannot stall a frame.
constexpr long kSearchStepLimit = 2000000;

const wxPoint& positionOf(const TBrennacObject* point) { return point->GetPoint(TTPoint::PointPosition); }

bool samePoint(const wxPoint& a, const wxPoint& b) { return a.x == b.x && a.y == b.y; }

// Truncated length of the straight line between two way points.
int edgeLength(const TBrennacObject* a, const TBrennacObject* b) {
    const wxPoint& p = positionOf(a);
    const wxPoint& q = positionOf(b);
    const double dx = static_cast<double>(p.x) - q.x, dy = static_cast<double>(p.y) - q.y;
    // The cap keeps the conversion to int in range. Truncation makes lengths whole numbers:
    // offsets of 3 and 4 give 5, offsets of 1 and 1 give 1 rather than 1.41.
    return static_cast<int>(std::min(std::sqrt(dx * dx + dy * dy), 1.0e9));
}

int64_t squaredDistance(const wxPoint& a, const wxPoint& b) {
    // The differences are widened before squaring, because an offset of 50000 already squares to
    // 2.5e9, more than a 32-bit int holds.
    const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

// Declared early because CalculateWay needs it, while its body stands with the other corner
// searches in the second unnamed namespace below.
bool cornerPath(const TWayAreaIndex& area, const wxPoint& start, const wxPoint& dest, std::vector<wxPoint>& out,
                bool channel, size_t exactLimit, bool lineTested);

}  // namespace

// The index is created with the object, so the methods below use areaIndex without a null check.
TGWaySystem::TGWaySystem() : areaIndex(std::make_unique<TWayAreaIndex>()) {}

TGWaySystem::~TGWaySystem() {
    wayPoints.clear();
    sizeSystem.ClearSizeSystem();
}

// ---------------------------------------------------------------------------
// building

bool TGWaySystem::SetWaySystem(const TBrnObjRef& waySystem) {
    wayPoints.clear();
    waySystem.GetLinks(TTWaySystem::WaySystemPoints, eOrderStored, wayPoints);
    // A route planned on the previous network must not be walked on this one.
    path.clear();
    pathIndex = -1;
    std::vector<wxPoint> border;
    waySystem.GetPoints(TTWaySystem::WaySystemBorder, border);
    // A polygon of one or two points is kept like the others; it simply
    // cannot be triangulated.
    CreatePolygonsFromPointList(border, borders);
    // Has to come before BuildTriangulation, which asks the index which polygon lies in which.
    areaIndex->SetPolygons(borders);
    if (!borders.empty())
        BuildTriangulation(waySystem);
    // Tells whether there were more than two border points in all polygons together, not whether
    // the triangulation succeeded.
    return border.size() > 2;
}

void TGWaySystem::BuildTriangulation(const TBrnObjRef& waySystem) {
    // The entries of triangles point into the triangulations held by cdts, and those are built
    // over the points in triangulationPoints, so the lists are emptied together. The index keeps
    // its copies of the old pointers until SetTriangles at the end, so it must not be asked for
    // triangles in between.
    cdts.clear();
    triangles.clear();
    triangulationPoints.clear();
    neighbours.clear();
    const size_t count = borders.size();
    // A polygon is a hole of every polygon that holds its first vertex.
    std::vector<bool> isHole(count, false);
    // Indexed by the outer polygon. With polygon 2 inside 1 and 1 inside 0, holesOf[0] is {1, 2}
    // and holesOf[1] is {2}, but only 0 is triangulated as an outline, since 1 and 2 are both
    // marked as holes.
    std::vector<std::vector<size_t>> holesOf(count);
    for (size_t n = 0; n < count; ++n)
        for (int m : areaIndex->Containers(n)) {
            isHole[n] = true;
            holesOf[static_cast<size_t>(m)].push_back(n);
        }
    // Makes fresh points for one polygon and returns them as raw pointers. The member list owns
    // them, so they outlive this function; each sits in its own allocation, so its address stays
    // the same when the lists around it grow.
    auto pointsOf = [this](const std::vector<wxPoint>& polygon) {
        triangulationPoints.emplace_back();
        triangulationPoints.back().reserve(polygon.size());
        std::vector<brntri::Point*> out;
        out.reserve(polygon.size());
        for (const wxPoint& p : polygon) {
            triangulationPoints.back().push_back(std::make_unique<brntri::Point>(p.x, p.y));
            out.push_back(triangulationPoints.back().back().get());
        }
        return out;
    };
    for (size_t m = 0; m < count; ++m) {
        // Holes are handed to the polygon around them instead, and an outline needs at least three
        // corners.
        if (isHole[m] || borders[m]->size() < 3)
            continue;
        auto cdt = std::make_unique<brntri::CDT>(pointsOf(*borders[m]));
        for (size_t h : holesOf[m])
            cdt->AddHole(pointsOf(*borders[h]));
        // A failure costs only this outline: its triangulation is dropped and the loop goes on
        // with the other polygons.
        if (!cdt->Triangulate()) {
            BRN_LOG(0, L"waysystem %d %s on scene %s is not regular and cannot be triangulated: %s",
                    waySystem.GetId().nr, waySystem.GetName().mb_str(), waySystem.GetParent().GetName().mb_str(),
                    cdt->GetError().c_str());
            continue;
        }
        // Neighbours across shared edges, for the corner search on large
        // borders; the triangulations share no points, so each keeps its own.
        const int offset = static_cast<int>(triangles.size());
        // The offset was read before this loop, because it is the place where this outline's
        // triangles begin in the common list.
        for (brntri::Triangle* t : cdt->GetTriangles())
            triangles.push_back(t);
        // Neighbour numbers count within one triangulation and are shifted to the common list:
        // after 10 earlier triangles, neighbour 2 becomes 12. The -1 of a border edge stays -1.
        // One entry per triangle in the same order keeps both lists parallel.
        for (const std::array<int, 3>& across : cdt->GetNeighbours())
            neighbours.push_back({across[0] < 0 ? -1 : across[0] + offset, across[1] < 0 ? -1 : across[1] + offset,
                                  across[2] < 0 ? -1 : across[2] + offset});
        // Kept because the triangulation owns the triangles whose pointers were just stored.
        cdts.push_back(std::move(cdt));
    }
    areaIndex->SetTriangles(triangles, neighbours);
}

void TGWaySystem::UpdateSizeSystem() { sizeSystem.UpdateSizeSystem(wayPoints); }

// The argument is ignored; the call just recomputes the sizes from the way points.
void TGWaySystem::SetNoLines(int) { UpdateSizeSystem(); }

float TGWaySystem::GetCalculatedSize(const wxPoint& point) const { return sizeSystem.GetCalculatedSize(point); }

// ---------------------------------------------------------------------------
// way points

TBrnObjRef TGWaySystem::GetPointNextTo(const wxPoint& point) const {
    // Stays null without way points, and the returned reference then wraps a null pointer. Of
    // equally near points the first stored one wins, as only a strictly smaller distance replaces
    // it.
    TBrennacObject* best = nullptr;
    int64_t bestDistance = 0;
    for (TBrennacObject* w : wayPoints) {
        const int64_t d = squaredDistance(positionOf(w), point);
        if (!best || d < bestDistance) {
            best = w;
            bestDistance = d;
        }
    }
    return TBrnObjRef(best);
}

// Appends to visible every way point whose straight line from the point neither cuts nor touches a
// border edge, and returns the nearest of these. The list is not cleared first; if no point can be
// seen, the returned reference wraps null.
TBrnObjRef TGWaySystem::GetAllPointsNextTo(const wxPoint& point, TBList& visible) const {
    TBrennacObject* best = nullptr;
    int64_t bestDistance = 0;
    for (TBrennacObject* w : wayPoints) {
        const wxPoint& q = positionOf(w);
        if (areaIndex->Cuts(point, q))
            continue;
        visible.push_back(w);
        const int64_t d = squaredDistance(q, point);
        if (!best || d < bestDistance) {
            best = w;
            bestDistance = d;
        }
    }
    return TBrnObjRef(best);
}

bool TGWaySystem::CheckCrossBorders(const wxPoint& a, const wxPoint& b) const { return areaIndex->Cuts(a, b); }

// Breadth-first walk along the stored relations. Links are followed only in the direction they are
// stored, so a connection from one point to another says nothing about the way back.
bool TGWaySystem::IsConnected(TBrennacObject* from, TBrennacObject* to) const {
    if (!from || !to)
        return false;
    if (from == to || from->GetId() == to->GetId())
        return true;
    TBList queue;
    // Each point enters the queue once, which is what ends the walk in a network with loops.
    std::unordered_map<const TBrennacObject*, bool> queued;
    auto addNeighbours = [&](const TBrennacObject* w) {
        TBList relations;
        w->GetLinks(TTPoint::PointRelations, eOrderStored, relations);
        for (TBrennacObject* n : relations)
            if (queued.emplace(n, true).second)
                queue.push_back(n);
    };
    addNeighbours(from);
    // Nothing is taken out of the queue; the index moves along it while addNeighbours appends, so
    // the size is read anew on each pass.
    for (size_t i = 0; i < queue.size(); ++i) {
        if (queue[static_cast<int>(i)]->GetId() == to->GetId())
            return true;
        addNeighbours(queue[static_cast<int>(i)]);
    }
    return false;
}

// Orders by the sum of the horizontal and vertical offsets to destinationForCmp, not by straight
// distance. It decides which neighbour SearchWay tries first and, through that, which of several
// equally long routes is kept.
bool TGWaySystem::ClosestPoint(const TBrennacObject* a, const TBrennacObject* b) {
    const wxPoint& p = positionOf(a);
    const wxPoint& q = positionOf(b);
    const int64_t da = std::llabs(int64_t{p.x} - destinationForCmp.x) + std::llabs(int64_t{p.y} - destinationForCmp.y);
    const int64_t db = std::llabs(int64_t{q.x} - destinationForCmp.x) + std::llabs(int64_t{q.y} - destinationForCmp.y);
    return da < db;
}

// Depth-first branch and bound over the routes from start to the target;
// nearer neighbours (to the target) first, and every route that cannot be
// strictly shorter than the best one found is cut. Besides the running
// length, the exact remaining distance to the target (computed once
// backwards from the target) bounds each branch; it cuts only branches that
// could not win, so the route found is the same, just found sooner. The
// recursion is kept on an explicit stack so a long chain cannot overflow.
bool TGWaySystem::SearchWay(TBrennacObject* start) {
    // Expects ResetWay to have run, since bestLength, runningLength and path are the search's
    // state. Returns false and leaves path alone when either end is missing or the target cannot
    // be reached.
    TBrennacObject* target = targetWayPoint.GetObjectPointer();
    if (!start || !target)
        return false;
    // The network reachable from start, with each point's neighbours.
    std::vector<TBrennacObject*> nodes;
    std::unordered_map<const TBrennacObject*, int> index;
    std::vector<std::vector<int>> next;
    TBList keep;  // holds the points while we work
    auto indexOf = [&](TBrennacObject* w) {
        const auto found = index.find(w);
        if (found != index.end())
            return found->second;
        const int id = static_cast<int>(nodes.size());
        index.emplace(w, id);
        nodes.push_back(w);
        next.emplace_back();
        keep.push_back(w);
        return id;
    };
    indexOf(start);
    // indexOf appends points not met before, so this loop keeps going until the whole reachable
    // network is numbered.
    for (size_t i = 0; i < nodes.size(); ++i) {
        TBList relations;
        nodes[i]->GetLinks(TTPoint::PointRelations, eOrderStored, relations);
        std::vector<TBrennacObject*> sorted(relations.begin(), relations.end());
        // Stable, so neighbours equally near to the target stay in stored order and the result is
        // repeatable.
        std::stable_sort(sorted.begin(), sorted.end(), ClosestPoint);
        std::vector<int> ids;
        for (TBrennacObject* n : sorted)
            if (n && !n->IsEmpty())
                ids.push_back(indexOf(n));
        // Stored only now because indexOf may grow next and move its elements; a reference to
        // next[i] held during the loop above could dangle.
        next[i] = std::move(ids);
    }
    int targetIndex = -1;
    // Compared by id, as in IsConnected, so another pointer to the same object is still
    // recognised.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->GetId() == target->GetId())
            targetIndex = static_cast<int>(i);
    if (targetIndex < 0)
        return false;
    // Remaining distance from each point to the target.
    constexpr int64_t kUnreachable = std::numeric_limits<int64_t>::max() / 4;
    const size_t n = nodes.size();
    // The links turned round: for a link from i to j, back[j] holds i and the length. Links have a
    // direction, so the distances towards the target have to be spread along these reversed lists.
    std::vector<std::vector<std::pair<int, int>>> back(n);
    for (size_t i = 0; i < n; ++i)
        for (int j : next[i])
            back[static_cast<size_t>(j)].emplace_back(static_cast<int>(i), edgeLength(nodes[i], nodes[j]));
    // The start value is a quarter of the largest 64-bit number, so adding a route length to it
    // cannot overflow.
    std::vector<int64_t> remaining(n, kUnreachable);
    using Entry = std::pair<int64_t, int>;
    // std::greater turns the queue round so that the smallest distance is on top.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    remaining[static_cast<size_t>(targetIndex)] = 0;
    open.emplace(0, targetIndex);
    while (!open.empty()) {
        const auto [d, v] = open.top();
        open.pop();
        // An improved point is pushed again and its older entry stays in the queue; that entry is
        // recognised by its larger distance and skipped.
        if (d > remaining[static_cast<size_t>(v)])
            continue;
        for (const auto& [u, e] : back[static_cast<size_t>(v)])
            if (d + e < remaining[static_cast<size_t>(u)]) {
                remaining[static_cast<size_t>(u)] = d + e;
                open.emplace(d + e, u);
            }
    }

    // One point of the route being tried. nextChild is where its neighbour list is taken up again,
    // and result records whether a route was accepted somewhere below it.
    struct Frame {
        int node;
        size_t nextChild;
        int edge;  // length of the edge to the child being explored
        bool result;
    };
    std::vector<Frame> frames;
    // Keeps a route from visiting a point twice. The mark is removed when the point's frame is
    // popped, so other routes may still use it.
    std::vector<bool> onStack(n, false);
    std::vector<int> stackNodes;
    // Enters a point: -1 when a frame was pushed, else the result at once.
    auto enter = [&](int w) -> int {
        if (onStack[static_cast<size_t>(w)])
            return 0;
        if (w == targetIndex) {
            // Strictly shorter is required, so of equally long routes the first one found stays.
            if (bestLength >= 0 && runningLength >= bestLength)
                return 0;
            bestLength = runningLength;
            // stackNodes holds the points from the start to the parent of w, so copying it and
            // adding w gives the full route, both ends included.
            path.clear();
            for (int s : stackNodes)
                path.push_back(positionOf(nodes[static_cast<size_t>(s)]));
            path.push_back(positionOf(nodes[static_cast<size_t>(w)]));
            return 1;
        }
        if (!(runningLength < bestLength || bestLength == -1))
            return 0;
        onStack[static_cast<size_t>(w)] = true;
        stackNodes.push_back(w);
        frames.push_back(Frame{w, 0, 0, false});
        return -1;
    };
    // After ResetWay, an immediate result here means the start is the target itself; path then
    // holds that one point.
    int first = enter(static_cast<int>(index[start]));
    if (first >= 0)
        return first == 1;
    bool result = false;
    long steps = 0;
    while (!frames.empty()) {
        // On giving up, path still holds the last route accepted, because it is rewritten only
        // when a better one is complete.
        if (++steps > kSearchStepLimit) {
            BRN_LOG(1, L"way search stopped after %ld steps; the best route so far is used", steps);
            return bestLength >= 0;
        }
        // An index instead of a reference, because enter pushes onto frames and may move its
        // elements.
        const size_t fi = frames.size() - 1;
        bool descended = false;
        // nextChild is advanced before the child is explored, so the frame goes on with the
        // following neighbour when control returns to it.
        while (frames[fi].nextChild < next[static_cast<size_t>(frames[fi].node)].size()) {
            const int child = next[static_cast<size_t>(frames[fi].node)][frames[fi].nextChild++];
            const int e = edgeLength(nodes[static_cast<size_t>(frames[fi].node)], nodes[static_cast<size_t>(child)]);
            const int64_t sum = int64_t{runningLength} + e;
            // The cheap cut: the length so far is already no better than the best route.
            if (bestLength != -1 && sum >= bestLength)
                continue;
            const int64_t rest = remaining[static_cast<size_t>(child)];
            // The sharper cut with the exact rest. With a best length of 69, a sum of 50 and 20
            // still to go, 70 cannot win and the branch is dropped; with 18 to go it is followed.
            if (rest == kUnreachable || (bestLength != -1 && sum + rest >= bestLength))
                continue;
            runningLength = static_cast<int>(std::min<int64_t>(sum, std::numeric_limits<int>::max() / 2));
            // Remembered so that the same length can be taken off again when the child's frame is
            // popped.
            frames[fi].edge = e;
            const int r = enter(child);
            if (r < 0) {
                descended = true;
                break;
            }
            // The child was answered without a frame of its own, so its edge is taken off right
            // here.
            runningLength -= e;
            if (r == 1)
                frames[fi].result = true;
        }
        if (descended)
            continue;
        // Copied because the pop destroys the frame, while its node and result are still needed.
        const Frame done = frames.back();
        frames.pop_back();
        onStack[static_cast<size_t>(done.node)] = false;
        stackNodes.pop_back();
        if (frames.empty()) {
            result = done.result;
        } else {
            // The parent is on top again; removing the edge it had descended by restores the
            // length up to the parent.
            runningLength -= frames.back().edge;
            if (done.result)
                frames.back().result = true;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// planning

void TGWaySystem::ResetWay() {
    // -1 stands for no route found yet, and SearchWay tests for it before it compares lengths.
    bestLength = -1;
    // Lengths are counted from -1: a route with edges 30 and 40 ends at 69. All compared lengths
    // carry the same shift, so their order is right.
    runningLength = -1;
    path.clear();
    pathIndex = -1;
    legDirectionSet = false;
    finalLeg = false;
}

// A coordinate of -1 in dest means the target way point itself is the goal. The result is true
// when there is something to walk; the route is then in path, with pathIndex at its first point.
bool TGWaySystem::CalculateWay(const TBrnObjRef& target, const wxPoint& start, const wxPoint& dest) {
    ResetWay();
    targetWayPoint = target;
    destinationForCmp = target.GetPoint(TTPoint::PointPosition);
    TBList visible;
    // The nearest visible way point becomes the start of the network search; the full list serves
    // further down to shorten the route.
    const TBrnObjRef nearest = GetAllPointsNextTo(start, visible);
    const bool toWayPoint = dest.x == -1 || dest.y == -1;
    if (!visible.empty()) {
        if (IsConnected(nearest.GetObjectPointer(), target.GetObjectPointer()))
            SearchWay(nearest.GetObjectPointer());
        // Once a way point is visible, the network decides alone: without a route the call fails
        // here and does not try the direct line or the corners.
        if (path.empty()) {
            pathIndex = 0;
            walkingToWayPoint = toWayPoint;
            return false;
        }
        // Start at the farthest route point that can be reached directly.
        if (visible.size() >= 2 && path.size() >= 2) {
            // Runs from the end and stops at index 1, as index 0 would remove nothing. For a route
            // A B C D with A and C visible from the start, C is found first and the route becomes
            // C D.
            for (size_t j = path.size() - 1; j >= 1; --j) {
                const bool seen = std::any_of(visible.begin(), visible.end(), [&](const TBrennacObject* w) {
                    return samePoint(positionOf(w), path[j]);
                });
                if (seen) {
                    path.erase(path.begin(), path.begin() + static_cast<long>(j));
                    break;
                }
            }
        }
        // Already standing on the first point, so it is no leg to walk. This can empty the route,
        // which is why both cases below test for it.
        if (!path.empty() && samePoint(path.front(), start))
            path.erase(path.begin());
        pathIndex = 0;
        if (toWayPoint) {
            walkingToWayPoint = true;
            return !path.empty();
        }
        if (path.empty()) {
            walkingToWayPoint = false;
            return false;
        }
        // The fallback when dest cannot be reached directly from any route point: the walk then
        // ends at the last way point.
        destination = path.back();
        walkingToWayPoint = true;
        // The first route point with a free line to dest ends the route. For C D E with dest free
        // from D, path becomes C D, and GetNextPosition walks from D to dest as its final leg.
        for (size_t q = 0; q < path.size(); ++q)
            if (!areaIndex->Cuts(path[q], dest)) {
                walkingToWayPoint = false;
                destination = dest;
                path.resize(q + 1);
                break;
            }
        return true;
    }
    // Reached only when no way point is visible from the start.
    if (areaIndex->LineInside(start, dest)) {
        path = {dest};
        pathIndex = 0;
        destination = dest;
        walkingToWayPoint = false;
        return true;
    }
    // The last argument is true because the straight line has just failed the test above. When
    // path receives corners without dest, the final leg of GetNextPosition covers the rest.
    if (cornerPath(*areaIndex, start, dest, path, true, kExactCornerSearchLimit, true)) {
        pathIndex = 0;
        destination = dest;
        walkingToWayPoint = false;
        return true;
    }
    path.clear();
    return false;
}

// Plans one straight leg without the network. The start may lie up to the tolerance outside a
// triangle, but the destination has to be inside one; otherwise a substitute at the same distance
// from the start is looked for.
bool TGWaySystem::CalculateWayTriangles(const wxPoint& start, const wxPoint& dest) {
    ResetWay();
    targetWayPoint = TBrnObjRef();
    if (triangles.empty())
        return false;
    const bool startTriangle = areaIndex->TriangleNear(start) >= 0;
    bool destTriangle = areaIndex->TriangleAt(dest) >= 0;
    wxPoint target = dest;
    if (!destTriangle) {
        if (!startTriangle)
            return false;
        // Points on the circle through dest around start, 2 pixels either
        // side of each border edge it crosses.
        const TVec2 centre = toVec2(start);
        const TVec2 d = toVec2(dest) - centre;
        const float radius = std::sqrt(dot(d, d));
        std::vector<TVec2> candidates;
        for (const TPolygonList::Polygon* polygon : borders) {
            const size_t n = polygon->size();
            for (size_t i = 0; i < n; ++i) {
                const TVec2 e = toVec2((*polygon)[i]);
                const TVec2 l = toVec2((*polygon)[(i + 1) % n]);
                TVec2 u, w;
                if (!circleLineSegmentIntersection(e, l, centre, radius, u, w))
                    continue;
                const TVec2 el = e - l;
                const float length = std::sqrt(dot(el, el));
                // An edge of no length has no normal, and the division below would fail.
                if (length == 0.0f)
                    continue;
                // The edge turned by a right angle and scaled to length 2. For an edge difference
                // of (10, 0) the factor is 0.2 and the normal (0, -2), so adding and subtracting
                // it gives a point on either side of the edge.
                const TVec2 normal = TVec2(el.y, -el.x) * (2.0f / length);
                candidates.push_back(u + normal);
                candidates.push_back(u - normal);
                candidates.push_back(w + normal);
                candidates.push_back(w - normal);
            }
        }
        if (candidates.empty())
            return false;
        drawPoints.clear();
        for (const TVec2& c : candidates)
            drawPoints.emplace_back(brnTruncToInt(c.x), brnTruncToInt(c.y));
        const float toDegrees = 180.0f / 3.14159265359f;
        // The wanted direction in whole degrees. It is measured from the other point towards the
        // start, and so are the candidates' angles below, so the comparison is between like
        // values.
        const int reference = brnTruncToInt(
            std::atan2(static_cast<float>(start.y - dest.y), static_cast<float>(start.x - dest.x)) * toDegrees);
        std::vector<int> distances(candidates.size());
        std::vector<size_t> order(candidates.size());
        for (size_t k = 0; k < candidates.size(); ++k) {
            const int a = brnTruncToInt(std::atan2(static_cast<float>(start.y) - candidates[k].y,
                                                   static_cast<float>(start.x) - candidates[k].x) *
                                        toDegrees);
            distances[k] = angleDist(a, reference);
            order[k] = k;
        }
        // Smallest turn away from the wanted direction first; candidates with equal turns stay in
        // border order.
        std::stable_sort(order.begin(), order.end(), [&](size_t l, size_t r) { return distances[l] < distances[r]; });
        bool found = false;
        for (size_t k : order) {
            // The list is sorted, so once one candidate turns by more than 80 degrees, all later
            // ones do too.
            if (distances[k] > 80)
                return false;
            const TVec2 c = candidates[k];
            bool blocked = false;
            for (const TPolygonList::Polygon* polygon : borders) {
                const size_t n = polygon->size();
                // A candidate is passed over when its line from the start meets any border edge.
                // This tests the unrounded point, whereas the triangle test below uses whole
                // pixels.
                for (size_t i = 0; i < n && !blocked; ++i)
                    blocked = lineLineIntersection(centre, c, toVec2((*polygon)[i]), toVec2((*polygon)[(i + 1) % n]));
                if (blocked)
                    break;
            }
            if (blocked)
                continue;
            const wxPoint p(brnTruncToInt(c.x), brnTruncToInt(c.y));
            // Tested after truncation because this pixel is what becomes the destination, and
            // cutting the fractions can move it out of the triangle.
            destTriangle = areaIndex->TriangleAt(p) >= 0;
            if (destTriangle) {
                target = p;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    if (!destTriangle || !startTriangle)
        return false;
    path = {target};
    pathIndex = 0;
    destination = target;
    return true;
}

// Pulls a point that lies just outside the triangles back onto them. Points inside a triangle, and
// all points when there are no triangles, come back unchanged.
wxPoint TGWaySystem::CheckPosition(const wxPoint& point) const {
    if (triangles.empty() || areaIndex->TriangleAt(point) >= 0)
        return point;
    float best = 1.0e7f;
    wxRealPoint nearest;
    // Only the triangles filed at the point can hold it within the tolerance.
    const std::vector<brntri::Triangle*>& near = areaIndex->Triangles();
    for (const int* t = areaIndex->NearBegin(point); t != areaIndex->NearEnd(point); ++t) {
        if (!PointInTriangleTolerant(*near[static_cast<size_t>(*t)], point))
            continue;
        const wxRealPoint c = closesPointOnTriangle(*near[static_cast<size_t>(*t)], point);
        const float dx = static_cast<float>(point.x) - c.x, dy = static_cast<float>(point.y) - c.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = c;
        }
    }
    // A squared limit, so 10 pixels. If no triangle accepted the point, best still has its large
    // start value and the point is returned as it came.
    if (best < 100.0f)
        return wxPoint(brnTruncToInt(nearest.x), brnTruncToInt(nearest.y));
    return point;
}

// ---------------------------------------------------------------------------
// walking

void TGWaySystem::SetDestination(const wxPoint& point) {
    // Replaces any route by a straight walk. With finalLeg set GetNextPosition heads for
    // destination, and with path empty and pathIndex at -1 it finds no next route point to move on
    // to.
    finalLeg = true;
    walkingToWayPoint = false;
    destination = point;
    path.clear();
    pathIndex = -1;
    legDirectionSet = false;
}

// Aims at the current route point, or at destination when pathIndex is outside the path, as after
// SetDestination.
int TGWaySystem::GetDirectionToNextDestination(const wxPoint& from) const {
    const wxPoint& t = !path.empty() && pathIndex >= 0 && pathIndex < static_cast<int>(path.size())
                           ? path[static_cast<size_t>(pathIndex)]
                           : destination;
    return GetAngle(static_cast<float>(t.x - from.x), static_cast<float>(t.y - from.y));
}

// Moves position by one step towards the current point and returns true on the call that completes
// the walk. False means either still walking or, outside the final leg, that there is no route.
// The direction is written only when a leg begins or the position is already on its point.
bool TGWaySystem::GetNextPosition(wxRealPoint& position, int* direction, float step) {
    const int last = static_cast<int>(path.size()) - 1;
    wxPoint t;
    if (finalLeg) {
        t = destination;
    } else {
        if (path.empty() || pathIndex < 0 || pathIndex > last)
            return false;
        t = path[static_cast<size_t>(pathIndex)];
    }
    auto angleTo = [&](const wxPoint& p) {
        return GetAngle(static_cast<float>(p.x) - position.x, static_cast<float>(p.y) - position.y);
    };
    // Normally the call after a route point was reached: position was set exactly onto it, so the
    // index moves on here and the direction of the new leg is written.
    if (brnTruncToInt(position.x) == t.x && brnTruncToInt(position.y) == t.y) {
        if (pathIndex < last) {
            ++pathIndex;
            t = path[static_cast<size_t>(pathIndex)];
        }
        if (direction)
            *direction = angleTo(t);
    } else if (!legDirectionSet && direction) {
        *direction = angleTo(t);
    }
    const float dx = static_cast<float>(t.x) - position.x;
    const float dy = static_cast<float>(t.y) - position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Already on the point, the factor is 0, which avoids a division by zero; the last condition
    // of reached then applies.
    const float f = length > 0.0f ? step / length : 0.0f;
    position.x += dx * f;
    position.y += dy * f;
    // Passing the point on either axis counts as arrival. From x 10 to 13 with a step of 5, x
    // becomes 15, which is past 13, so the leg is over.
    const bool reached = (dx > 0 && position.x >= t.x) || (dx < 0 && position.x <= t.x) ||
                         (dy > 0 && position.y >= t.y) || (dy < 0 && position.y <= t.y) || (dx == 0 && dy == 0);
    if (!reached) {
        legDirectionSet = true;
        return false;
    }
    // Takes back the overshoot, and lets the next call recognise that it stands on this point.
    position = wxRealPoint(static_cast<float>(t.x), static_cast<float>(t.y));
    // More route points follow. The index is left for the next call to advance, together with the
    // direction.
    if (pathIndex < last) {
        legDirectionSet = true;
        return false;
    }
    // Finished at a way point when the route was meant to end there, or when the last route point
    // is the destination itself.
    if (walkingToWayPoint || samePoint(t, destination))
        return true;
    // The route is used up but destination lies elsewhere: the next calls walk straight to it.
    // Clearing legDirectionSet makes the first of them write the new direction.
    finalLeg = true;
    legDirectionSet = false;
    return false;
}

// ---------------------------------------------------------------------------
// geometry of the walkable area

bool PointInPolygon(int x, int y, const std::vector<wxPoint>& vertices) {
    // Each edge that counts for the ray flips the answer, so an odd number means inside. The
    // modulo adds the closing edge from the last vertex to the first; an empty polygon holds
    // nothing.
    bool inside = false;
    const size_t n = vertices.size();
    for (size_t i = 0; i < n; ++i)
        if (EdgeCrossesRay(vertices[i], vertices[(i + 1) % n], x, y))
            inside = !inside;
    return inside;
}

bool PointInPolygonList(int x, int y, const TPolygonList& polygons) {
    // The polygons are combined the same way: inside an outline is true, inside a hole of it false
    // again, and inside an area within that hole true once more.
    bool inside = false;
    for (const TPolygonList::Polygon* polygon : polygons)
        if (PointInPolygon(x, y, *polygon))
            inside = !inside;
    return inside;
}

bool LineInPolygonSet(double x1, double y1, double x2, double y2, const TPolygonList& polygons) {
    const TWayLine line(x1, y1, x2, y2);
    for (const TPolygonList::Polygon* polygon : polygons) {
        const size_t n = polygon->size();
        for (size_t i = 0; i < n; ++i) {
            const int verdict = EdgeVerdict(line, (*polygon)[i], (*polygon)[(i + 1) % n]);
            // The first edge that has something to say decides, in polygon and vertex order. A
            // line equal to an edge is accepted there, unless an earlier edge already rejected it.
            if (verdict != 0)
                return verdict == 1;
        }
    }
    // No edge interferes, so the line lies wholly on one side of the border and its middle can
    // speak for all of it.
    return PointInPolygonList(brnTruncToInt(static_cast<float>(x1 + line.dx / 2)),
                              brnTruncToInt(static_cast<float>(y1 + line.dy / 2)), polygons);
}

float calcDist(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

// Corners of the shortest way over every pair of border corners (a
// visibility graph searched nearest-first). The first pair found keeps ties.
bool exactCorners(const std::vector<wxPoint>& nodes, const TWayAreaIndex& area, std::vector<wxPoint>& out) {
    // The caller puts the start first and the destination last; both ends are recognised by these
    // positions.
    const size_t n = nodes.size();
    const size_t dest = n - 1;
    constexpr float kNone = 9999999.0f;
    std::vector<float> total(n, kNone);
    std::vector<int> previous(n, -1);
    std::vector<bool> inTree(n, false);
    total[0] = 0.0f;
    inTree[0] = true;
    size_t current = 0;
    while (current != dest) {
        for (size_t j = 0; j < n; ++j) {
            if (inTree[j])
                continue;
            if (!area.LineInside(nodes[current], nodes[j]))
                continue;
            const float d =
                total[current] + calcDist(static_cast<float>(nodes[current].x), static_cast<float>(nodes[current].y),
                                          static_cast<float>(nodes[j].x), static_cast<float>(nodes[j].y));
            // Strictly shorter, so the first node to offer a given length remains the predecessor.
            if (d < total[j]) {
                total[j] = d;
                previous[j] = static_cast<int>(current);
            }
        }
        float best = kNone;
        size_t pick = n;
        for (size_t j = 0; j < n; ++j)
            if (!inTree[j] && total[j] < best) {
                best = total[j];
                pick = j;
            }
        // No reached node is left outside the tree, so the destination is cut off; out is not
        // touched.
        if (pick == n)
            return false;
        inTree[pick] = true;
        current = pick;
    }
    std::vector<wxPoint> corners;
    // Walks back from the destination and stops at index 0, the start. Neither end is put into
    // out, just the corners between them.
    for (int k = previous[dest]; k > 0; k = previous[static_cast<size_t>(k)])
        corners.push_back(nodes[static_cast<size_t>(k)]);
    out.assign(corners.rbegin(), corners.rend());
    return true;
}

struct Vec {
    double x, y;
};

// Twice the signed area of the triangle a b c. The sign tells on which side of the line from a to
// b the point c lies, and 0 means all three are in line: (0,0), (1,0), (0,1) gives 1.
double cross(Vec a, Vec b, Vec c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

Vec vecOf(const brntri::Point* p) { return Vec{p->x, p->y}; }

// Corners of the way along the triangles: the channel of triangles found
// nearest-first between the two, pulled tight around its corners.
bool channelCorners(const wxPoint& start, const wxPoint& dest, const TWayAreaIndex& area, std::vector<wxPoint>& out) {
    const std::vector<brntri::Triangle*>& triangles = area.Triangles();
    const std::vector<std::array<int, 3>>& neighbours = area.Neighbours();
    const int fromId = area.TriangleAt(start);
    const int toId = area.TriangleAt(dest);
    if (fromId < 0 || toId < 0)
        return false;
    // The search runs over the triangles' places; the open list still
    // orders equal estimates by triangle index.
    const int from = area.PlaceOf(fromId), to = area.PlaceOf(toId);
    const Vec goal{static_cast<double>(dest.x), static_cast<double>(dest.y)};
    auto distance = [](Vec a, Vec b) { return std::hypot(a.x - b.x, a.y - b.y); };
    // The search's nodes outlive it; a node not stamped by this search reads
    // as untouched.
    using Search = TWayAreaIndex::Search;
    Search& w = area.WaySearch();
    const std::vector<TWayAreaIndex::Crossing>& crossings = area.Crossings();
    std::vector<Search::Node>& nodes = w.nodes;
    // Another number of triangles needs a fresh table. Its stamps are 0 and the counter becomes 1
    // just below, so every node reads as untouched.
    if (nodes.size() != triangles.size()) {
        nodes.assign(triangles.size(), Search::Node{});
        w.current = 0;
    }
    // The counter has wrapped round to 0. Old stamps could then match a new search, so they are
    // all cleared and counting starts at 1 again.
    if (++w.current == 0) {
        for (Search::Node& n : nodes)
            n.stamp = 0;
        w.current = 1;
    }
    // Resets a node when this search first touches it, so a search costs only as much as the
    // triangles it reaches.
    auto node = [&](int t) -> Search::Node& {
        Search::Node& n = nodes[static_cast<size_t>(t)];
        if (n.stamp != w.current) {
            n.stamp = w.current;
            n.cost = std::numeric_limits<double>::infinity();
            n.cameFrom = -1;
            n.entry = -1;
            n.closed = false;
        }
        return n;
    };
    // The heap functions keep the largest element in front, so the reversed comparison brings the
    // smallest estimate there.
    auto later = [](const Search::Open& a, const Search::Open& b) {
        return std::make_pair(a.estimate, a.id) > std::make_pair(b.estimate, b.id);
    };
    std::vector<Search::Open>& open = w.open;
    open.clear();
    auto push = [&](double estimate, int id, int place) {
        open.push_back(Search::Open{estimate, id, place});
        std::push_heap(open.begin(), open.end(), later);
    };
    // Touched in advance because its closed flag is read after the loop, and would otherwise be
    // left from an earlier search if this one does not get there.
    node(to);
    Search::Node& first = node(from);
    first.cost = 0;
    const Vec origin{static_cast<double>(start.x), static_cast<double>(start.y)};
    push(distance(origin, goal), fromId, from);
    while (!open.empty()) {
        const int t = open.front().place;
        std::pop_heap(open.begin(), open.end(), later);
        open.pop_back();
        // Large areas do not fit the cache: ask early for what is likely
        // next, the neighbours' nodes and the following triangle's exits.
        const TWayAreaIndex::Crossing& exits = crossings[static_cast<size_t>(t)];
        for (int i = 0; i < 3; ++i)
            if (exits.next[i] >= 0)
                __builtin_prefetch(&nodes[static_cast<size_t>(exits.next[i])]);
        if (!open.empty())
            __builtin_prefetch(&crossings[static_cast<size_t>(open.front().place)]);
        Search::Node& here = nodes[static_cast<size_t>(t)];
        // A triangle is pushed again whenever its cost improves; the first entry taken out counts
        // and later ones are skipped.
        if (here.closed)
            continue;
        here.closed = true;
        if (t == to)
            break;
        for (int i = 0; i < 3; ++i) {
            const int u = exits.next[i];
            if (u < 0)
                continue;
            Search::Node& there = node(u);
            if (there.closed)
                continue;
            const Vec mid{exits.midX[i], exits.midY[i]};
            // Entered by another edge's middle, the step is that of the
            // triangle's own table (the same number computed once).
            double step;
            if (here.entry >= 0 && here.entry != i) {
                // The three edge numbers add up to 3, so this is the edge not involved: in by 2
                // and out by 0 reads across[1].
                step = exits.across[3 - i - here.entry];
            } else if (here.entry >= 0) {
                step = distance(Vec{exits.midX[here.entry], exits.midY[here.entry]}, mid);
            } else if (here.entry == -1) {
                step = distance(origin, mid);
            } else {
                // The entry encodes an exit of the previous triangle. Exit 1 is stored as -3, and
                // -2 - (-3) gives 1 back; the middle is then read from that triangle's own table.
                const TWayAreaIndex::Crossing& before = crossings[static_cast<size_t>(here.cameFrom)];
                const int k = -2 - here.entry;
                step = distance(Vec{before.midX[k], before.midY[k]}, mid);
            }
            // The cost is the length of the line from the start through the middles of the edges
            // crossed so far. The stretch left to the goal enters only as the straight-line
            // estimate when pushing.
            const double c = here.cost + step;
            if (c < there.cost) {
                there.cost = c;
                there.entry = static_cast<int8_t>(exits.back[i] >= 0 ? exits.back[i] : -2 - i);
                there.cameFrom = t;
                push(c + distance(mid, goal), area.TriangleAtPlace(u), u);
            }
        }
    }
    if (!nodes[static_cast<size_t>(to)].closed)
        return false;
    std::vector<int> channel;
    // cameFrom leads back from the goal and is -1 at the first triangle, which ends the loop.
    // Places are turned back into triangle numbers for the lists used below.
    for (int t = to; t >= 0; t = nodes[static_cast<size_t>(t)].cameFrom)
        channel.push_back(area.TriangleAtPlace(t));
    std::reverse(channel.begin(), channel.end());
    // Portals as (left, right) seen in walking direction.
    const Vec s{static_cast<double>(start.x), static_cast<double>(start.y)};
    // Begins with a gate of no width at the start, and ends with one at the goal, so that the
    // funnel below also closes on the destination.
    std::vector<std::pair<Vec, Vec>> portals = {{s, s}};
    for (size_t k = 0; k + 1 < channel.size(); ++k) {
        const brntri::Triangle* t = triangles[static_cast<size_t>(channel[k])];
        int i = 0;
        // Finds the edge shared with the next triangle. Edge i lies opposite corner i, so the gate
        // runs between the other two corners.
        while (i < 3 && neighbours[static_cast<size_t>(channel[k])][static_cast<size_t>(i)] != channel[k + 1])
            ++i;
        const Vec r = vecOf(t->GetPoint(i));
        const Vec p = vecOf(t->GetPoint((i + 1) % 3));
        const Vec q = vecOf(t->GetPoint((i + 2) % 3));
        // Sorting the two by the sign makes the result independent of the triangle's winding. With
        // r (0,0), p (2,-1) and q (2,1) the value is 4, so q is put first.
        if (cross(r, p, q) > 0)
            portals.emplace_back(q, p);
        else
            portals.emplace_back(p, q);
    }
    portals.emplace_back(goal, goal);
    // Pull the string: the funnel narrows portal by portal, and each time
    // one side crosses the other its tip becomes a corner of the way.
    std::vector<wxPoint> corners;
    // The funnel opens from apex to left and right. The indexes remember at which portal each side
    // was last set, because a restart goes back there.
    Vec apex = s, left = s, right = s;
    size_t apexIndex = 0, leftIndex = 0, rightIndex = 0;
    auto same = [](Vec a, Vec b) { return a.x == b.x && a.y == b.y; };
    // A corner shared by several portals becomes the apex more than once.
    auto addCorner = [&](Vec c) {
        // Points made from whole pixels, as in BuildTriangulation, lose nothing in this
        // conversion.
        const wxPoint p(static_cast<int>(c.x), static_cast<int>(c.y));
        if (!same(c, s) && (corners.empty() || corners.back() != p))
            corners.push_back(p);
    };
    // The side that crossed over becomes the new apex; the scan goes on
    // from the portal where it was set.
    auto restartAt = [&](Vec corner, size_t index) {
        addCorner(corner);
        apex = left = right = corner;
        apexIndex = leftIndex = rightIndex = index;
        return apexIndex;
    };
    for (size_t i = 1; i < portals.size(); ++i) {
        const Vec l = portals[i].first;
        const Vec r = portals[i].second;
        // The right side moves only if r does not widen the funnel. It is accepted while it stays
        // right of the left side, or while the funnel has no right side yet; otherwise the way has
        // to bend around the left corner.
        if (cross(apex, right, r) >= 0) {
            if (same(apex, right) || cross(apex, left, r) < 0) {
                right = r;
                rightIndex = i;
            } else {
                // The loop increment follows, so scanning goes on with the portal after the one
                // where the left side was set.
                i = restartAt(left, leftIndex);
                continue;
            }
        }
        // The same for the left side with the signs reversed. It runs only if the right side did
        // not cause a restart.
        if (cross(apex, left, l) <= 0) {
            if (same(apex, left) || cross(apex, right, l) > 0) {
                left = l;
                leftIndex = i;
            } else {
                i = restartAt(right, rightIndex);
                continue;
            }
        }
    }
    // Nothing in the way within the channel: straight to the destination.
    if (corners.empty())
        corners.push_back(dest);
    out = std::move(corners);
    return true;
}

// shortestPath on an indexed area; lineTested says the straight line is
// already known to leave the area.
bool cornerPath(const TWayAreaIndex& area, const wxPoint& start, const wxPoint& dest, std::vector<wxPoint>& out,
                bool channel, size_t exactLimit, bool lineTested) {
    // Both ends must be in the walkable area; otherwise there is no way, and out stays as it was.
    if (!area.Inside(start.x, start.y) || !area.Inside(dest.x, dest.y))
        return false;
    if (!lineTested && area.LineInside(start, dest)) {
        out.push_back(dest);
        return true;
    }
    const std::vector<wxPoint>& corners = area.InwardCorners();
    // The exact search tests every pair of nodes against the edges; past a
    // fixed amount of work the channel answers instead.
    const double nodes = static_cast<double>(corners.size() + 1);
    // Squared node count times edges: 98 corners make 100 nodes with both ends, and with 5000
    // edges that is 5e7, above the limit of 4e7.
    const double work = (nodes + 1) * (nodes + 1) * static_cast<double>(area.EdgeCount());
    const bool tooLarge = corners.size() > exactLimit || (exactLimit >= kExactCornerSearchLimit && work > 4.0e7);
    // The channel needs one neighbour entry per triangle and at least one triangle. Without them
    // the exact search runs however large the area is.
    if (tooLarge && channel && area.Neighbours().size() == area.Triangles().size() && !area.Triangles().empty())
        return channelCorners(start, dest, area, out);
    // Start first and destination last is the order exactCorners relies on.
    std::vector<wxPoint> all;
    all.reserve(corners.size() + 2);
    all.push_back(start);
    all.insert(all.end(), corners.begin(), corners.end());
    all.push_back(dest);
    return exactCorners(all, area, out);
}

}  // namespace

bool shortestPath(const wxPoint& start, const wxPoint& dest, const TPolygonList& polygons, std::vector<wxPoint>& out,
                  const std::vector<brntri::Triangle*>* triangles, const std::vector<std::array<int, 3>>* neighbours,
                  size_t exactLimit) {
    // This index lasts for one call and is built from nothing each time, unlike the one a way
    // system keeps for its area.
    TWayAreaIndex area;
    area.SetPolygons(polygons);
    // Triangles are used only if both lists are given, match in length and are not empty;
    // otherwise the exact search has to do.
    const bool channel = triangles && neighbours && neighbours->size() == triangles->size() && !triangles->empty();
    if (channel)
        area.SetTriangles(*triangles, *neighbours);
    return cornerPath(area, start, dest, out, channel, exactLimit, false);
}

bool PointInTriangleTolerant(const brntri::Triangle& triangle, const wxPoint& point) {
    return PointInTriangle(triangle, point, 0.2);
}

// Tests in turn the regions outside the triangle that belong to a corner or an edge, and returns
// from the first that fits. What is left lies inside. If a corner is missing, the point itself
// comes back.
wxRealPoint closesPointOnTriangle(const brntri::Triangle& triangle, const wxPoint& p) {
    const brntri::Point* pa = triangle.GetPoint(0);
    const brntri::Point* pb = triangle.GetPoint(1);
    const brntri::Point* pc = triangle.GetPoint(2);
    if (!pa || !pb || !pc)
        return wxRealPoint(static_cast<float>(p.x), static_cast<float>(p.y));
    const Vec a = vecOf(pa), b = vecOf(pb), c = vecOf(pc);
    const Vec P{static_cast<double>(p.x), static_cast<double>(p.y)};
    auto sub = [](Vec u, Vec v) { return Vec{u.x - v.x, u.y - v.y}; };
    auto dotv = [](Vec u, Vec v) { return u.x * v.x + u.y * v.y; };
    auto at = [](Vec o, Vec d, double t) {
        return wxRealPoint(static_cast<float>(o.x + d.x * t), static_cast<float>(o.y + d.y * t));
    };
    const Vec ab = sub(b, a), ac = sub(c, a), ap = sub(P, a);
    const double d1 = dotv(ab, ap), d2 = dotv(ac, ap);
    // Behind corner a as seen along both of its edges, so a is nearest. The tests for b and c work
    // the same way.
    if (d1 <= 0 && d2 <= 0)
        return at(a, ab, 0);
    const Vec bp = sub(P, b);
    const double d3 = dotv(ab, bp), d4 = dotv(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return at(b, ab, 0);
    const double vc = d1 * d4 - d3 * d2;
    // Outside edge ab and between its ends, so the point is dropped onto the edge. For a (0,0), b
    // (4,0), c (0,4) and point (1,-2), d1 is 4 and d3 is -12; the fraction is 4/16 and the result
    // (1,0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return at(a, ab, d1 / (d1 - d3));
    const Vec cp = sub(P, c);
    const double d5 = dotv(ab, cp), d6 = dotv(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return at(c, ab, 0);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at(a, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    // The two differences tell how far the point lies along bc from either end; their share of the
    // sum is the fraction from b.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return at(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double sum = va + vb + vc;
    if (sum == 0)
        return at(a, ab, 0);
    // Inside, v and w are the weights of b and c, and the sum gives back the point itself apart
    // from rounding.
    const double v = vb / sum, w = vc / sum;
    return wxRealPoint(static_cast<float>(a.x + ab.x * v + ac.x * w), static_cast<float>(a.y + ab.y * v + ac.y * w));
}

int WalkingSoundVolume(int size) {
    const int s = std::clamp(size, 0, 100);
    // The logarithm of 0 has no finite value, so size 0 gets the lowest volume directly.
    if (s == 0)
        return -100;
    // The usual decibel formula for a ratio, cut towards zero: 100 gives 0, 50 gives -6, 10 gives
    // -20 and 1 gives -40.
    const int volume = static_cast<int>(20.0 * std::log10(s / 100.0));
    return std::max(volume, -100);
}
