// Movies, particles and behaviour drawing of scene objects for the hub, and
// the typed-script natives that reach scene objects' entities.
#include "player/object/objectRuntime.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "audio/soundInterface.h"
#include "data/schema/game.h"
#include "fonts/cfont.h"
#include "media/particleSystem.h"
#include "media/video.h"
#include "player/components/components.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/object/object.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelWrappers.h"

// Starts movies for scene objects, hands them to scripts as counted script objects, and gives the
// hub and the scripts a way to entities, behaviours and particles. A movie started on an object
// goes from StartSceneMovie into the entity's RMovie, which then owns it; a script object either
// owns its movie or only borrows it. Borrowing script objects sit in one shared list, so ending a
// movie can clear their pointers first. Script callbacks are kept apart, in a map keyed by the
// movie. InstallObjectRuntime connects the hooks and natives to the script runtime.
std::unordered_map<TMovie*, void*>& MovieScriptCallbacks() {
    static std::unordered_map<TMovie*, void*> map;
    return map;
}

// The counted reference passes from the map to the caller, who has to release it. Because the
// entry is erased, a second call for the same movie returns null.
void* TakeMovieScriptCallback(TMovie* movie) {
    auto it = MovieScriptCallbacks().find(movie);
    if (it == MovieScriptCallbacks().end())
        return nullptr;
    void* callback = it->second;
    MovieScriptCallbacks().erase(it);
    return callback;
}

namespace {

// Script movies that do not own their movie, to be cleared when it ends.
std::vector<zb_Movie*>& borrowedMovies() {
    static std::vector<zb_Movie*> list;
    return list;
}

void destroyScriptMovie(void* self) {
    auto* m = static_cast<zb_Movie*>(self);
    // The destructor is called by hand because NewScriptMovie built this member with placement new
    // in raw memory.
    m->object.~TBrnObjRef();
    if (m->owning) {
        TMovie* movie = m->movie;
        // The pointer is cleared before the callback is released, so script code run by that
        // release no longer finds the movie through this object.
        m->movie = nullptr;
        if (movie) {
            // A script callback it still holds goes with it.
            if (void* callback = TakeMovieScriptCallback(movie))
                ZbTrappedCall([](void* f) { ScopeFuncDeref(f); }, callback);
            movie->Finish();
            delete movie;
        }
        return;
    }
    auto& list = borrowedMovies();
    // A borrower has to leave the list when it dies; otherwise FinishAndDeleteMovie would later
    // write into freed memory.
    list.erase(std::remove(list.begin(), list.end(), m), list.end());
}

}  // namespace

// The caller owns the returned movie. The subtitle font falls back to the action text font, and
// with neither linked the player gets -1 as font number.
TMovie* StartSceneMovie(const wxFileName& file, const TBrnObjRef& link) {
    if (!GameParts())
        return nullptr;
    const TBrnObjRef game = GameParts()->GetGameObject();
    TBrnObjRef font = game.GetLink(TTGame::GameVideoSubtitleFont);
    if (font.IsEmpty())
        font = game.GetLink(TTGame::GameActionTextFont);
    auto* movie = new TMovie();
    movie->Initialize(false);
    movie->SetInScene();
    if (!movie->PlayCutScene(file, GameParts()->GetSoundManager(), GameParts()->GetFontManager(),
                             game.GetPoint(TTGame::GameVideoSubtitlePosition),
                             game.GetStr(TTGame::GameVideoSubtitleLanguage),
                             game.GetStr(TTGame::GameVideoAudioLanguage), false, wxPoint(0, 0), false, false, nullptr,
                             font.IsEmpty() ? -1 : font.GetId().nr, link)) {
        delete movie;
        return nullptr;
    }
    return movie;
}

void RenderTObjectBehaviours(TObject* object) {
    if (object)
        object->RenderBehaviours();
}

void UpdateParticleContainer(ParticleContainer* container) {
    if (container)
        container->Update();
}

void DrawParticleContainer(ParticleContainer* container, const TMatrix3& matrix, float alpha) {
    if (container)
        container->Draw(matrix, alpha);
}

