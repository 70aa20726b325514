// brn_waysystem: shows a level designer how characters walk in a scene's way
// system. It prints the borders (areas and holes), the triangles, the way
// points, and the way planned between two points as a character would plan
// it; with --svg it also draws all of that as a picture.
//
//   brn_waysystem <project or .ways file> [--scene NAME] [--waysystem NAME]
//                 [--password TEXT] [--from X,Y --to X,Y] [--target NAME] [--svg FILE]
//
// The way system comes from a project file (XML or binary): the named scene
// (else the first scene with a way system), and in it the named way system
// (else the scene's current one, else its first). For quick experiments it
// can also come from a small text description ending in ".ways", one item
// per line ('#' starts a comment):
//   scene NAME
//   waysystem NAME                 (starts a way system of that scene)
//   border X,Y X,Y X,Y ...         (one polygon; more lines, more polygons)
//   point NAME X,Y [SIZE]          (a way point, SIZE in percent)
//   link NAME NAME                 (way points that lead to each other)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomicfile.h"
#include "base/wxlog.h"
#include "base/wxfilename.h"
#include "data/schema/brennacgame.h"
#include "files/brennacLoad.h"
#include "data/schema/scene.h"
#include "player/way/waySystem.h"
#include "toolCommandLine.h"

namespace {

// Limit for both coordinates of a parsed point, on either side of zero. It is far inside the range
// of int, so parsePoint can narrow its long values without loss.
constexpr int kMaxCoordinate = 1000000;

// Splits at the first comma and parses each side with strtol. "10,-5" gives (10, -5), while
// "1,2,3" fails because the second number stops at another comma. On failure out keeps its old
// value.
bool parsePoint(const std::string& text, wxPoint& out) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    char* end = nullptr;
    const long x = std::strtol(text.c_str(), &end, 10);
    // The first number has to stop exactly at the comma, so "1x,2" is refused.
    if (end != text.c_str() + comma)
        return false;
    const char* yText = text.c_str() + comma + 1;
    const long y = std::strtol(yText, &end, 10);
    // The first test refuses a missing second number, as in "3,", where strtol converts nothing;
    // the second refuses text left over behind it.
    if (end == yText || *end != '\0')
        return false;
    // This also covers overflow: strtol then returns the largest or smallest long, which lies
    // outside the limit, so errno need not be looked at.
    if (x < -kMaxCoordinate || x > kMaxCoordinate || y < -kMaxCoordinate || y > kMaxCoordinate)
        return false;
    out = wxPoint(static_cast<int>(x), static_cast<int>(y));
    return true;
}

