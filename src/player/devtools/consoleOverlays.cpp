// What the console draws over the scene: the interaction areas of the
// entities, the way system with the characters' positions and paths, and the
// action areas of the running scene.
#include <algorithm>

#include "data/brnobjref.h"
#include "data/schema/character.h"
#include "data/schema/polygons.h"
#include "graphics/mathtypes.h"
#include "player/character/characterGame.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/devtools/console.h"
#include "player/scene/sceneActionarea.h"
#include "player/scene/sceneGame.h"
#include "player/way/waySystem.h"

// Draws the console's debugging shapes on the canvas, one pass for each of the three display
// flags. DrawInScene is the entry point and runs the passes in a fixed order. Interaction areas
// are read from the entity hub, the way system and paths from the characters on the current scene,
// and action areas from the running scene's object. The way pass and the action pass each set the
// canvas offset from the scene scroll before they draw. The blink timer and its flag are static,
// so the rhythm of the failed-point cross carries over from one draw to the next.
bool TConsole::bWaysystemDisplay = false;
bool TConsole::bInteractionDisplay = false;
bool TConsole::bActionAreaDisplay = false;
TTimer TConsole::overlayBlinkTimer;
bool TConsole::overlayBlinkStarted = false;

namespace {

// Red sits in the lowest byte and blue in the third, so yellow is red plus green, 0x0000FFFF.
constexpr unsigned kOvRed = 0x000000FF, kOvYellow = 0x0000FFFF, kOvGreen = 0x0000FF00, kOvCyan = 0x00FFFF00,
                   kOvBlue = 0x00FF0000, kOvBlack = 0x00000000, kOvWhite = 0x00FFFFFF;

wxPoint transformed(const TMatrix3& m, double x, double y) {
    const TVector3D v = m * TVector3D(static_cast<float>(x), static_cast<float>(y), 1.0f);
    return wxPoint(static_cast<int>(v.x), static_cast<int>(v.y));
}

// The sign of each cross product tells on which side of an edge p lies; p is outside only when the
// signs are mixed, so both windings work and points on an edge count as inside. For (0,0), (10,0),
// (0,10) the point (2,2) gives 20, 60, 20 and is inside, while (10,10) gives 100 and -100 for the
// first two edges and is outside. The products are taken in 64 bits so that large coordinates
// don't overflow them.
bool insideTriangle(const wxPoint& a, const wxPoint& b, const wxPoint& c, const wxPoint& p) {
    auto side = [](const wxPoint& u, const wxPoint& v, const wxPoint& q) {
        return static_cast<int64_t>(v.x - u.x) * (q.y - u.y) - static_cast<int64_t>(v.y - u.y) * (q.x - u.x);
    };
    const int64_t d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

void outline(TConsoleCanvas& c, const std::vector<wxPoint>& points, unsigned colour) {
    // The modulo joins the last point back to the first, which closes the shape; an empty list
    // draws nothing.
    for (size_t i = 0; i < points.size(); ++i)
        c.Line(points[i], points[(i + 1) % points.size()], colour, 1.0f);
}

// The runtime interface whose entity is the given one; null when none.
TRuntimeInterface* interfaceOfEntity(int entity) {
    if (!GameParts() || entity < 0)
        return nullptr;
    for (TRuntimeInterface* i : GameParts()->GetAllInterfaces())
        if (i && i->GetEntity() == entity)
            return i;
    return nullptr;
}

void drawInteractionAreas(TConsoleCanvas& c) {
    EEntityHub* hub = EE();
    const wxPoint mouse = GameParts() ? GameParts()->GetMousePos() : wxPoint(0, 0);
    std::vector<uint32_t> entities;
    // Entities are gathered first and drawn afterwards, so the component lookups and drawing below
    // don't run inside the hub's own iteration.
    hub->View<EInteractionArea, EParent>([&](uint32_t e, EInteractionArea&, EParent&) {
        if (hub->Has<EActive>(e))
            entities.push_back(e);
    });
    for (uint32_t e : entities) {
        const EInteractionArea* area = hub->FGet<EInteractionArea>(e);
        const EParent* parent = hub->FGet<EParent>(e);
        if (!area || !parent)
            continue;
        // An entity without an RTransform is drawn untransformed, through the identity matrix.
        TMatrix3 m;
        m.Identity();
        if (const RTransform* t = hub->FGet<RTransform>(e))
            m = t->matrix;
        wxPoint offset(0, 0);
        // When the parent entity belongs to a runtime interface, the polygons move with that
        // interface's position, and an inactive interface hides the area altogether. Other parents
        // leave the offset at zero.
        if (TRuntimeInterface* iface = interfaceOfEntity(parent->parent)) {
            if (!iface->IsActive())
                continue;
            offset = iface->GetPosition();
        }
        if (area->polygons)
            for (const std::vector<wxPoint>* polygon : *area->polygons) {
                if (!polygon)
                    continue;
                std::vector<wxPoint> points;
                points.reserve(polygon->size());
                for (const wxPoint& p : *polygon)
                    points.push_back(transformed(m, p.x, p.y) + offset);
                c.Polygon(points, kOvRed, 1.0f);
            }
        const wxPoint test = transformed(m, mouse.x, mouse.y);
        const wxRect& r = area->bounds;
        const wxPoint a = transformed(m, r.x, r.y);
        const wxPoint b = transformed(m, r.GetRight(), r.GetBottom());
        const bool over = r.Contains(test);
        c.Frame(wxRect(a.x, a.y, b.x - a.x, b.y - a.y), over ? kOvYellow : kOvRed, 1.0f);
        // The bounds test comes first, so the polygon test runs only for areas whose rectangle was
        // hit.
        if (over && area->polygons && IsPointInsidePolygon(test, *area->polygons)) {
            const TBrennacObject* object = EObj(static_cast<int>(e));
            // Without a database object the name stays empty and the number is printed alone.
            const wxString name = object ? wxString(object->GetName().mb_str()) : wxString();
            c.Print(wxString::Format(L"%d %s", static_cast<int>(e), name), wxPoint(r.x, r.y), 1.0f);
        }
    }
}

// The characters on the running scene, in game control's order.
std::vector<TGCharacter*> sceneCharacters() {
    std::vector<TGCharacter*> out;
    if (!GameParts())
        return out;
    // Runtime characters of another type fail the cast and are left out, as are those on other
    // scenes.
    for (TRuntimeCharacter* r : GameParts()->GetCharacters())
        if (auto* c = dynamic_cast<TGCharacter*>(r); c && c->IsOnCurrentScene())
            out.push_back(c);
    return out;
}

void failedCross(TConsoleCanvas& c, const wxPoint& p, unsigned colour) {
    c.Line(wxPoint(p.x - 6, p.y - 6), wxPoint(p.x + 6, p.y + 6), colour, 1.0f);
    c.Line(wxPoint(p.x + 6, p.y - 6), wxPoint(p.x - 6, p.y + 6), colour, 1.0f);
}

// False when the scene has no characters: then nothing more is drawn.
bool drawWaySystem(TConsoleCanvas& c) {
    // Positions below are in scene coordinates, so the canvas is shifted against the scroll: a
    // scroll of (200, 0) gives the offset (-200, 0).
    if (const RSceneScroll* s = GameParts() ? GameParts()->GetSceneScroll() : nullptr)
        c.SetOffset(-s->scroll.x, -s->scroll.y);
    const std::vector<TGCharacter*> characters = sceneCharacters();
    if (characters.empty())
        return false;
    // The timer is set once, not on each draw; restarting it every time would hold the blink phase
    // near zero and the cross would stop blinking.
    if (!TConsole::overlayBlinkStarted) {
        TConsole::overlayBlinkStarted = true;
        TConsole::overlayBlinkTimer.SetTime();
    }
    // The triangles and borders come from the first character only; the paths further down come
    // from each character's own way system.
    const TGWaySystem& way = characters.front()->waySystem;
    const wxPoint cursor = GameParts()->GetMousePos();
    for (const brntri::Triangle* t : way.GetTriangles()) {
        if (!t || !t->GetPoint(0) || !t->GetPoint(1) || !t->GetPoint(2))
            continue;
        wxPoint p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = wxPoint(static_cast<int>(t->GetPoint(i)->x), static_cast<int>(t->GetPoint(i)->y));
        c.Triangle(p[0], p[1], p[2], insideTriangle(p[0], p[1], p[2], cursor) ? kOvGreen : kOvRed, 0.1f);
        c.Line(p[0], p[1], kOvRed, 0.4f);
        c.Line(p[1], p[2], kOvRed, 0.4f);
        c.Line(p[2], p[0], kOvRed, 0.4f);
    }
    for (const std::vector<wxPoint>* border : way.GetBorders())
        if (border)
            outline(c, *border, kOvGreen);
    // An x of -1 means there is no failed point. The cross shows in the first half of each
    // 600-unit period: a reading of 750 leaves 150 and draws it, 900 leaves 300 and hides it.
    if (failedPoint.x != -1 && TConsole::overlayBlinkTimer.GetTime() % 600 <= 299) {
        // The black cross goes first and one pixel lower, so the white one on top keeps a dark
        // edge on bright ground.
        failedCross(c, wxPoint(failedPoint.x, failedPoint.y + 1), kOvBlack);
        failedCross(c, failedPoint, kOvWhite);
    }
    for (TGCharacter* character : characters) {
        const wxPoint p = character->GetPosition();
        const wxPoint d = character->object.GetPoint(TTCharacter::CharacterDestination);
        c.Frame(wxRect(p.x - 5, p.y - 5, 10, 10), kOvCyan, 1.0f);
        c.Frame(wxRect(d.x - 5, d.y - 5, 10, 10), kOvYellow, 1.0f);
        c.Print(wxString::Format(L"%d", p.y), wxPoint(p.x + 10, p.y + 10), 1.0f);
        const std::vector<wxPoint>& path = character->waySystem.GetPath();
        // A negative path index counts as 0. An index at or past the end means no points are left,
        // and then the line to the destination is skipped too.
        const int from = std::max(0, character->waySystem.GetPathIndex());
        if (static_cast<size_t>(from) >= path.size())
            continue;
        // The line runs from the character through the remaining points to the destination. With
        // four points and index 2 it goes position, path[2], path[3], destination.
        wxPoint previous = p;
        for (size_t i = static_cast<size_t>(from); i < path.size(); ++i) {
            c.Line(previous, path[i], kOvBlue, 1.0f);
            previous = path[i];
        }
        c.Line(previous, d, kOvBlue, 1.0f);
    }
    return true;
}

// Sets the scroll offset itself, because it can run with the way system display switched off.
void drawActionAreas(TConsoleCanvas& c) {
    if (const RSceneScroll* s = GameParts() ? GameParts()->GetSceneScroll() : nullptr)
        c.SetOffset(-s->scroll.x, -s->scroll.y);
    TRunningScene* scene = GameParts() ? GameParts()->GetScene() : nullptr;
    if (!scene)
        return;
    const auto* areas = TGScene::GetActionAreas(scene->GetObject());
    if (!areas)
        return;
    for (const auto& area : *areas)
        if (area)
            for (const std::vector<wxPoint>* polygon : area->polygons)
                if (polygon)
                    outline(c, *polygon, kOvGreen);
}

}  // namespace

// Interaction areas are drawn before the other passes set the scroll offset. With the way system
// display on, a scene without characters ends the drawing here, before the action areas.
void TConsole::DrawInScene() {
    TConsoleCanvas& c = ConsoleCanvas();
    if (bInteractionDisplay)
        drawInteractionAreas(c);
    if (bWaysystemDisplay && !drawWaySystem(c))
        return;
    if (bActionAreaDisplay)
        drawActionAreas(c);
}
