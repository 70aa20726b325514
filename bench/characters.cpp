// 200 characters walking a walkable area with 20 action areas for 1,000
// frames of 40 ms through TGCharacter::UpdateCharacter (no drawing), each
// sent to its next point when it arrives, against the same ways stepped by
// TGWaySystem::GetNextPosition with the same step lengths and the area tests
// done on plain arrays (every area's bounds, then its polygon; the characters
// find the areas whose bounds may hold them by cell). Both end with the same
// positions and the same areas entered (checked before timing). Printed: the
// ratio (goal: at most 2x).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/polygons.h"
#include "fastest.h"
#include "player/character/characterEvth.h"
#include "player/components/entitySystem.h"
#include "player/control/gameControl.h"
#include "player/scene/sceneActionarea.h"
#include "player/scene/sceneGame.h"
#include "player/way/waySystem.h"

namespace {

constexpr int kCharacters = 200;
constexpr int kAreas = 20;
// 1,000 frames of 40 ms are 40 seconds of game time for every character.
constexpr int kFrames = 1000;
constexpr int kFrameMs = 40;
// Goes both into the outfit of the project and into the baseline's step, so the two sides walk
// equally fast.
constexpr int kSpeed = 150;
constexpr int kStops = 64;
constexpr int kSide = 2000;

std::string pt(int x, int y) { return "<Point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }

// Areas in a 5 x 4 grid of 300 x 300 squares with gaps between them.
wxRect areaRect(int i) { return wxRect(100 + (i % 5) * 370, 100 + (i / 5) * 450, 300, 300); }

// Builds the whole game as XML text. Objects refer to each other by tableId and id, so the ids in
// a link must match those of its table: scene 0 links to way system 0 of table 29 and to the areas
// 0 to 19 of table 32. Every character starts in scene 0 with outfit 0.
std::string project() {
    std::string characters, areas, areaLinks;
    // The start positions spread over 50 to 1949 on both axes, inside the walkable square;
    // character 60 starts at (370, 1710). Reset and the baseline repeat this formula, so all three
    // have to change together.
    for (int i = 0; i < kCharacters; ++i)
        characters += "<Character id=\"" + std::to_string(i) + "\" name=\"C" + std::to_string(i) +
                      "\" CharacterScale=\"F\"><CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
                      "<CharacterStartPos x=\"" +
                      std::to_string(50 + (i * 37) % 1900) + "\" y=\"" + std::to_string(50 + (i * 91) % 1900) +
                      "\"/><CharacterCurrentOutfit parentLink=\"F\" id=\"0\" tableId=\"17\"/></Character>";
    for (int i = 0; i < kAreas; ++i) {
        // The second corner sits halfway down the right side, so the polygon does not fill its
        // bounds. Area 0 has the corners (100, 100), (400, 250), (400, 400) and (100, 400): the
        // point (390, 110) passes the bounds test but lies outside the polygon.
        const wxRect r = areaRect(i);
        areas += "<ActionArea id=\"" + std::to_string(i) + "\" name=\"A" + std::to_string(i) +
                 "\"><ActionAreaPolygon>" + pt(r.x, r.y) + pt(r.x + r.width, r.y + r.height / 2) +
                 pt(r.x + r.width, r.y + r.height) + pt(r.x, r.y + r.height) + "</ActionAreaPolygon></ActionArea>";
        areaLinks += "<Link parentLink=\"T\" id=\"" + std::to_string(i) + "\" tableId=\"32\"/>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Bench\" GameCompanyName=\"Bench\"><GameWindowResolution x=\"640\" y=\"480\"/>"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Game>\n"
           "<Characters tableId=\"0\">" +
           characters + "</Characters>\n<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"O\" OutfitCharacterSpeed=\"" +
           std::to_string(kSpeed) +
           "\"/></Outfits>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Field\"><SceneWaySystems><Link parentLink=\"T\" id=\"0\" "
           "tableId=\"29\"/></SceneWaySystems><SceneCurrentWaySystem parentLink=\"F\" id=\"0\" tableId=\"29\"/>"
           "<SceneActionAreas>" +
           areaLinks +
           "</SceneActionAreas></Scene></Scenes>\n"
           "<WaySystems tableId=\"29\"><WaySystem id=\"0\" name=\"W\"><WaySystemBorder>" +
           pt(0, 0) + pt(kSide, 0) + pt(kSide, kSide) + pt(0, kSide) +
           "</WaySystemBorder></WaySystem></WaySystems>\n"
           "<ActionAreas tableId=\"32\">" +
           areas + "</ActionAreas>\n</BrennacAdventure>\n";
}

struct Plan {
    std::vector<std::vector<wxPoint>> stops;  // per character
};

// Draws the stops from a fixed seed, at 20 to 1980 on each axis, so each one lies within the
// border. Which of the two draws becomes x is up to the compiler, but both sides walk the same
// plan, so the comparison does not depend on it.
Plan makePlan() {
    Plan p;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> at(20, kSide - 20);
    p.stops.resize(kCharacters);
    for (auto& s : p.stops)
        for (int k = 0; k < kStops; ++k)
            s.emplace_back(at(rng), at(rng));
    return p;
}

// A checksum of the final state, summed over all characters. The weight of 3 on x tells swapped
// coordinates apart: (100, 200) gives 500 and (200, 100) gives 700. Areas count as index + 1, so
// that area 0 adds something too.
struct Outcome {
    long long positions = 0;
    long long areas = 0;
    bool operator==(const Outcome& o) const { return positions == o.positions && areas == o.areas; }
};

struct Game {
    std::string dir;
    TGameControl* control = nullptr;
    std::vector<TGCharacter*> characters;
    // Pointers owned by the scene's list, valid while control lives. The index in this vector is
    // the area's number in both checksums.
    std::vector<TSceneActionArea*> areaOrder;
    Game() {
        wxLog::SetLogLevel(wxLOG_Error);
        // The process id keeps runs that overlap in time out of each other's directory.
        dir = (std::filesystem::temp_directory_path() / ("brn_bench_chars_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/game.xml") << project();
        InstallSceneRuntime();
        InstallCharacterRuntime();
        control = new TGameControl();
        wxString name(dir + "/game.xml"), password;
        // The game is initialised only if PreLoad succeeded; either failure ends the program, as
        // there is nothing to measure without a game.
        if (!control->PreLoad(name, password, true) ||
            !control->LoadAndInitGame(name, password, wxString(), true, [] { return true; })) {
            std::printf("the benchmark game does not load\n");
            std::exit(1);
        }
        control->GetSceneControl().ShowScene(control->GetGameObject().GetLink(469), false, false);
        for (TRuntimeCharacter* c : control->GetCharacters())
            characters.push_back(dynamic_cast<TGCharacter*>(c));
        // Asking through the first character is enough, because the project puts all of them into
        // the same scene.
        for (const auto& a : *TGScene::GetActionAreas(characters[0]->object.GetLink(503)))
            areaOrder.push_back(a.get());
    }
    ~Game() {
        delete control;
        std::filesystem::remove_all(dir);
    }
    // Puts every character back on its start and sends it to its first stop.
    void Reset(const Plan& plan, std::vector<int>& next) {
        // Holds, per character, the number of the stop to take on the next arrival. It becomes 1
        // below because stop 0 is handed out here.
        next.assign(kCharacters, 0);
        for (int i = 0; i < kCharacters; ++i) {
            TGCharacter* c = characters[static_cast<size_t>(i)];
            // The baseline computes its step for a size of 100, so the characters need the same
            // size for equal step lengths.
            c->object.SetValue(TTCharacter::CharacterSize, 100.0f, eSendNever);
            // The position comes before the destination, so the walk begins at the start point and
            // not where the previous run ended.
            c->object.SetValue(TTCharacter::CharacterPosition, wxPoint(50 + (i * 37) % 1900, 50 + (i * 91) % 1900), eSendChanged);
            c->object.SetValue(TTCharacter::CharacterDestination, plan.stops[static_cast<size_t>(i)][0], eSendChanged);
            next[static_cast<size_t>(i)] = 1;
        }
    }
    Outcome Run(const Plan& plan) {
        std::vector<int> next;
        Reset(plan, next);
        for (int f = 0; f < kFrames; ++f)
            for (int i = 0; i < kCharacters; ++i) {
                TGCharacter* c = characters[static_cast<size_t>(i)];
                c->UpdateCharacter(kFrameMs);
                // Standing after the update means the character has arrived. Its next stop is set
                // in the same frame and walked from the next frame on, which is also the order in
                // the baseline. The stop number wraps, so stop 0 follows stop 63.
                if (c->state == eStateStanding) {
                    int& k = next[static_cast<size_t>(i)];
                    c->object.SetValue(TTCharacter::CharacterDestination, plan.stops[static_cast<size_t>(i)][k % kStops],
                                       eSendChanged);
                    ++k;
                }
            }
        Outcome o;
        for (TGCharacter* c : characters) {
            o.positions += c->position.x * 3 + c->position.y;
            for (TSceneActionArea* a : c->actionAreas)
                for (size_t j = 0; j < areaOrder.size(); ++j)
                    if (areaOrder[j] == a)
                        o.areas += static_cast<long long>(j) + 1;
        }
        return o;
    }
};

// The game is loaded on the first call, which main makes before any timing.
Game& game() {
    static Game g;
    return g;
}

const Plan& plan() {
    static const Plan p = makePlan();
    return p;
}

// The baseline: the same ways on plain arrays.
struct Plain {
    // One per character, because SetDestination leaves the target in the way system and
    // GetNextPosition is given only the position and the step.
    std::vector<std::unique_ptr<TGWaySystem>> ways;
    // The unrounded positions carry the fractions of a slanted step from frame to frame; the
    // whole-pixel ones serve the area tests and the checksum.
    std::vector<wxRealPoint> exact;
    std::vector<wxPoint> position;
    std::vector<std::vector<int>> inside;
    std::vector<TPolygonList> polygons;
    std::vector<wxRect> bounds;
    Plain() {
        // Building this calls game(), so the game is complete first and, as a static, is destroyed
        // after the baseline that refers to its way system.
        TBrnObjRef way = game().characters[0]->object.GetLink(503).GetLink(641);
        for (int i = 0; i < kCharacters; ++i) {
            ways.push_back(std::make_unique<TGWaySystem>());
            ways.back()->SetWaySystem(way);
        }
        for (TSceneActionArea* a : game().areaOrder) {
            // Shapes and bounds are copied from the loaded areas in the order of areaOrder, so
            // both sides test the same geometry and index j means the same area in both.
            polygons.push_back(a->polygons);
            bounds.push_back(a->bounds);
        }
    }
    // Into the character's own list: no allocation once it has grown.
    void updateAreas(size_t i) {
        std::vector<int>& now = inside[i];
        now.clear();
        const wxPoint p = position[i];
        for (size_t j = 0; j < bounds.size(); ++j) {
            const wxRect& b = bounds[j];
            // The right and bottom edges are exclusive: bounds at x = 100 with width 300 hold 100
            // to 399. The cheap comparison comes first, so the polygon is tested only for a point
            // within the bounds.
            if (p.x >= b.x && p.y >= b.y && p.x < b.x + b.width && p.y < b.y + b.height &&
                IsPointInsidePolygon(p, polygons[j]))
                now.push_back(static_cast<int>(j));
        }
    }
    Outcome Run(const Plan& plan) {
        exact.assign(kCharacters, wxRealPoint());
        position.assign(kCharacters, wxPoint());
        // Only sized, not emptied, so the inner lists keep their memory between runs; updateAreas
        // clears each one before use.
        inside.resize(kCharacters);
        std::vector<int> next(kCharacters, 1);
        for (size_t i = 0; i < kCharacters; ++i) {
            const int n = static_cast<int>(i);
            position[i] = wxPoint(50 + (n * 37) % 1900, 50 + (n * 91) % 1900);
            exact[i] = wxRealPoint(static_cast<float>(position[i].x), static_cast<float>(position[i].y));
            ways[i]->SetDestination(plan.stops[i][0]);
            updateAreas(i);
        }
        // Comes to 1 * 150 / 1000 * 40 = 6 pixels a frame, or at most 6,000 pixels for each
        // character in a run.
        const float step = 100.0f / 100.0f * kSpeed / 1000.0f * kFrameMs;
        for (int f = 0; f < kFrames; ++f)
            for (size_t i = 0; i < kCharacters; ++i) {
                int dir = -1;
                // Moves exact[i] forward in place and reports whether the destination was reached;
                // the direction is not used here.
                const bool arrived = ways[i]->GetNextPosition(exact[i], &dir, step);
                // The cast cuts off the fraction: 12.9 becomes 12. The areas are then tested at
                // this pixel, before a new destination is set.
                position[i] = wxPoint(static_cast<int>(exact[i].x), static_cast<int>(exact[i].y));
                updateAreas(i);
                if (arrived) {
                    ways[i]->SetDestination(plan.stops[i][static_cast<size_t>(next[i] % kStops)]);
                    ++next[i];
                }
            }
        Outcome o;
        for (size_t i = 0; i < kCharacters; ++i) {
            o.positions += position[i].x * 3 + position[i].y;
            for (int j : inside[i])
                o.areas += j + 1;
        }
        return o;
    }
};

Plain& plain() {
    static Plain p;
    return p;
}

void BM_UpdateCharacter(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(game().Run(plan()).positions);
}

void BM_PlainWays(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(plain().Run(plan()).positions);
}

BENCHMARK(BM_UpdateCharacter)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_PlainWays)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    // These untimed runs also load the game and build the plan and the baseline, so none of that
    // falls into the measured times. If the outcomes differ, the program stops, since the ratio
    // would compare different work.
    const Outcome a = game().Run(plan()), b = plain().Run(plan());
    if (!(a == b)) {
        std::printf("characters and plain ways disagree: positions %lld vs %lld, areas %lld vs %lld\n", a.positions,
                    b.positions, a.areas, b.areas);
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double ours = reporter.times["BM_UpdateCharacter/"], base = reporter.times["BM_PlainWays/"];
    // The ratio needs both times: if a filter leaves one benchmark out, nothing is printed and
    // nothing is divided by zero.
    if (ours > 0 && base > 0)
        std::printf("characters: %.2f ms for %d characters x %d frames, plain ways %.2f ms, ratio %.2fx (goal: at "
                    "most 2x)\n",
                    ours, kCharacters, kFrames, base, ours / base);
    std::printf(
        "baseline: the same ways stepped by TGWaySystem::GetNextPosition with the same step lengths, the "
        "next stop set on arrival,\n  and the area tests (every area's bounds, then polygon) on plain arrays; final "
        "positions and areas checked equal\n");
    return 0;
}
