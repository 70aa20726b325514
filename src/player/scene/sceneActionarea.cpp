// Action areas of the game's scenes, built once when the game starts.
#include "player/scene/sceneActionarea.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/action.h"
#include "data/schema/character.h"
#include "data/schema/scene.h"
#include "data/typegroup.h"
#include "player/gameParts.h"
#include "player/scene/sceneGame.h"

namespace {}  // namespace

// Builds the action areas of the game's scenes and answers whether a character or a point concerns
// one. InitActionAreas empties the static table, makes one area per linked object and stores each
// scene's areas as a TSceneAreaList under the scene's id number. The area reads its polygons and
// flag once, here, so later edits of the data reach it only through another InitActionAreas.
// Lookups return pointers into that table, which ClearActionAreas invalidates.
TSceneActionArea::TSceneActionArea(const TBrnObjRef& a) : area(a) {
    std::vector<wxPoint> points;
    area.GetPoints(TTActionArea::ActionAreaPolygon, points);
    if (!CreatePolygonsFromPointList(points, polygons))
        BRN_LOG(wxLOG_Warning, L"Illegal polygon border for action area '%s' (id: %d)", area.GetNameWithParents(3),
                area.GetId().nr);
    bounds = GetBoundingBox(polygons);
    TBList actions;
    area.GetLinks(TTActionArea::ActionAreaActions, eOrderStored, actions);
    for (TBrennacObject* o : actions)
        if (TBrnObjRef(o).GetBool(TTAreaAction::AreaActionExecuteAlways))
            executeAlways = true;
}

bool TSceneActionArea::CanTrigger(const TBrnObjRef& character) const {
    const TBrennacObject* o = character.GetObjectPointer();
    // The flag is tested first, so an execute-always area accepts even a character reference
    // without an object; other areas refuse it.
    return executeAlways || (o && CanTrigger(o->GetLinkId(TTCharacter::CharacterScene).GetId()));
}

bool TSceneActionArea::CanTrigger(const TId& characterScene) const {
    if (executeAlways)
        return true;
    const TRunningScene* shown = GameParts() ? GameParts()->GetScene() : nullptr;
    if (!shown || shown->GetObject().IsEmpty())
        return false;
    // By id: asked for every area the character stands in, every frame.
    return characterScene == shown->GetObject().GetId();
}

bool TSceneActionArea::IsInside(const wxPoint& p) const {
    // The cheap box test spares most points the polygon walk. Its far edges are exclusive: x 10
    // with width 5 admits 10 to 14.
    return p.x >= bounds.x && p.y >= bounds.y && p.x < bounds.x + bounds.width && p.y < bounds.y + bounds.height &&
           IsPointInsidePolygon(p, polygons);
}

TSceneAreaList::TSceneAreaList(std::vector<std::unique_ptr<TSceneActionArea>> areas) : m_areas(std::move(areas)) {
    // The far edges in 64 bits, held to the int range the points have.
    const auto edge = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    std::vector<TRectIndex::Rect> rects;
    for (const auto& a : m_areas) {
        const wxRect& b = a->bounds;
        // Pushed in the order of m_areas, so a rectangle's position is also its area's. With x
        // 2147483000 and width 1000 the int sum would overflow; here the edge becomes 2147483647.
        rects.push_back({b.x, b.y, edge(int64_t{b.x} + b.width), edge(int64_t{b.y} + b.height)});
    }
    m_bounds.Set(std::move(rects));
}

std::unordered_map<int, TSceneAreaList> TGScene::s_actionAreas;
uint64_t TGScene::s_areasGeneration = 0;

void TGScene::InitActionAreas(TBrennac* game) {
    // A second start of the game must not keep the first one's areas.
    ClearActionAreas();
    if (!game)
        return;
    TBList scenes;
    game->GetList(eScenes, scenes, false);
    for (TBrennacObject* s : scenes) {
        const TBrnObjRef scene(s);
        TBList links;
        if (!scene.GetLinks(TTScene::SceneActionAreas, eOrderStored, links))
            continue;
        std::vector<std::unique_ptr<TSceneActionArea>> areas;
        for (TBrennacObject* a : links)
            areas.push_back(std::make_unique<TSceneActionArea>(TBrnObjRef(a)));
        // Scenes skipped above get no entry, so FindActionAreas returns null for them.
        s_actionAreas.insert_or_assign(scene.GetId().nr, TSceneAreaList(std::move(areas)));
    }
    // ClearActionAreas has already counted once, so a completed build raises the number by two.
    ++s_areasGeneration;
}

void TGScene::ClearActionAreas() {
    s_actionAreas.clear();
    ++s_areasGeneration;
}

const TSceneAreaList* TGScene::FindActionAreas(int sceneNumber) {
    const auto it = s_actionAreas.find(sceneNumber);
    return it == s_actionAreas.end() ? nullptr : &it->second;
}

const std::vector<std::unique_ptr<TSceneActionArea>>* TGScene::GetActionAreas(const TBrnObjRef& scene) {
    const TSceneAreaList* list = FindActionAreas(scene.GetId().nr);
    return list ? &list->Areas() : nullptr;
}
