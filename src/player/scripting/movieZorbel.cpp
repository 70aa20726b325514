// Movie natives over the engine's video player. A script movie either owns
// its player (Movie.Open) or refers to a scene object's (Object.Movie): the
// latter's pointer is cleared when the scene video ends, so a script object
// never outlives the video it shows. Each player keeps at most one script
// callback, called once after the draw that reports the end.

#include "player/scripting/movieZorbel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "audio/soundInterface.h"
#include "fonts/cfont.h"
#include "data/brennac.h"
#include "data/schema/game.h"
#include "media/video.h"
#include "player/components/renderComponents.h"
#include "player/gameParts.h"
#include "player/object/objectRuntime.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/runtime/library/ZbValues.h"
#include "zorbel/zbStruct.h"

namespace {

std::unordered_map<TMovie*, void*>& callbacks() { return MovieScriptCallbacks(); }

void releaseUnderTrap(void* function) {
    if (function)
        ZbTrappedCall([](void* f) { ScopeFuncDeref(f); }, function);
}

// A scene object's movie is looked up on each call: the script object never
// outlives the video it shows.
TMovie* player(zb_Movie* self) {
    if (!self)
        jit_nullcheck_fail();
    return CurrentScriptMovie(self);
}

// Movie.Open(file): a new owning script movie; a file that cannot be played
// gives a movie whose draws return false.
zb_Movie* MovieOpen(const zb_string* file) {
    std::string name = file ? std::string(file->View()) : std::string();
    if (name.rfind("brnpath:", 0) == 0)
        name.erase(0, 8);
    auto* movie = new TMovie();
    movie->Initialize(false);
    TBrennac* database = gZbGame ? gZbGame() : nullptr;
    const TBrnObjRef game =
        database ? database->GetGame() : (GameParts() ? GameParts()->GetGameObject() : TBrnObjRef());
    TBrnObjRef font = game.GetLink(TTGame::GameVideoSubtitleFont);
    if (font.IsEmpty())
        font = game.GetLink(TTGame::GameActionTextFont);
    movie->PlayCutScene(
        wxFileName(wxString(name.c_str())), GameParts() ? GameParts()->GetSoundManager() : nullptr,
        GameParts() ? GameParts()->GetFontManager() : nullptr, game.GetPoint(TTGame::GameVideoSubtitlePosition),
        game.GetStr(TTGame::GameVideoSubtitleLanguage), game.GetStr(TTGame::GameVideoAudioLanguage), false,
        wxPoint(0, 0), false, false, nullptr, font.IsEmpty() ? 0 : font.GetId().nr, TBrnObjRef());
    zb_Movie* m = NewScriptMovie(movie, true);
    if (!m) {
        delete movie;
        jit_fail("out of memory");
    }
    return m;
}

// The callback runs once, after the draw that reported the end, under the
// trap; then it is released.
void ended(TMovie* movie) {
    void* callback = TakeMovieScriptCallback(movie);
    if (!callback)
        return;
    RunAfterDrawing([callback] {
        ZbCallSlot(callback, 2);
        releaseUnderTrap(callback);
    });
}

bool draw(zb_Movie* self, float x, float y, float w, float h) {
    TMovie* movie = player(self);
    if (!movie)
        return false;
    if (!movie->state) {
        // Never opened, or ended before: this draw reports the end.
        ended(movie);
        return false;
    }
    if (movie->NowaitDraw(x, y, w, h))
        return true;
    // The player finished itself at the end; nothing of the decoding stays.
    movie->Finish();
    ended(movie);
    return false;
}

bool MovieDraw(zb_Movie* self) { return draw(self, 0, 0, -1, -1); }
bool MovieDrawRect(zb_Movie* self, float x, float y, float w, float h) { return draw(self, x, y, w, h); }

void MoviePause(zb_Movie* self) {
    if (TMovie* m = player(self))
        m->Pause();
}
void MovieResume(zb_Movie* self) {
    if (TMovie* m = player(self))
        m->Resume();
}
void MovieFinish(zb_Movie* self) {
    if (TMovie* m = player(self))
        m->Finish();
}

float MovieTime(zb_Movie* self) {
    TMovie* m = player(self);
    const float t = m ? m->GetTime() : 0.0f;
    return std::isnan(t) ? 0.0f : t;
}
void SetMovieTime(zb_Movie* self, float seconds) {
    if (TMovie* m = player(self))
        m->Seek(seconds);
}
float MovieDuration(zb_Movie* self) {
    TMovie* m = player(self);
    return m ? m->GetDuration() : 0.0f;
}
bool MovieLoop(zb_Movie* self) {
    TMovie* m = player(self);
    return m && m->GetLoop();
}
void SetMovieLoop(zb_Movie* self, bool on) {
    if (TMovie* m = player(self))
        m->SetLoop(on);
}
bool MovieBlend(zb_Movie* self) {
    TMovie* m = player(self);
    return m && m->GetBlend();
}
void SetMovieBlend(zb_Movie* self, bool on) {
    if (TMovie* m = player(self))
        m->SetBlend(on ? 1 : 0);
}

unsigned char byteOf(float v) { return static_cast<unsigned char>(static_cast<int>(v * 255.0f) & 0xFF); }

void MovieColor(ZbColor* out, zb_Movie* self) {
    TMovie* m = player(self);
    *out = ZbColor{};
    if (!m)
        return;
    const wxColour c = m->GetColour();
    out->r = c.red / 255.0f;
    out->g = c.green / 255.0f;
    out->b = c.blue / 255.0f;
    out->a = c.alpha / 255.0f;
}
void SetMovieColor(zb_Movie* self, const ZbColor* c) {
    if (!c)
        jit_nullcheck_fail();
    if (TMovie* m = player(self))
        m->SetColour(wxColour(byteOf(c->r), byteOf(c->g), byteOf(c->b), byteOf(c->a)));
}

void* MovieCallback(zb_Movie* self) {
    TMovie* m = player(self);
    if (!m)
        return nullptr;
    auto it = callbacks().find(m);
    if (it == callbacks().end() || !it->second)
        return nullptr;
    static_cast<Struct*>(it->second)->count += 1;
    return it->second;
}
void SetMovieCallback(zb_Movie* self, void* function) {
    TMovie* m = player(self);
    if (!m)
        return;
    if (function)
        static_cast<Struct*>(function)->count += 1;
    void* old = nullptr;
    auto it = callbacks().find(m);
    if (it != callbacks().end()) {
        old = it->second;
        if (function)
            it->second = function;
        else
            callbacks().erase(it);
    } else if (function) {
        callbacks()[m] = function;
    }
    releaseUnderTrap(old);
}

}  // namespace

void InstallMovieNatives() {
    auto N = [](auto f) { return reinterpret_cast<void*>(f); };
    static const ZbPlayerNative kNatives[] = {
        {"Movie", "Open", N(&MovieOpen)},
        {"Movie", "Draw", N(&MovieDraw), nullptr, 0},
        {"Movie", "Draw", N(&MovieDrawRect), nullptr, 4},
        {"Movie", "Pause", N(&MoviePause)},
        {"Movie", "Resume", N(&MovieResume)},
        {"Movie", "Finish", N(&MovieFinish)},
        {"Movie", "Time", N(&MovieTime), N(&SetMovieTime)},
        {"Movie", "Duration", N(&MovieDuration)},
        {"Movie", "Loop", N(&MovieLoop), N(&SetMovieLoop)},
        {"Movie", "Blend", N(&MovieBlend), N(&SetMovieBlend)},
        {"Movie", "Color", N(&MovieColor), N(&SetMovieColor)},
        {"Movie", "Callback", N(&MovieCallback), N(&SetMovieCallback)},
    };
    static bool done = false;
    if (done)
        return;
    done = true;
    ZbAppendPlayerNatives(kNatives, static_cast<int>(sizeof kNatives / sizeof kNatives[0]));
}