void DeleteParticleContainer(ParticleContainer* container) { delete container; }

wxSize SceneMovieSize(TMovie* movie) { return movie ? wxSize(movie->GetWidth(), movie->GetHeight()) : wxSize(0, 0); }

bool SceneMovieDraw(TMovie* movie, float x, float y, float w, float h) {
    return movie && movie->NowaitDraw(x, y, w, h);
}

// Borrowers are cleared before the movie ends, so none of them keeps a pointer to it. Script
// objects that own their movie are not in the list, so a movie owned that way must not be passed
// here.
void FinishAndDeleteMovie(TMovie* movie) {
    if (!movie)
        return;
    for (zb_Movie* m : borrowedMovies())
        if (m->movie == movie)
            m->movie = nullptr;
    movie->Finish();
    delete movie;
}

// If allocation fails the result is null and the movie stays with the caller, even when owning was
// asked for.
zb_Movie* NewScriptMovie(TMovie* movie, bool owning) {
    auto* m = static_cast<zb_Movie*>(zbAllocObject(sizeof(zb_Movie)));
    if (!m)
        return nullptr;
    m->vtable = NativeObjectTable<&destroyScriptMovie>();
    m->count = 1;
    m->movie = movie;
    m->owning = owning;
    // The memory comes without any constructor having run, so the reference must be constructed
    // before anything assigns to it.
    new (&m->object) TBrnObjRef();
    if (!owning)
        borrowedMovies().push_back(m);
    return m;
}

TMovie* StartObjectMovie(const TBrnObjRef& object, const wxFileName& file, bool blend, float size,
                         const wxPoint& offset, bool loop) {
    if (object.IsEmpty() || !GameParts() || file.GetFullPath().empty())
        return nullptr;
    const int entity = GameParts()->GetObject(object);
    // The sign is tested first because -1 cast to uint32_t becomes 4294967295, which is no entity
    // number.
    if (entity < 0 || !EE()->IsAlive(static_cast<uint32_t>(entity)))
        return nullptr;
    const uint32_t e = static_cast<uint32_t>(entity);
    // The old movie ends first (its component's destroy callback).
    EE()->FRemove<RMovie>(e);
    TMovie* movie = StartSceneMovie(file, TBrnObjRef());
    if (!movie)
        return nullptr;
    // Ending the old movie and starting the new one happened since the first check, so the entity
    // is checked again. No component owns the new movie yet, so it has to be deleted here if the
    // entity is gone.
    if (!EE()->IsAlive(e)) {
        FinishAndDeleteMovie(movie);
        return nullptr;
    }
    movie->SetBlend(blend);
    movie->SetLoop(loop);
    // From here the entity owns the movie; the returned pointer is only borrowed.
    EE()->FAssignOrReplace<RMovie>(e, RMovie{movie, static_cast<float>(offset.x), static_cast<float>(offset.y), size});
    EE()->FAssignOrReplace<ERenderable>(e);
    return movie;
}

// A null offset counts as (0, 0). The returned movie can be dropped because the entity owns it.
void ObjectStartMovie(BrnObj* self, const zb_wstring* path, bool blend, float size, const wxPoint* offset, bool loop) {
    if (!self || !path)
        return;
    StartObjectMovie(self->obj, wxFileName(path->ToWx()), blend, size, offset ? *offset : wxPoint(0, 0), loop);
}

// Each call makes a new borrowing script object with count 1. It remembers the scene object, which
// lets CurrentScriptMovie follow a later change of movie.
zb_Movie* ObjectGetMovie(BrnObj* self) {
    if (!self || !GameParts())
        return nullptr;
    const int entity = GameParts()->GetObject(self->obj);
    if (entity < 0 || !EE()->IsAlive(static_cast<uint32_t>(entity)))
        return nullptr;
    const RMovie* m = EE()->FGet<RMovie>(static_cast<uint32_t>(entity));
    if (!m || !m->movie)
        return nullptr;
    zb_Movie* movie = NewScriptMovie(m->movie, false);
    if (movie)
        movie->object = self->obj;
    return movie;
}