// Fills the database with the scenes and way systems of a text description
// and hands out the chosen way system (the named one, else the first).
bool loadDescription(const std::string& file, const std::string& wanted, TBrennacGame& db, TBrnObjRef& waySystem,
                     std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot open " + file;
        return false;
    }
    TBrnObjRef scene;
    TBrnObjRef current;
    // The border and the names in points belong to the way system being read. They gather over
    // several lines and are emptied by finish when the next scene or way system begins.
    std::vector<wxPoint> border;
    std::map<std::string, TBrnObjRef> points;
    // Stores the collected border in the current way system and resets the per-system state. It
    // has to run before current is replaced, otherwise the polygons read so far would be lost or
    // would end up in the next way system.
    auto finish = [&]() {
        if (!current.IsEmpty())
            current.SetValue(TTWaySystem::WaySystemBorder, border);
        border.clear();
        points.clear();
    };
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        // Lines that are blank, or hold nothing but a comment, end here; they have been counted
        // already, so the numbers in messages stay those of the file.
        if (!(words >> word))
            continue;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        std::string name;
        if (word == "scene") {
            // The comma expression sets the message first and then returns false; the other syntax
            // errors below use the same form. Objects created before the bad line stay in db.
            if (!(words >> name))
                return error = where + "a scene needs a name", false;
            finish();
            // A new scene has no way system yet. Emptying current makes a border, point or link
            // that follows directly fail with the "needs a way system" message instead of landing
            // in the previous scene.
            current = TBrnObjRef();
            scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
            scene.SetName(TCharHolder(wxString(name.c_str())));
        } else if (word == "waysystem") {
            if (!(words >> name))
                return error = where + "a way system needs a name", false;
            if (scene.IsEmpty())
                return error = where + "a way system needs a scene before it", false;
            finish();
            current = db.CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
            current.SetName(TCharHolder(wxString(name.c_str())));
            // The first way system becomes the default and a later one with the wanted name
            // replaces it. With systems A and B and B wanted, A is held first, then B. If the
            // wanted name never turns up, A remains, which is why the name is compared again after
            // the loop.
            if (waySystem.IsEmpty() || name == wanted)
                waySystem = current;
        } else if (current.IsEmpty()) {
            return error = where + "'" + word + "' needs a way system before it", false;
        } else if (word == "border") {
            // All polygons share one flat list, with a separator point between them. Two border
            // lines of three points each give seven entries: three points, the separator, three
            // points. No separator stands before the first polygon.
            if (!border.empty())
                border.emplace_back(kPolygonSeparator, kPolygonSeparator);
            std::string text;
            while (words >> text) {
                wxPoint p;
                if (!parsePoint(text, p))
                    return error = where + "'" + text + "' is not a point X,Y", false;
                border.push_back(p);
            }
        } else if (word == "point") {
            std::string text;
            wxPoint p;
            if (!(words >> name >> text) || !parsePoint(text, p))
                return error = where + "a way point needs a name and a point X,Y", false;
            // Without a size on the line, -1 is stored. A size that is written must be from 0 to
            // 32767, so -1 can't be entered by hand.
            int size = -1;
            if (words >> text) {
                char* end = nullptr;
                const long value = std::strtol(text.c_str(), &end, 10);
                if (*end != '\0' || value < 0 || value > 32767)
                    return error = where + "'" + text + "' is not a size in percent", false;
                size = static_cast<int>(value);
            }
            TBrnObjRef point = db.CreateObject(ePoints, current, TTWaySystem::WaySystemPoints, false);
            point.SetName(TCharHolder(wxString(name.c_str())));
            point.SetValue(TTPoint::PointPosition, p);
            point.SetValue(TTPoint::PointSize, size);
            // A name used twice in one way system leaves both points in the database, but links
            // from here on go to the later one.
            points[name] = point;
        } else if (word == "link") {
            std::string other;
            // Both points must stand above the link line. As finish empties the map, names from an
            // earlier way system are not found either, so a link can't cross from one way system
            // to another.
            if (!(words >> name >> other) || !points.count(name) || !points.count(other))
                return error = where + "a link needs the names of two way points of this way system", false;
            // A relation is stored in one direction, so the link is entered on both points to let
            // each lead to the other.
            points[name].SetLink(TTPoint::PointRelations, points[other], false);
            points[other].SetLink(TTPoint::PointRelations, points[name], false);
        } else {
            return error = where + "unknown item '" + word + "'", false;
        }
    }
    // The last way system has no following scene or waysystem line to close it, so its border is
    // stored here.
    finish();
    if (waySystem.IsEmpty())
        return error = file + ": no way system", false;
    // Reached with some way system chosen, perhaps just the default one. This turns a misspelt
    // name into an error instead of quietly showing the first way system.
    if (!wanted.empty() && waySystem.GetName().mb_str() != wanted)
        return error = file + ": no way system named " + wanted, false;
    return true;
}

bool hasName(const TBrennacObject* object, const std::string& name) { return object->GetName().mb_str() == name; }

// Reads a project file into the database and picks the way system: in the
// named scene (else the first scene that has one), the named way system,
// else the scene's current one, else its first.
bool loadProject(const std::string& file, const std::string& password, const std::string& sceneName,
                 const std::string& wanted, TBrennacGame& db, TBrnObjRef& waySystem, std::string& error) {
    if (!brnLoadGameData(db, wxFileName(wxString(file.c_str())), wxString(password.c_str()), eLoadingWhole, false,
                         nullptr, nullptr))
        return error = "cannot load the project " + file + " (the log says why)", false;
    TBList scenes;
    db.PopulateList(eScenes, scenes, false);
    for (TBrennacObject* scene : scenes) {
        // Without a scene name, every scene is considered until one yields a way system.
        if (!sceneName.empty() && !hasName(scene, sceneName))
            continue;
        TBList systems;
        scene->GetLinks(TTScene::SceneWaySystems, eOrderStored, systems);
        // With no name wanted, the empty test lets just the first way system through. With a name,
        // each match is taken, so the last of several equal names in the scene wins.
        for (TBrennacObject* system : systems)
            if (wanted.empty() ? waySystem.IsEmpty() : hasName(system, wanted))
                waySystem = TBrnObjRef(system);
        // The scene's current way system overrides the first one picked above. A way system asked
        // for by name is left alone.
        if (wanted.empty()) {
            TBrnObjRef current = TBrnObjRef(scene).GetLink(TTScene::SceneCurrentWaySystem);
            if (!current.IsEmpty())
                waySystem = current;
        }
        // Stops at the first scene that gave a result. A named scene ends the search even when it
        // gave none, so the error below is about that scene and no later scene of the same name is
        // tried.
        if (!waySystem.IsEmpty() || !sceneName.empty())
            break;
    }
    if (!waySystem.IsEmpty())
        return true;
    error = file + ": no " + (wanted.empty() ? std::string("way system") : "way system named " + wanted);
    if (!sceneName.empty())
        error += " in a scene named " + sceneName;
    return false;
}

