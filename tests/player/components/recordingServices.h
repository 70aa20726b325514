/*
 * The class implements the component service interface for tests by reading canned answers out of
 * small fake structs and logging requests as text. A test casts a fake to an engine pointer with
 * As and puts it into a component; the system under test passes that pointer back to a service
 * method, which recovers the fake with Fake. Draw, render, script and trap requests append to one
 * list, so their relative order can be checked, while drawn lines go to a separate list. Other
 * methods write into the fake itself, such as its position, elapsed time or deleted mark. The
 * fakes belong to the test and must outlive any call that may still reach them.
 */
#pragma once
// Stand-ins for the objects components point at, and services that record
// what the entity systems ask of them.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/sprite.h"
#include "graphics/mathtypes.h"
#include "player/components/componentServices.h"

// The drawing flags, sprite and rectangles are answers a test sets beforehand; position and size
// are results, written by AnimationSetPosition.
struct FakeAnimation {
    explicit FakeAnimation(std::string n) : name(std::move(n)) {}
    std::string name;
    bool canDraw = true;
    bool hasData = true;
    TSprite* sprite = nullptr;
    wxPoint spritePos;
    wxPoint position;
    float size = 0;
    int sizePercent = 100;
    bool bones = false;
    wxRect bonesRect;
};
struct FakeText {
    explicit FakeText(std::string n) : name(std::move(n)) {}
    std::string name;
    int owner = -1;
    int elapsed = 0;
};
struct FakeMovie {
    explicit FakeMovie(std::string n) : name(std::move(n)) {}
    std::string name;
    bool ended = false;
    void* scriptCallback = nullptr;
    int luaRef = -1;
    bool deleted = false;
};
struct FakeThing {  // particles, tile maps, panes, scenes, characters, owners
    explicit FakeThing(std::string n) : name(std::move(n)) {}
    std::string name;
    int direction = 0;
    unsigned tint = 0xFFFFFF;
    float size = 100;
    bool deleted = false;
    std::function<void()> onRender;
};

// The result is only a disguised address. Reading it as a T would read the fake's memory with the
// wrong layout, so it may only travel back to Fake.
template <class T, class F>
T* As(F* fake) {
    return reinterpret_cast<T*>(fake);
}
// F must be the very type that was given to As, because nothing checks it. A FakeThing read as a
// FakeMovie would compile and yield garbage.
template <class F, class T>
F* Fake(T* p) {
    return reinterpret_cast<F*>(p);
}

class RecordingServices : public EComponentServices {
public:
    std::vector<std::string> calls;
    std::vector<std::string> lines;  // "x0,y0>x1,y1#colour"
    bool inTrap = false;

    // Construction installs the object as the global services and destruction uninstalls it, so
    // two must not overlap: the first to die would leave the other uninstalled.
    RecordingServices() { SetComponentServices(this); }
    ~RecordingServices() override { SetComponentServices(nullptr); }

    // Pads to at least six upper-case digits, so 0xFF becomes "0000FF".
    static std::string Hex(unsigned v) {
        char b[16];
        std::snprintf(b, sizeof b, "%06X", v);
        return b;
    }
    // %g drops trailing zeros, so 1.0f is logged as "1" and 0.5f as "0.5"; expected strings have
    // to be written that way.
    static std::string Num(float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return b;
    }

    // Runs fn at once between two markers, so whatever it logs lands between them. It reports
    // success regardless, and inTrap lets Render tell trapped calls from plain ones.
    bool CallTrapped(void (*fn)(void*), void* context) override {
        calls.push_back("trap{");
        inTrap = true;
        fn(context);
        inTrap = false;
        calls.push_back("}trap");
        return true;
    }
    // The callback pointer must be a FakeThing. Its name is logged before onRender runs, so
    // anything the hook triggers follows it in the list.
    void CallScriptCallback(void* cb) override {
        calls.push_back("script:" + Fake<FakeThing>(cb)->name);
        if (Fake<FakeThing>(cb)->onRender)
            Fake<FakeThing>(cb)->onRender();
    }
    void ReleaseScriptObject(void* cb) override { calls.push_back("release:" + Fake<FakeThing>(cb)->name); }
    void ShaderCallback(TShader*, TBrennacObject*) override { calls.push_back("shaderCallback"); }
    void RenderObjectBehaviours(TObject* o) override { Render("object", Fake<FakeThing>(o)); }
    void RenderButtonBehaviours(TButton* o) override { Render("button", Fake<FakeThing>(o)); }
    void RenderInterfaceBehaviours(TGInterface* o) override { Render("interface", Fake<FakeThing>(o)); }

    bool AnimationCanDraw(TGAnimation* a) override { return Fake<FakeAnimation>(a)->canDraw; }
    void AnimationDraw(TGAnimation* a, const TMatrix3& m, float alpha, unsigned colour, int dir, TShader*) override {
        calls.push_back("anim:" + Fake<FakeAnimation>(a)->name + " a=" + Num(alpha) + " c=" + Hex(colour) +
                        " d=" + std::to_string(dir) + " x=" + Num(m.m[6]));
    }
    bool AnimationHasData(TGAnimation* a) override { return Fake<FakeAnimation>(a)->hasData; }
    void AnimationSetPosition(TGAnimation* a, const wxPoint& p, float size) override {
        Fake<FakeAnimation>(a)->position = p;
        // A size of -1 means no size was given: the position still changes, but the old size
        // stays.
        if (size != -1)
            Fake<FakeAnimation>(a)->size = size;
    }
    void AnimationHide(TGAnimation* a, int entity) override {
        calls.push_back("hide:" + Fake<FakeAnimation>(a)->name + "@" + std::to_string(entity));
    }
    // The position is written even when the sprite is null, so pos must point to a real object.
    const TSprite* AnimationCurrentSprite(TGAnimation* a, wxPoint* pos) override {
        *pos = Fake<FakeAnimation>(a)->spritePos;
        return Fake<FakeAnimation>(a)->sprite;
    }