TMovie* CurrentScriptMovie(zb_Movie* m) {
    if (!m)
        return nullptr;
    // An owned movie, or one with no scene object behind it, cannot be looked up through an
    // entity, so the stored pointer is the answer.
    if (m->owning || m->object.IsEmpty() || !GameParts())
        return m->movie;
    // The scene object may have started another movie since.
    const int entity = GameParts()->GetObject(m->object);
    const RMovie* r = entity >= 0 && EE()->IsAlive(static_cast<uint32_t>(entity))
                          ? EE()->FGet<RMovie>(static_cast<uint32_t>(entity))
                          : nullptr;
    // The stored pointer is refreshed as well, and becomes null once the entity is gone or plays
    // nothing.
    m->movie = r ? r->movie : nullptr;
    return m->movie;
}

// The list is taken from the running scene whatever self is; self only becomes the list's owner.
// Without a running scene the list is empty, and null means only that it could not be created.
BrnLinks* SceneGetActiveObjects(BrnObj* self) {
    BrnLinks* links = BrnLinks::Constructor(nullptr);
    if (!links)
        return nullptr;
    if (self)
        links->owner = self->obj;
    TRunningScene* scene = GameParts() ? GameParts()->GetScene() : nullptr;
    const int sceneEntity = scene ? scene->GetEntity() : -1;
    if (sceneEntity < 0)
        return links;
    EEntityHub& hub = *EE();
    auto& parents = hub.assure<EParent>();
    for (size_t i = 0; i < parents.Size(); ++i) {
        const uint32_t e = parents.Entities()[i];
        // Only direct children of the scene entity count: an object whose parent is another
        // object's entity is passed over, even when active.
        if (parents.At(i).parent != sceneEntity || !hub.Has<EActive>(e))
            continue;
        if (!hub.Has<EInteractable>(e) && !hub.Has<EInteractionArea>(e))
            continue;
        if (TBrennacObject** object = hub.FGet<TBrennacObject*>(e); object && *object)
            links->list.push_back(*object);
    }
    return links;
}

// The pointer leads into the TObject itself, so it must not be kept beyond that object's life.
std::vector<void*>* ObjectEntityBehaviours(int entity) {
    TObject* object = TObject::OfEntity(entity);
    return object ? &object->behaviours : nullptr;
}

namespace {

// Fills out with a copy of the entity numbers, so later changes to the pool do not disturb a walk
// over it. An entity in the copy may therefore have lost its behaviours by the time it is reached.
void behaviourEntities(std::vector<uint32_t>& out) {
    out.clear();
    auto& pool = EE()->assure<TObjectBehaviour>();
    out.assign(pool.Entities().begin(), pool.Entities().end());
}

const std::vector<void*>* entityBehaviours(uint32_t entity) {
    TObject* object = TObject::OfEntity(static_cast<int>(entity));
    return object ? &object->behaviours : nullptr;
}

// The cast drops the function's signature, so the compiler cannot notice when a native's
// parameters differ from what scripts pass.
template <class T>
void* N(T f) {
    return reinterpret_cast<void*>(f);
}

}  // namespace

void InstallObjectRuntime() {
    // Object::GetEntity of scripts: the entity game control knows for it.
    gZbEntityOfObject = [](const TBrnObjRef& object) -> int32_t {
        return GameParts() ? GameParts()->GetObject(object) : -1;
    };
    gZbBehaviourEntities = &behaviourEntities;
    gZbEntityBehaviours = &entityBehaviours;
    // The hooks above are simply set again on a repeated call, but the natives are appended, so
    // this flag keeps the three entries from being added twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    static const ZbPlayerNative kNatives[] = {
        {"Object", "StartMovie", N(&ObjectStartMovie)},
        {"Object", "Movie", N(&ObjectGetMovie)},
        {"Scene", "ActiveObjects", N(&SceneGetActiveObjects)},
    };
    ZbAppendPlayerNatives(kNatives, static_cast<int>(sizeof kNatives / sizeof kNatives[0]));
}
