// What the entity hub and the typed scripts reach of scene objects: movies
// played into the scene, particle systems, behaviour drawing, and the
// natives Object.StartMovie, Object.Movie and Scene.ActiveObjects.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "data/brnobjref.h"
#include "zorbel/zbStruct.h"

class ParticleContainer;
class TMovie;
class TObject;
struct TMatrix3;
class BrnObj;
class BrnLinks;
struct zb_wstring;

// A new movie playing the file into the scene, set up from the game's
// subtitle and audio settings; null (logged by the player) when it does not
// start.
TMovie* StartSceneMovie(const wxFileName& file, const TBrnObjRef& link);

// Plays the file into the scene object's entity (its movie before ends
// first); the movie, owned by the entity, or null when the object is not in
// the scene or the movie does not start.
TMovie* StartObjectMovie(const TBrnObjRef& object, const wxFileName& file, bool blend, float size,
                         const wxPoint& offset, bool loop);

// The hub's hooks for scene objects, particles and movies.
void RenderTObjectBehaviours(TObject* object);
void UpdateParticleContainer(ParticleContainer* container);
void DrawParticleContainer(ParticleContainer* container, const TMatrix3& matrix, float alpha);
void DeleteParticleContainer(ParticleContainer* container);
wxSize SceneMovieSize(TMovie* movie);
bool SceneMovieDraw(TMovie* movie, float x, float y, float w, float h);
// Ends and deletes the movie; script objects referring to it see null.
void FinishAndDeleteMovie(TMovie* movie);

// The callback slot of each movie that has one (one counted reference).
std::unordered_map<TMovie*, void*>& MovieScriptCallbacks();
// Takes the script callback a movie holds (null when none); the movie keeps
// none afterwards. The entity drawing calls it when a scene video ends.
void* TakeMovieScriptCallback(TMovie* movie);

// The script object of a movie: its table, count word, the movie and
// whether the object owns it. A movie it does not own may end first: the
// pointer is then cleared, never left dangling.
struct zb_Movie : Struct {
    TMovie* movie;
    bool owning;
    // The scene object whose movie a script object of Object.Movie shows
    // (empty for the others).
    TBrnObjRef object;
};
// A new script object (count 1) for the movie.
zb_Movie* NewScriptMovie(TMovie* movie, bool owning);
// The movie a script object shows now: its own, or the one its scene object
// plays at this moment (null when none).
TMovie* CurrentScriptMovie(zb_Movie* movie);

// The natives.
void ObjectStartMovie(BrnObj* self, const zb_wstring* path, bool blend, float size, const wxPoint* offset, bool loop);
zb_Movie* ObjectGetMovie(BrnObj* self);
BrnLinks* SceneGetActiveObjects(BrnObj* self);

// The behaviours of the scene object of a live entity; null for any other.
std::vector<void*>* ObjectEntityBehaviours(int entity);

// Binds the natives and the behaviour walks of ObjectBehaviour (once).
void InstallObjectRuntime();