    int AnimationSizePercent(TGAnimation* a) override { return Fake<FakeAnimation>(a)->sizePercent; }
    // The rectangle is filled in even when the answer is false; callers have to go by the return
    // value.
    bool AnimationBonesRect(TGAnimation* a, wxRect* out) override {
        *out = Fake<FakeAnimation>(a)->bonesRect;
        return Fake<FakeAnimation>(a)->bones;
    }

    void PictureDraw(TPictureIO*, const TMatrix3& m, float alpha, unsigned colour, float, TShader*) override {
        calls.push_back("picture a=" + Num(alpha) + " c=" + Hex(colour) + " x=" + Num(m.m[6]));
    }
    void TextCalculate(TGText* t, int ms) override { Fake<FakeText>(t)->elapsed += ms; }
    void TextDetachOwner(TGText* t, int entity) override {
        // Clears the owner only if it is still this entity, so a text that has since moved to
        // another entity keeps its new owner.
        if (Fake<FakeText>(t)->owner == entity)
            Fake<FakeText>(t)->owner = -1;
    }
    void TextDraw(TGText* t, const TMatrix3&, float) override { calls.push_back("text:" + Fake<FakeText>(t)->name); }
    void ParticlesUpdate(ParticleContainer* p) override {
        calls.push_back("particlesUpdate:" + Fake<FakeThing>(p)->name);
    }
    void ParticlesDraw(ParticleContainer* p, const TMatrix3&, float) override {
        calls.push_back("particles:" + Fake<FakeThing>(p)->name);
    }
    void ParticlesDelete(ParticleContainer* p) override { Fake<FakeThing>(p)->deleted = true; }
    void TileMapRender(TMXRenderer* t, const TMatrix3&) override {
        calls.push_back("tilemap:" + Fake<FakeThing>(t)->name);
    }
    void TileMapDelete(TMXRenderer* t) override { Fake<FakeThing>(t)->deleted = true; }
    void ScrollPaneRender(TextScrollPane* p) override { calls.push_back("pane:" + Fake<FakeThing>(p)->name); }

    wxSize MovieSize(TMovie*) override { return wxSize(100, 50); }
    bool MovieNowaitDraw(TMovie* m, float x, float y, float w, float h) override {
        calls.push_back("movie:" + Fake<FakeMovie>(m)->name + " " + Num(x) + "," + Num(y) + " " + Num(w) + "x" +
                        Num(h));
        // True means the movie is still playing.
        return !Fake<FakeMovie>(m)->ended;
    }
    // Hands the callbacks over once: the fake is reset, so a second call gets null and -1 and the
    // script object can't be released twice.
    EMovieEndCallbacks MovieTakeEndCallbacks(TMovie* m) override {
        FakeMovie* f = Fake<FakeMovie>(m);
        EMovieEndCallbacks cb{f->scriptCallback, f->luaRef};
        f->scriptCallback = nullptr;
        f->luaRef = -1;
        return cb;
    }
    void MovieFinishAndDelete(TMovie* m) override {
        calls.push_back("movieDelete:" + Fake<FakeMovie>(m)->name);
        // Only marks the fake, since the test holds the object and reads the mark afterwards.
        Fake<FakeMovie>(m)->deleted = true;
    }

    unsigned SceneGetTint(TGScene* s, TBrennacObject*, const wxPoint& p) override {
        calls.push_back("tint@" + std::to_string(p.x) + "," + std::to_string(p.y));
        return Fake<FakeThing>(s)->tint;
    }
    void SceneDrawSaveGames(TGScene*) override { calls.push_back("saveGames"); }
    void SceneDrawSaveGameNames(TGScene*) override { calls.push_back("saveGameNames"); }
    int CharacterGetDirection(TGCharacter* c) override { return Fake<FakeThing>(c)->direction; }
    void CharacterUpdateSpriteRect(TGCharacter* c) override {
        calls.push_back("spriteRect:" + Fake<FakeThing>(c)->name);
    }
    float WayCalculatedSize(TGWaySystem* w, const wxPoint&) override { return Fake<FakeThing>(w)->size; }

    void DrawLine(const wxPoint& a, const wxPoint& b, unsigned colour, float opacity) override {
        // Any opacity other than exactly 1 adds a "~": a half-opaque red line reads
        // "0,0>10,5#FF0000~".
        lines.push_back(std::to_string(a.x) + "," + std::to_string(a.y) + ">" + std::to_string(b.x) + "," +
                        std::to_string(b.y) + "#" + Hex(colour) + (opacity == 1.0f ? "" : "~"));
    }

private:
    // Logs first and runs the hook second, so a hook may change entities or log more while the
    // caller is still in its pass.
    void Render(const char* kind, FakeThing* owner) {
        calls.push_back(std::string("render:") + kind + ":" + owner->name + (inTrap ? " trapped" : ""));
        if (owner->onRender)
            owner->onRender();
    }
};
