// A small world for the built-in action-part commands: scenes, objects,
// characters, values, conditions, interfaces and the rest made in the
// database; a recording stand-in for what the commands ask of the running
// game; a sound manager that records; and a watcher of field notifications.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/action/action_fixture.h"
#include "data/datakinds.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "player/action/actionCommands.h"
#include "player/control/gameControl.h"

namespace cmdtest {

using namespace actiontest;

// Written without blanks, because a point such as (510,320) has to stay one word when a row's
// fields are split at whitespace.
inline std::string pointText(const wxPoint& p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

// Sound manager that answers from its fields and records into the calls list it inherits. That
// list is separate from the game's, so CommandTest::Calls puts it after the game's entries and
// Forget clears it as well.
struct CommandSound : RecordingSound {
    int existing = -1;
    int playId = 1;
    // The base does the recording; its own return value is dropped so that playId alone decides
    // what the command sees. Inside this method loop means the parameter, which hides the field of
    // the same name.
    int Play(const wxFileName& f, const TBrnObjRef& o, int volume, int balance, bool loop, bool cached, int fade,
             TSoundTypeEnum type, int offset) override {
        RecordingSound::Play(f, o, volume, balance, loop, cached, fade, type, offset);
        return playId;
    }
    bool loop = false;
    int GetExistingSoundID(const wxFileName& f) override {
        calls.push_back("soundId " + file(f));
        return existing;
    }
    bool IsLoop(int) override { return loop; }
    // A fixed number that turns up in the expected calls: a skipped command 166 gives no balance
    // itself, and its row expects stats #3 -100 7 1, with this 7 in the balance place.
    int GetBalance(int) override { return 7; }
    using RecordingSound::SetStats;
    // Declaring the two overrides would hide further overloads of the base, which the using line
    // above keeps callable. This form records the file name and the other one a # with the id, so
    // a row shows which was taken.
    bool SetStats(const wxFileName& f, int volume, int balance, TSoundTypeEnum type, bool lp, int) override {
        calls.push_back("stats " + file(f) + " " + std::to_string(volume) + " " + std::to_string(balance) + " " +
                        std::to_string(int(type)) + (lp ? " loop" : ""));
        return true;
    }
    bool SetStats(int id, int volume, int balance, TSoundTypeEnum type, bool lp, int) override {
        calls.push_back("stats #" + std::to_string(id) + " " + std::to_string(volume) + " " + std::to_string(balance) +
                        " " + std::to_string(int(type)) + (lp ? " loop" : ""));
        return true;
    }
    void FadeSound(int id, int ms, int db, bool keep) override {
        calls.push_back("fade #" + std::to_string(id) + " " + std::to_string(ms) + " " + std::to_string(db) +
                        (keep ? " keep" : ""));
    }
    void FadeInBus(TBrnObjRef& bus, int a, int b) override {
        calls.push_back("busIn " + nameOf(bus) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void FadeOutBus(TBrnObjRef& bus, int a, int b) override {
        calls.push_back("busOut " + nameOf(bus) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    // Five numbers are recorded, including those a command leaves at -1, so a row shows which kind
    // was touched. Starting from volume 80, raising by 30 gives 110 and is expected as 100, and
    // lowering by 200 is expected as 0, each with -1 in the four other places.
    void AdjustVolume(int music, int sound, int speech, int movie, int global) override {
        calls.push_back("volume " + std::to_string(music) + "," + std::to_string(sound) + "," + std::to_string(speech) +
                        "," + std::to_string(movie) + "," + std::to_string(global));
    }
};

// What the commands ask of the running game, recorded into one list.
struct RecordingCommands : TCommandHost {
    // Must be set before a command runs, as note dereferences it unchecked. SetUp points it at the
    // action host's own list, which keeps the calls made through both hosts in the order they
    // happened.
    std::vector<std::string>* calls = nullptr;
    TActionHost* actions = nullptr;
    bool fading = false, textActive = false, textShown = false, video = false, walking = false, menu = false;
    // Reported for whichever character is asked, independent of the CharacterState field
    // BuildWorld writes. The setup word turning makes it 5, on which command 58 is expected to
    // wait.
    int state = 2;
    TBrnObjRef currentObject;
    TBList interfaces, shown, characters;
    void note(const std::string& s) { calls->push_back(s); }

    void ChangeScene(const TBrnObjRef& c, const TBrnObjRef& o, bool fade, int d) override {
        note("changeScene " + nameOf(c) + " " + nameOf(o) + (fade ? " fade " : " ") + std::to_string(d));
    }
    void ShowScene(const TBrnObjRef& s, bool fade) override { note("showScene " + nameOf(s) + (fade ? " fade" : "")); }
    bool FadingToNewScene() override { return fading; }
    bool IsNoTextDisplayed() override { return !textShown; }
    void StartDialog(const TBrnObjRef& d) override { note("startDialog " + nameOf(d)); }
    void EndDialog() override { note("endDialog"); }
    void QuitGame() override { note("quit"); }
    void StartText(const TBrnObjRef& t, const TBrnObjRef& speaker, int alignment, const TBrnObjRef& font,
                   const wxPoint& p, bool background) override {
        // An empty reference prints as an empty name but its separator stays, so a text without a
        // font has two blanks before the point. Expected strings have to carry both.
        note(std::string(background ? "backgroundText " : "text ") + nameOf(t) + " " + nameOf(speaker) + " " +
             std::to_string(alignment) + " " + nameOf(font) + " " + pointText(p));
    }
    bool IsTextActive(const TBrnObjRef&) override { return textActive; }
    void SkipCurrentText() override { note("skipText"); }
    void StartObjectText(const TBrnObjRef& t, const TBrnObjRef& o, int alignment, const TBrnObjRef& font,
                         const wxPoint& p) override {
        // The alignment is written as received, which makes the command's own translation visible:
        // the rows for command 155 expect K=1 to arrive as 2, K=2 as 1 and K=5 as 0.
        note("objectText " + nameOf(t) + " " + nameOf(o) + " " + std::to_string(alignment) + " " + nameOf(font) + " " +
             pointText(p));
    }
    void ClearObjectText(const TBrnObjRef& o) override { note("clearObjectText " + nameOf(o)); }
    bool IsVideoPlaying() override { return video; }
    void PlayAVI(const wxFileName& f, bool flag, int mode) override {
        note("video " + std::string(f.GetFullName().mb_str()) + (flag ? " full " : " ") + std::to_string(mode));
    }
    void StartTween(const TBrnObjTween& t) override {
        // A stream prints 2.5 where std::to_string would print 2.500000, so the rows can hold the
        // short form. Each axis is written as from>to/duration: moving Door from offset 10 by 30
        // in 500 gives 10>40/500.
        std::ostringstream s;
        s << "tween " << nameOf(t.object) << "." << t.field << " " << t.x.from << ">" << t.x.to << "/" << t.x.duration
          << " " << t.y.from << ">" << t.y.to << "/" << t.y.duration;
        note(s.str());
    }
    // An empty link, or one to an object of another table, means the current character. The
    // emptiness test comes first, so the id is read only from a filled reference.
    TBrnObjRef Character(const TBrnObjRef& link) override {
        return !link.IsEmpty() && link.GetId().table == eCharacters ? link : actions->CurrentCharacter();
    }
    void AllCharacters(TBList& out) override { out = characters; }
    void CharacterInterfaces(const TBrnObjRef&, TBList& out) override { out = interfaces; }
    bool IsWalking(const TBrnObjRef&) override { return walking; }
    int CharacterStateOf(const TBrnObjRef&) override { return state; }
    void StopWalking(const TBrnObjRef& c) override { note("stopWalking " + nameOf(c)); }
    void GiveAllItemsTo(const TBrnObjRef& a, const TBrnObjRef& b) override {
        note("giveAll " + nameOf(Character(a)) + " " + nameOf(Character(b)));
    }
    void SetWaySystem(const TBrnObjRef& c, const TBrnObjRef& w) override {
        note("waySystem " + nameOf(c) + " " + nameOf(w));
    }
    void SetCharacterAtObject(const TBrnObjRef& c, const TBrnObjRef& o, int d) override {
        note("setCharacter " + nameOf(Character(c)) + " " + nameOf(o) + " " + std::to_string(d));
    }
    void SetCharacterAtPoint(const TBrnObjRef& c, const TBrnObjRef& s, const wxPoint& p, int d) override {
        // Recorded as passed, without the fallback that SetCharacterAtObject applies. A row
        // without L= that still expects Hero here therefore shows that the command found the
        // character itself.
        note("setCharacter " + nameOf(c) + " " + nameOf(s) + " " + pointText(p) + " " + std::to_string(d));
    }
    bool IsMenuScene() override { return menu; }
    // Half of this size is 640 by 360, from which the scroll rows follow: centring Door at
    // (500,300) expects (500-640, 300-360) = (-140,-60).
    wxSize WindowSize() override { return wxSize(1280, 720); }
    void ScrollSavegames(bool back) override { note(back ? "slotsBack" : "slotsForward"); }
    void ShowSnoopAnimations(bool show, int ms) override {
        note(std::string(show ? "snoopShow " : "snoopHide ") + std::to_string(ms));
    }
    void UpdateSnoopAnimAlpha(int ms) override { note("snoopAlpha " + std::to_string(ms)); }
    void SetLightmapFadeTime(int ms) override { note("lightmapFade " + std::to_string(ms)); }
    void ShownInterfaces(TBList& out) override { out = shown; }
    void SetActiveSprite(const TBrnObjRef& b, bool on) override {
        note("activeSprite " + nameOf(b) + (on ? " on" : " off"));
    }
    void SetCursor(const TBrnObjRef& c) override { note("cursor " + nameOf(c)); }
    TBrnObjRef CurrentObject() override { return currentObject; }
    void RemoveHeldItem() override { note("dropHeld"); }
    void RemoveItem(const TBrnObjRef& i) override { note("dropItem " + nameOf(i)); }
    void SetItem(const TBrnObjRef& i, bool picked) override {
        note("setItem " + nameOf(i) + (picked ? " picked" : ""));
    }
    void SaveCurrentObject() override { note("saveObject"); }
    void ExecuteSavedObject() override { note("execSavedObject"); }
    void PreloadAnimation(const TBrnObjRef& a) override { note("preload " + nameOf(a)); }
    void UnloadAnimation(const TBrnObjRef& a) override { note("unload " + nameOf(a)); }
};

// Every notified field write on a watched object, as "Name.field".
struct Watcher final : TEventHandlerInterface {
    Watcher(std::string n, std::vector<std::string>* s) : name(std::move(n)), seen(s) {}
    std::string name;
    std::vector<std::string>* seen;
    void OnEvent(int field, TBrennacObject*) override { seen->push_back(name + "." + std::to_string(field)); }
};

// Each test gets a new instance: SetUp builds the world and connects the fakes, a test writes
// fields with Part and Write, calls a command, and then compares Calls, Notified and Read with
// strings. Write and Read share one notation, Object.field=value, resolved through the world map,
// so an object has to be entered there before a spec can name it.
class CommandTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        InstallActionCommands();
        fake.calls = &host.calls;
        fake.actions = &host;
        SetCommandHost(&fake);
        host.sound = &sound;
        BuildWorld();
    }
    void TearDown() override {
        // The watchers were registered by raw pointer, so each one is taken off while the database
        // objects still exist and before the vector that owns the watchers is destroyed.
        for (auto& w : watchers)
            world.at(w->name).UnRegisterEventHandler(w.get());
        SetCommandHost(nullptr);
        ActionTest::TearDown();
    }

    // Without a parent the object stands alone; with one it is created in the given field of that
    // parent. The name is also the key in world, so a second object of the same name would replace
    // the first entry.
    TBrnObjRef Make(const std::string& name, int table, const TBrnObjRef& parent = TBrnObjRef(), int field = -1) {
        TBrnObjRef o = db.CreateObject(table, parent, field, true);
        o.SetName(TCharHolder(wxString(name.c_str())));
        world[name] = o;
        return o;
    }
    void BuildWorld() {
        TBrnObjRef hall = Make("Hall", eScenes);
        TBrnObjRef yard = Make("Yard", eScenes);
        TBrnObjRef door = Make("Door", eObjects, hall, TTScene::SceneObjects);
        // Position plus offset is where characters are sent: 500+10 and 300+20 give the (510,320)
        // that the goto rows expect. The scroll rows use the position alone.
        door.SetValue(TTObject::ObjectPosition, wxPoint(500, 300), eSendNever);
        door.SetValue(TTObject::ObjectOffset, wxPoint(10, 20), eSendNever);
        door.SetValue(TTObject::ObjectDirection, 45, eSendNever);
        TBrnObjRef key = Make("Key", eObjects, hall, TTScene::SceneObjects);
        key.SetValue(TTObject::ObjectIsItem, true, eSendNever);
        TBrnObjRef hero = Make("Hero", eCharacters);
        hero.SetLink(TTCharacter::CharacterScene, hall, false);
        // From here to Door's (510,320) the way is 410 right and 220 down, about 28.2 degrees
        // below the horizontal; 360-28.2 is 331.8, and the row that aligns Hero to Door expects
        // 332.
        hero.SetValue(TTCharacter::CharacterPosition, wxPoint(100, 100), eSendNever);
        hero.SetValue(TTCharacter::CharacterDirection, 90, eSendNever);
        hero.SetValue(TTCharacter::CharacterState, 2, eSendNever);
        TBrnObjRef bob = Make("Bob", eCharacters);
        bob.SetLink(TTCharacter::CharacterScene, yard, false);
        // Suit is both a child of Hero and the current outfit. Since the link is already set, the
        // row for command 51 first empties it, or there would be no change to notify.
        TBrnObjRef suit = Make("Suit", eOutfits, hero, TTCharacter::CharacterOutfits);
        hero.SetLink(TTCharacter::CharacterCurrentOutfit, suit, false);
        Make("Wave", eAnimations, suit, TTOutfit::OutfitWalkAnimations);
        Make("Anim", eAnimations);
        Make("V", eValues).SetValue(TTValue::ValueInt, 10, eSendNever);
        Make("W", eValues).SetValue(TTValue::ValueInt, 3, eSendNever);
        Make("F1", eValues).SetValue(TTValue::ValueFloat, 2.5f, eSendNever);
        Make("F2", eValues).SetValue(TTValue::ValueFloat, -4.0f, eSendNever);
        Make("C", eConditions).SetValue(TTCondition::ConditionIsVariable, true, eSendNever);
        TBrnObjRef cls = Make("Cls", eInterfaceClasses);
        TBrnObjRef inv1 = Make("Inv1", eInterfaces);
        inv1.SetLink(TTInterface::InterfaceInterfaceClass, cls, false);
        // Inv1 and Inv2 are both replaced when Fresh comes in. With 4 here and 6 in Inv2 the row
        // expects Fresh to end with 6, the position of the last one dropped; with -1 in Inv2 Fresh
        // keeps its own 2.
        inv1.SetValue(TTInterface::InterfaceItemsScrollPosition, 4, eSendNever);
        TBrnObjRef inv2 = Make("Inv2", eInterfaces);
        inv2.SetLink(TTInterface::InterfaceInterfaceClass, cls, false);
        TBrnObjRef plain = Make("Plain", eInterfaces);
        // A new interface takes the game's first class; this one has none.
        plain.ClearLink(TTInterface::InterfaceInterfaceClass, false);
        TBrnObjRef fresh = Make("Fresh", eInterfaces);
        fresh.SetLink(TTInterface::InterfaceInterfaceClass, cls, false);
        TBrnObjRef take = Make("Take", eButtons, inv1, TTInterface::InterfaceButtons);
        TBrnObjRef look = Make("Look", eButtons, inv1, TTInterface::InterfaceButtons);
        take.SetValue(TTButton::ButtonType, 3, eSendNever);
        look.SetValue(TTButton::ButtonType, 3, eSendNever);
        inv1.SetLink(TTInterface::InterfaceStandardCommand, take, false);
        // Placed under Yard, where Bob is, so setting this way system is expected to reach Bob and
        // not Hero.
        Make("Ways", eWaySystems, yard, 640);
        for (const char* n : {"T", "Font", "Dlg", "Lang", "Lang2", "Bus", "Cur", "Remarks"}) {
            const std::string name(n);
            // The last branch takes whatever name is left, at present Remarks; a new name in the
            // list needs its own branch or it becomes a comment set.
            const int table = name == "T"                         ? eTexts
                              : name == "Font"                    ? eFonts
                              : name == "Dlg"                     ? eDialogs
                              : name == "Lang" || name == "Lang2" ? eLanguages
                              : name == "Bus"                     ? eAudioBusses
                              : name == "Cur"                     ? eCursors
                                                                  : eCommentSets;
            Make(name, table);
        }
        // The language is process-wide: earlier tests may have chosen one whose
        // id equals "Lang" here, so every test starts with another one chosen.
        TTText::SetLanguage(Make("Chosen", eLanguages));
        world["Game"] = GameObject();
        GameObject().SetName(TCharHolder(wxString(L"Game")));
        GameObject().SetLink(TTGame::GameCurrentCharacter, hero, false);
        host.character = hero;
        host.scene = hall;
        fake.interfaces.clear();
        // Plain stands between the two of class Cls, so a row shows that the survivors keep their
        // order: putting in Fresh leaves {Plain,Fresh}, and command 90 without a link drops Plain
        // and leaves {Inv1,Inv2}.
        for (const char* n : {"Inv1", "Plain", "Inv2"})
            fake.interfaces.push_back(world[n], false);
        fake.shown = fake.interfaces;
        fake.characters.clear();
        fake.characters.push_back(hero, false);
        fake.characters.push_back(bob, false);
        // Watching starts after the writes above, so none of them is recorded. An object made
        // later needs its own Watch call.
        for (auto& [name, object] : world)
            Watch(name);
    }

    // Part fields from words: L= link, A= alt link, I= int, J= alt int,
    // K= alt int 2, P= path, S= string.
    TBrnObjRef Part(TBrnObjRef& action, int command, const std::string& fields) {
        TBrnObjRef p = AddPart(action, command);
        std::istringstream in(fields);
        std::string w;
        while (in >> w) {
            const std::string v = w.substr(2);
            switch (w[0]) {
            case 'L': p.SetLink(TTActionPart::ActionPartLink, world.at(v), false); break;
            case 'A': p.SetLink(TTActionPart::ActionPartAltLink, world.at(v), false); break;
            case 'I': p.SetValue(TTActionPart::ActionPartInt, std::stoi(v), eSendNever); break;
            case 'J': p.SetValue(TTActionPart::ActionPartAltInt, std::stoi(v), eSendNever); break;
            case 'K': p.SetValue(TTActionPart::ActionPartAltInt2, std::stoi(v), eSendNever); break;
            case 'P': p.SetValue(TTActionPart::ActionPartPath, wxFileName(wxString(v.c_str())), eSendNever); break;
            case 'S': p.SetValue(TTActionPart::ActionPartString, wxString(v.c_str()), eSendNever); break;
            default: ADD_FAILURE() << w;
            }
        }
        return p;
    }

    // "Object.field=value": value "(x,y)" a point, "[x,y,w,h]" a rect,
    // "@Name" a link ("@" empty), "{A,B}" a link list, "'file" a path,
    // "~1.5" a float, else an int.
    static void SplitSpec(const std::string& spec, std::string& object, int& field, std::string& value) {
        // The first dot and the first equals sign count, so a value may contain a dot itself:
        // Yard.132='m.ogg splits into Yard, 132 and 'm.ogg.
        const size_t dot = spec.find('.'), eq = spec.find('=');
        object = spec.substr(0, dot);
        field = std::stoi(spec.substr(dot + 1, eq - dot - 1));
        value = spec.substr(eq + 1);
    }
    // The field read in the form the expected value has.
    std::string Read(const std::string& spec) {
        std::string object, value;
        int field = 0;
        SplitSpec(spec, object, field, value);
        const TBrnObjRef o = world.at(object);
        std::string got;
        // The expected value picks the getter, so the spec must use the notation that fits the
        // field's type. An empty value falls to the integer branch.
        switch (value.empty() ? ' ' : value[0]) {
        case '(': got = pointText(o.GetPoint(field)); break;
        case '[': {
            const wxRect r = o.GetRect(field);
            got = "[" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                  std::to_string(r.height) + "]";
            break;
        }
        case '@': got = "@" + nameOf(o.GetLink(field)); break;
        case '{': {
            TBList list;
            o.GetList(field, list);
            got = "{";
            for (size_t i = 0; i < list.size(); ++i)
                got += (i ? "," : "") + nameOf(TBrnObjRef(list[static_cast<int>(i)]));
            got += "}";
            break;
        }
        case '\'': got = "'" + std::string(o.GetPath(field).GetFullName().mb_str()); break;
        case '~': {
            std::ostringstream f;
            f << "~" << o.GetFloat(field);
            got = f.str();
            break;
        }
        default:
            got = std::to_string(o.GetTypeField(field) == TYPE_BOOL ? int(o.GetBool(field)) : o.GetInt(field));
            break;
        }
        return object + "." + std::to_string(field) + "=" + got;
    }
    // Sets a field silently from the same notation.
    void Write(const std::string& spec) {
        std::string object, value;
        int field = 0;
        SplitSpec(spec, object, field, value);
        TBrnObjRef o = world.at(object);
        switch (value.empty() ? ' ' : value[0]) {
        case '(': {
            const size_t comma = value.find(',');
            o.SetValue(field, wxPoint(std::stoi(value.substr(1)), std::stoi(value.substr(comma + 1))), eSendNever);
            break;
        }
        case '[': {
            int r[4] = {0, 0, 0, 0};
            std::istringstream in(value.substr(1));
            char sep;
            in >> r[0] >> sep >> r[1] >> sep >> r[2] >> sep >> r[3];
            o.SetValue(field, wxRect(r[0], r[1], r[2], r[3]), eSendNever);
            break;
        }
        case '@':
            if (value.size() == 1)
                o.ClearLink(field, false);
            else
                o.SetLink(field, world.at(value.substr(1)), false);
            break;
        case '{': {
            TBList list;
            // Cuts the brackets, so {Key,Door} leaves Key,Door. For {} nothing is left, the loop
            // body does not run and an empty list is written.
            std::string names = value.substr(1, value.size() - 2), name;
            std::istringstream in(names);
            while (std::getline(in, name, ','))
                list.push_back(world.at(name), false);
            o.SetValue(field, list, false);
            break;
        }
        case '\'': o.SetValue(field, wxFileName(wxString(value.substr(1).c_str())), eSendNever); break;
        default:
            if (o.GetTypeField(field) == TYPE_BOOL)
                o.SetValue(field, std::stoi(value) != 0, eSendNever);
            else
                o.SetValue(field, std::stoi(value), eSendNever);
            break;
        }
    }
    // The game's entries come first and the sound manager's after them, so the order between the
    // two lists is lost and an expected string must follow this grouping.
    std::string Calls() {
        std::vector<std::string> all = host.calls;
        all.insert(all.end(), sound.calls.begin(), sound.calls.end());
        std::string out;
        for (const std::string& c : all)
            out += (out.empty() ? "" : "; ") + c;
        return out;
    }
    void Watch(const std::string& name) {
        watchers.push_back(std::make_unique<Watcher>(name, &seen));
        world.at(name).RegisterEventHandler(watchers.back().get(), false);
    }
    std::string Notified() {
        std::string out;
        for (const std::string& n : seen)
            out += (out.empty() ? "" : " ") + n;
        return out;
    }
    // Clears the three records but leaves flags, fields and watchers alone, so it can mark the end
    // of the preparations.
    void Forget() {
        host.calls.clear();
        sound.calls.clear();
        seen.clear();
    }

    std::map<std::string, TBrnObjRef> world;
    RecordingCommands fake;
    CommandSound sound;
    std::vector<std::string> seen;
    // Declared after seen and so destroyed before it, as the watchers point to it.
    std::vector<std::unique_ptr<Watcher>> watchers;
};

}  // namespace cmdtest
