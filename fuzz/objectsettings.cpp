// links: brn_player
// Component settings read into a scene object: the input is lines of
// "kind:settings" (at most 16), each one component object of the object in
// list order. The object is built, its world steps a few frames, its scale
// changes (its fixtures are made again) and it goes. Building never crashes;
// every fixture Box2D holds has a finite, non-empty shape; a tile map makes
// at most 65,536 boxes. Tile maps are read from files named without a
// folder only; the name "map.tmx" stands for a small map in a scratch folder
// (the fuzzer's own folders stay relative to where it was started).
#include <sys/stat.h>
#include <unistd.h>

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/scene.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "fuzzscratch.h"
#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "player/components/renderComponents.h"
#include "player/object/object.h"
#include "player/object/objectPhysics.h"
#include "player/scripting/drawLua.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

const char* kMap = R"(<map width="4" height="2" tilewidth="16" tileheight="8">
 <tileset firstgid="1" name="t" tilewidth="16" tileheight="8"><image source="t.png" width="32" height="8"/><tile id="0"/></tileset>
 <layer name="l" width="4" height="2"><data encoding="csv">1,1,0,1,2,1,1,1</data></layer>
</map>)";

const std::string& mapPath() {
    static const std::string path = [] {
        const std::string dir = brnFuzzScratchPath("objectsettings", "");
        mkdir(dir.c_str(), 0700);
        const std::string file = dir + "/map.tmx";
        check(brnFuzzWriteFile(file, kMap, std::char_traits<char>::length(kMap)));
        return file;
    }();
    return path;
}

TBrennacGame& game() {
    static TBrennacGame* g = [] {
        wxLog::SetLogLevel(-1);
        InitSystems();
        InitDrawLua();
        return new TBrennacGame();
    }();
    return *g;
}

void checkFixtures(b2Body* body) {
    for (b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext()) {
        const b2Shape* s = f->GetShape();
        check(std::isfinite(f->GetFriction()) && std::isfinite(f->GetDensity()) && std::isfinite(f->GetRestitution()));
        if (s->GetType() == b2Shape::e_circle) {
            const auto* c = static_cast<const b2CircleShape*>(s);
            check(c->m_radius > 0 && c->m_p.IsValid());
        } else if (s->GetType() == b2Shape::e_edge) {
            const auto* e = static_cast<const b2EdgeShape*>(s);
            check(e->m_vertex1.IsValid() && e->m_vertex2.IsValid() && !(e->m_vertex1 == e->m_vertex2));
        } else if (s->GetType() == b2Shape::e_polygon) {
            const auto* p = static_cast<const b2PolygonShape*>(s);
            for (int i = 0; i < p->m_count; ++i)
                check(p->m_vertices[i].IsValid());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBrennacGame& g = game();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TBList components;
    size_t pos = 0;
    while (pos < text.size() && components.size() < 16) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon > 6)
            continue;
        const int kind = std::atoi(line.substr(0, colon).c_str());
        std::string settings = line.substr(colon + 1);
        // Only the scratch folder's map is read.
        if (kind == kTileMapComponent) {
            if (settings.find('/') != std::string::npos)
                continue;
            for (size_t at = settings.find("map.tmx"); at != std::string::npos;
                 at = settings.find("map.tmx", at + mapPath().size()))
                settings.replace(at, 7, mapPath());
        }
        TBrnObjRef c = g.CreateObject(eComponents, TBrnObjRef(), -1, false);
        c.SetValue(TTComponent::ComponentType, kind, eSendNever);
        c.SetValue(TTComponent::ComponentData, settings.c_str(), eSendNever);
        components.push_back(c.GetObjectPointer());
    }
    TBrnObjRef o = g.CreateObject(eObjects, TBrnObjRef(), -1, true);
    o.SetValue(TTObject::ObjectComponents, components, false);
    {
        TObject object(o);
        const uint32_t entity = object.entity;
        // Every fixture comes from a record.
        if (const TObjectPhysics* p = GetObjectPhysics(entity)) {
            size_t fixtures = 0;
            for (b2Fixture* f = p->Body() ? p->Body()->GetFixtureList() : nullptr; f; f = f->GetNext())
                ++fixtures;
            check(fixtures <= p->fixtures.size());
        }
        checkFixtures(ObjectBody(object.GetEntity()));
        for (int i = 0; i < 3; ++i) {
            EPhysicsSystem::instance.Update(0.05f);
            DestroyDeferredBodies();
        }
        object.SetValue(TTObject::ObjectScale, 1.5f, eSendChanged);
        checkFixtures(ObjectBody(object.GetEntity()));
        object.SetValue(TTObject::ObjectScale, 0.0f, eSendChanged);
        checkFixtures(ObjectBody(object.GetEntity()));
    }
    DestroyDeferredBodies();
    EE()->Reset();
    EPhysicsSystem::instance.Reset();
    g.RemoveObject(o.GetObjectPointer(), false, true);
    for (TBrennacObject* c : components)
        g.RemoveObject(c, false, true);
    return 0;
}