// Chooses the reader by the file name's ending, compared with case. A name that is nothing but
// ".ways" counts as a project. The scene name and password go to the project reader alone; a
// description is searched just by the wanted way system.
bool loadWaySystem(const std::string& file, const std::string& password, const std::string& sceneName,
                   const std::string& wanted, TBrennacGame& db, TBrnObjRef& waySystem, std::string& error) {
    const std::string suffix = ".ways";
    if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return loadDescription(file, wanted, db, waySystem, error);
    return loadProject(file, password, sceneName, wanted, db, waySystem, error);
}

// "(x, y)", appended piece by piece: GCC's Release optimiser takes chained
// additions of short strings for overlapping copies.
std::string pointText(long x, long y) {
    std::string out = "(";
    out += std::to_string(x);
    out += ", ";
    out += std::to_string(y);
    out += ')';
    return out;
}

std::string text(const wxPoint& p) { return pointText(p.x, p.y); }

// Triangle corners are cut to whole numbers for the listing, whereas svg passes them on uncut to
// svgPoint.
std::string text(const brntri::Point* p) { return pointText(static_cast<long>(p->x), static_cast<long>(p->y)); }

// std::to_string writes a double with six decimals, so (3, 4) becomes "3.000000,4.000000".
std::string svgPoint(double x, double y) { return std::to_string(x) + "," + std::to_string(y); }

// The picture: areas filled (holes cut out), triangles, way points with
// their links, the way, start and destination.
std::string svg(const TGWaySystem& ways, const wxPoint* from, const wxPoint* to, const std::vector<wxPoint>& way) {
    // The view is the borders' bounding box with a margin on each side: a box at (0, 0) of 100 by
    // 50 gives the viewBox "-20 -20 140 90". Way points or a path further out are not taken into
    // account.
    wxRect box = GetBoundingBox(ways.GetBorders());
    const int margin = 20;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + std::to_string(box.x - margin) + " " +
                      std::to_string(box.y - margin) + " " + std::to_string(box.width + 2 * margin) + " " +
                      std::to_string(box.height + 2 * margin) + "\">\n";
    // All polygons must go into this one path, because the even-odd rule counts the outlines
    // around a spot: inside an area that is one, so it is filled; inside its hole it is two, so it
    // stays empty. Separate paths would paint the hole over.
    out += "<path fill=\"#dfe8d0\" fill-rule=\"evenodd\" stroke=\"#445\" stroke-width=\"2\" d=\"";
    for (const TPolygonList::Polygon* polygon : ways.GetBorders()) {
        for (size_t i = 0; i < polygon->size(); ++i) {
            out += i == 0 ? 'M' : 'L';
            out += svgPoint((*polygon)[i].x, (*polygon)[i].y);
            out += ' ';
        }
        out += "Z ";
    }
    out += "\"/>\n";
    for (const brntri::Triangle* t : ways.GetTriangles()) {
        out += "<polygon fill=\"none\" stroke=\"#9a9\" stroke-width=\"0.5\" points=\"";
        for (int k = 0; k < 3; ++k)
            out += svgPoint(t->GetPoint(k)->x, t->GetPoint(k)->y) + " ";
        out += "\"/>\n";
    }
    for (const TBrennacObject* w : ways.GetWayPoints()) {
        const wxPoint& p = w->GetPoint(TTPoint::PointPosition);
        TBList relations;
        w->GetLinks(TTPoint::PointRelations, eOrderStored, relations);
        // Each point draws the relations it holds itself. A link stored on both ends is therefore
        // drawn twice on the same spot, and a one-way link still appears once.
        for (const TBrennacObject* n : relations) {
            const wxPoint& q = n->GetPoint(TTPoint::PointPosition);
            out += "<line stroke=\"#36c\" stroke-dasharray=\"4 3\" x1=\"" + std::to_string(p.x) + "\" y1=\"" +
                   std::to_string(p.y) + "\" x2=\"" + std::to_string(q.x) + "\" y2=\"" + std::to_string(q.y) + "\"/>\n";
        }
        out +=
            "<circle fill=\"#36c\" r=\"4\" cx=\"" + std::to_string(p.x) + "\" cy=\"" + std::to_string(p.y) + "\"/>\n";
    }
    // The line starts at from and runs through way. When planning failed, way is empty and the
    // line has a single point, but the two circles still show where start and destination were.
    if (from && to) {
        out +=
            "<polyline fill=\"none\" stroke=\"#d33\" stroke-width=\"3\" points=\"" + svgPoint(from->x, from->y) + " ";
        for (const wxPoint& p : way)
            out += svgPoint(p.x, p.y) + " ";
        out += "\"/>\n";
        out += "<circle fill=\"#d33\" r=\"6\" cx=\"" + std::to_string(from->x) + "\" cy=\"" + std::to_string(from->y) +
               "\"/>\n";
        out += "<circle fill=\"none\" stroke=\"#d33\" stroke-width=\"2\" r=\"8\" cx=\"" + std::to_string(to->x) +
               "\" cy=\"" + std::to_string(to->y) + "\"/>\n";
    }
    out += "</svg>\n";
    return out;
}

