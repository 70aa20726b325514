// links: brn_player
// The way search on arbitrary way systems, as a character plans and walks:
// border polygons (areas, holes, islands, crossing and degenerate ones), way
// points with sizes and links, then the plan from a start to a destination
// (straight, over the way points or around the borders), the walk along it
// in steps, the size system and the nearest walkable point. The first eight
// bytes are the start and destination (16-bit x, y each); then records of
// five bytes: a kind and two 16-bit numbers. Kind 0 adds a border point, 1
// starts the next polygon with its first point, 2 adds a way point (its size
// in percent from the kind's upper bits, none when they are all set), 3
// links two way points by their numbers.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/pointsize.h"
#include "data/schema/polygons.h"
#include "data/schema/scene.h"
#include "player/way/waySystem.h"

namespace {

constexpr size_t kMaxRecords = 400;

void check(bool ok) {
    if (!ok)
        std::abort();
}

int16_t number(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 8 || size > 8 + 5 * kMaxRecords)
        return 0;
    const wxPoint from(number(data), number(data + 2)), to(number(data + 4), number(data + 6));
    TBrennacGame db;
    TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef system = db.CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
    std::vector<wxPoint> border;
    std::vector<TBrnObjRef> points;
    for (const uint8_t* p = data + 8; p + 5 <= data + size; p += 5) {
        const int kind = p[0] & 3;
        const wxPoint at(number(p + 1), number(p + 3));
        if (kind == 0 || kind == 1) {
            if (kind == 1 && !border.empty())
                border.emplace_back(kPolygonSeparator, kPolygonSeparator);
            border.push_back(at);
        } else if (kind == 2) {
            TBrnObjRef point = db.CreateObject(ePoints, system, TTWaySystem::WaySystemPoints, false);
            point.SetValue(TTPoint::PointPosition, at);
            point.SetValue(TTPoint::PointSize, (p[0] >> 2) == 63 ? -1 : (p[0] >> 2) * 4);
            points.push_back(point);
        } else if (!points.empty()) {
            TBrnObjRef a = points[uint16_t(at.x) % points.size()], b = points[uint16_t(at.y) % points.size()];
            a.SetLink(TTPoint::PointRelations, b, false);
            b.SetLink(TTPoint::PointRelations, a, false);
        }
    }
    system.SetValue(TTWaySystem::WaySystemBorder, border);

    TGWaySystem ways;
    ways.SetWaySystem(system);
    ways.UpdateSizeSystem();
    (void)ways.GetCalculatedSize(to);
    (void)ways.CheckPosition(to);
    TBList visible;
    (void)ways.GetAllPointsNextTo(from, visible);
    const TBrnObjRef target = ways.GetPointNextTo(to);
    bool planned = true;
    if (!ways.CheckCrossBorders(from, to))
        ways.SetDestination(to);
    else
        planned = ways.CalculateWay(target, from, to);
    if (planned) {
        for (const wxPoint& q : ways.GetPath())
            check(q.x != kPolygonSeparator || q.y != kPolygonSeparator);
        // The walk in steps of a few pixels: it arrives or the bound ends it.
        wxRealPoint position(from.x, from.y);
        int direction = 0;
        for (int step = 0; step < 20000 && !ways.GetNextPosition(position, &direction, 7.5f); ++step)
            (void)ways.GetDirectionToNextDestination(wxPoint(int(position.x), int(position.y)));
    }
    (void)ways.CalculateWayTriangles(from, to);
    return 0;
}