const char* const kUsage =
    "usage: brn_waysystem FILE [--scene NAME] [--waysystem NAME] [--password TEXT] [--from X,Y --to X,Y]\n"
    "                     [--target NAME] [--svg FILE]\n"
    "  FILE          a project (XML or binary) or a way-system description (.ways)\n"
    "  --scene NAME  the scene (else the first with a way system); --waysystem NAME one of its\n"
    "  --from X,Y --to X,Y  plans the way a character would walk; --target NAME its way point\n"
    "  --svg FILE    draws the way system (and the way) as SVG\n"
    "  --help, --version   this text; the version\n";

}  // namespace

// Arguments are checked completely before anything is loaded, then the way system is listed, a way
// is planned if asked for, and the picture comes last. Exit codes: 0 for success, 1 when loading
// or writing fails, 2 for a usage error, 3 when no way was found.
int main(int argc, char** argv) {
    TToolCommandLine args("brn_waysystem", kUsage);
    const int done = args.Read(argc, argv,
                               {{"scene", true},
                                {"waysystem", true},
                                {"password", true},
                                {"target", true},
                                {"svg", true},
                                {"from", true},
                                {"to", true}});
    if (done >= 0)
        return done;
    if (args.Operands().size() != 1)
        return args.UsageError("one file is needed");
    const std::string file = args.Operands()[0], sceneName = args.Value("scene"), wanted = args.Value("waysystem"),
                      password = args.Value("password"), target = args.Value("target"), svgFile = args.Value("svg");
    wxPoint from, to;
    const bool haveFrom = args.Has("from"), haveTo = args.Has("to");
    // From here on haveFrom stands for both points, and the code below tests it alone.
    if (haveFrom != haveTo)
        return args.UsageError("--from and --to go together");
    if (haveFrom && !parsePoint(args.Value("from"), from))
        return args.UsageError("--from takes X,Y, not '" + args.Value("from") + "'");
    if (haveTo && !parsePoint(args.Value("to"), to))
        return args.UsageError("--to takes X,Y, not '" + args.Value("to") + "'");
    // Triangulation problems are reported on the log's Error level.
    wxLog::loglevel = 0;
    // Declared before waySystem and ways so that it is destroyed after them; both work with
    // objects that live in this database.
    TBrennacGame db;
    TBrnObjRef waySystem;
    std::string error;
    if (!loadWaySystem(file, password, sceneName, wanted, db, waySystem, error)) {
        std::fprintf(stderr, "brn_waysystem: %s\n", error.c_str());
        return 1;
    }
    TGWaySystem ways;
    // A false result is no reason to stop: the listing, the planning and the picture still follow,
    // and the summary line just adds a note.
    const bool usable = ways.SetWaySystem(waySystem);
    ways.UpdateSizeSystem();
    std::printf("way system %s on scene %s: %zu polygons, %zu triangles, %zu way points%s\n",
                waySystem.GetName().mb_str(), waySystem.GetParent().GetName().mb_str(), ways.GetBorders().size(),
                ways.GetTriangles().size(), ways.GetWayPoints().size(),
                usable ? "" : " (border too small: characters snap to way points)");
    const TPolygonList& borders = ways.GetBorders();
    for (size_t k = 0; k < borders.size(); ++k) {
        const wxPoint& first = borders[k]->front();
        // Counts how many other borders contain this one's first point. With squares 0 to 100, 20
        // to 80 and 40 to 60 inside each other, the depths are 0, 1 and 2: area, hole, island. One
        // point can stand for the whole polygon as long as borders don't cross.
        int depth = 0;
        for (size_t other = 0; other < borders.size(); ++other)
            if (other != k && PointInPolygon(first.x, first.y, *borders[other]))
                ++depth;
        std::printf("border %zu (%s, %zu points):", k,
                    depth == 0 ? "area" : (depth == 1 ? "hole" : "island, not walkable"), borders[k]->size());
        for (const wxPoint& p : *borders[k])
            std::printf(" %s", text(p).c_str());
        std::printf("\n");
    }
    for (size_t k = 0; k < ways.GetTriangles().size(); ++k) {
        const brntri::Triangle* t = ways.GetTriangles()[k];
        std::printf("triangle %zu: %s %s %s\n", k, text(t->GetPoint(0)).c_str(), text(t->GetPoint(1)).c_str(),
                    text(t->GetPoint(2)).c_str());
    }
    for (const TBrennacObject* w : ways.GetWayPoints()) {
        std::printf("way point %s %s size %d", w->GetName().mb_str(), text(w->GetPoint(TTPoint::PointPosition)).c_str(),
                    w->GetInt(TTPoint::PointSize));
        TBList relations;
        w->GetLinks(TTPoint::PointRelations, eOrderStored, relations);
        // Prints the relations stored on this point, so a two-way link appears on the lines of
        // both points.
        for (const TBrennacObject* n : relations)
            std::printf(" -> %s", n->GetName().mb_str());
        std::printf("\n");
    }
    std::vector<wxPoint> way;
    // A failed plan is remembered here instead of returned at once, so that the picture can still
    // be written.
    int result = 0;
    if (haveFrom) {
        // As a character plans: straight when no border is in the way, else
        // over the way points towards the one nearest the destination (or
        // the named one), or around the borders.
        TBrnObjRef targetPoint = ways.GetPointNextTo(to);
        // A matching name replaces the nearest point; if none matches, the nearest one stays. The
        // choice matters only when a border is in the way, since the straight case below doesn't
        // use targetPoint.
        for (TBrennacObject* w : ways.GetWayPoints())
            if (!target.empty() && w->GetName().mb_str() == target)
                targetPoint = TBrnObjRef(w);
        bool planned;
        if (!ways.CheckCrossBorders(from, to)) {
            // CalculateWay is skipped in this case, so the destination has to be set by hand: the
            // code below reads it back for the end of the path and for the size.
            ways.SetDestination(to);
            planned = true;
            std::printf("path from %s to %s: straight\n", text(from).c_str(), text(to).c_str());
        } else {
            planned = ways.CalculateWay(targetPoint, from, to);
            std::printf("path from %s to %s: %s\n", text(from).c_str(), text(to).c_str(),
                        planned ? (ways.IsWalkingToWayPoint() ? "ends at a way point" : "found") : "none");
        }
        if (planned) {
            way = ways.GetPath();
            // The path may be empty or stop short of the destination, so the destination is added
            // unless it is already the last point. An empty path thus becomes a list with just the
            // destination. The comparison keeps it from being listed twice.
            if (way.empty() || !(way.back() == ways.GetDestination()))
                way.push_back(ways.GetDestination());
            for (const wxPoint& p : way)
                std::printf("  %s\n", text(p).c_str());
            std::printf("size at destination: %.1f%%\n", ways.GetCalculatedSize(ways.GetDestination()));
        } else {
            result = 3;
        }
    }
    // The picture is built after planning because it includes the way. A write error returns 1
    // even when planning had already set the result to 3.
    if (!svgFile.empty()) {
        const std::string picture = svg(ways, haveFrom ? &from : nullptr, haveFrom ? &to : nullptr, way);
        std::string writeError;
        if (!brnWriteFileAtomic(svgFile, picture.data(), picture.size(), &writeError)) {
            std::fprintf(stderr, "brn_waysystem: cannot write %s: %s\n", svgFile.c_str(), writeError.c_str());
            return 1;
        }
    }
    return result;
}
