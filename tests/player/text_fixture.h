// A small game for the text tests: a language, bitmap and TrueType fonts,
// texts, and a fake game control with fake characters and sound.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/soundInterface.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "files/composedfileManager.h"
#include "files/signalslot.h"
#include "fonts/cfont.h"
#include "player/texts/gameText.h"
#include "player/texts/textServices.h"
#include "script/playercommands.h"

namespace texttest {

// TextTest builds a game in memory and points the global g_textGameControl at a FakeControl, which
// hands out the game, fonts, scene and speakers. Start and Speaker create what a test needs and
// keep ownership in the fixture, while the tests and the control hold plain pointers. The fakes
// answer from public fields that a test can change between calls, and they record what they were
// asked or told. UseFonts has to run before a text is measured or drawn with the test font.
constexpr int kCharacterFont = 275;

struct FakeSpeaker : TTextSpeaker {
    TBrnObjRef object;
    // The position below is the middle of the sprite's lower edge: 100 + 40 / 2 = 120 and 200 + 80
    // = 280. The two are separate fields, so moving one does not move the other.
    wxRect sprite{100, 200, 40, 80};
    wxPoint position{120, 280};
    bool walking = false, spine = false;
    float alpha = 1.0f;
    // Null until a test points it at a list; Speaker() does not do so, and note then drops what it
    // is told.
    std::vector<std::string>* calls = nullptr;
    TLipSyncCues cues;
    int soundId = -2;

    TBrnObjRef GetObject() const override { return object; }
    wxRect GetCurrentSpriteRect() const override { return sprite; }
    wxPoint GetPosition() const override { return position; }
    bool IsWalking() const override { return walking; }
    bool IsSpineAnimation() const override { return spine; }
    void StartTalkAnim(const TLipSyncCues* c, int id) override {
        // The cues are copied so that a test can read them after the caller's are gone; null
        // clears those of an earlier call.
        cues = c ? *c : TLipSyncCues();
        soundId = id;
        note("talk");
    }
    void StopTalkAnim() override { note("stopTalk"); }
    void StopWalking(bool) override {
        // The flag really changes, so a later IsWalking answers false.
        walking = false;
        note("stopWalking");
    }
    float GetAlpha() const override { return alpha; }
    void note(const char* what) {
        if (calls)
            calls->push_back(what);
    }
};

// Answers the sound questions of texts and records what it was asked.
struct FakeSound : TSignalSlot {
    bool off = false, initialised = true, playing = true;
    std::vector<int> codes;
    wxFileName played;
    int balance = 0;
    void Signal(const TSignalData& in, TSignalData& out) override {
        codes.push_back(in.code);
        // The code is echoed in the answer, and a code without a case below leaves the values as
        // the caller set them.
        out.code = in.code;
        switch (in.code) {
        case kSoundSignalIsDisabled: out.values[0] = off; break;
        case kSoundSignalInitialized: out.values[0] = initialised; break;
        case kSoundSignalIsPlaying: out.values[0] = playing; break;
        case kSoundSignalPlay:
            played = in.file;
            balance = in.values[1];
            out.values[0] = 7;
            break;
        default: break;
        }
    }
};

struct FakeControl : TTextGameControl {
    TBrennac* game = nullptr;
    TFontManager* fonts = nullptr;
    // SetUp leaves this null, so there is no sound manager until a test sets one.
    TSignalSlot* sound = nullptr;
    TBrnObjRef scene;
    // Scroll offset, visible size and scene size: a 640 x 480 window at the top left of a 1280 x
    // 960 scene.
    TTextSceneScroll scroll{0, 0, 640, 480, 1280, 960};
    std::vector<FakeSpeaker*> speakers;
    std::vector<int> removedComponents;

    TBrennac* GetGame() const override { return game; }
    TFontManager* GetFontManager() const override { return fonts; }
    TSignalSlot* GetSoundManager() const override { return sound; }
    TBrnObjRef GetScene() const override { return scene; }
    TTextSceneScroll GetSceneScroll() const override { return scroll; }
    TTextSpeaker* GetCharacterPointer(const TBrnObjRef& character) const override {
        // Speakers are found by comparing objects, so a speaker given another object is found
        // under the new one. A character without a fake gives null.
        for (FakeSpeaker* s : speakers)
            if (s->object == character)
                return s;
        return nullptr;
    }
    void RemoveTextComponent(int entity, TGText* text) override {
        // Noting the entity alone would leave the text attached to it, so the owner is detached
        // here as well.
        removedComponents.push_back(entity);
        text->DetachOwner(entity);
    }
};

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file manager, the script names and the languages are global, so what an earlier test
        // left is reset before this one builds its own.
        TComposedFileManager::CleanUp();
        TextScriptNames() = TTextScriptNames();
        language = db.CreateObject(eLanguages, TBrnObjRef(), -1, true);
        // NewText stores its line under this language's id, so the current language has to be the
        // same object for the line to be found.
        TTText::SetLanguage(language);
        TTText::SetSpeechLanguage(TBrnObjRef());
        font = Bitmap();
        control.game = &db;
        control.fonts = &fonts;
        control.scene = db.CreateObject(eScenes, TBrnObjRef(), -1, true);
        g_textGameControl = &control;
        Game().SetValue(TTGame::GameTextSpeed, 100);
        Game().SetValue(TTGame::GameTextOutput, 0);
        Game().SetValue(TTGame::SpeakerSoundPanFactor, 100);
        fontsReady = false;
    }
    void TearDown() override {
        // The texts go while the control is still set and the speakers still live. The language is
        // cleared because the static setting would otherwise keep a reference into db, which goes
        // with the fixture.
        texts.clear();
        g_textGameControl = nullptr;
        TextScriptNames() = TTextScriptNames();
        TTText::SetLanguage(TBrnObjRef());
    }
    TBrnObjRef Game() { return TBrnObjRef(db.GetGamePointer()); }

    // Letters of 10 x 12 pixels for every character the tests use.
    TBrnObjRef Bitmap() {
        TBrnObjRef f = db.CreateObject(eFonts, TBrnObjRef(), -1, true);
        const wxString alphabet = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>#/.,!?";
        // Letter i sits at x = 10 * i, so c, at index 2, has the rectangle (20, 0, 10, 12). With
        // no letter spacing and a space of 10, a line is 10 pixels wide per character: abc is 30.
        std::vector<wxRect> r;
        for (size_t i = 0; i < alphabet.size(); ++i)
            r.push_back(wxRect(int(i) * 10, 0, 10, 12));
        TBrennacObject* o = f.GetObjectPointer();
        o->SetValue(FontField::Letters, r);
        o->SetValue(FontField::Alphabet, alphabet);
        o->SetValue(FontField::SpaceWidth, 10);
        o->SetValue(FontField::LetterSpacing, 0);
        o->SetValue(FontField::TrueType, false);
        o->SetValue(FontField::VerticalLetterSpacing, 0);
        return f;
    }
    // The font manager over every Font object, the test font current.
    void UseFonts() {
        // The list is read once, so a font created after the first call is not in it; later calls
        // just make the test font current again.
        if (!fontsReady) {
            TBList list;
            db.GetList(eFonts, list, true);
            fonts.Initialize(list);
            fontsReady = true;
        }
        fonts.SetCurrentFont(font, false);
    }
    TBrnObjRef NewText(const wxString& line, const wxString& speech = wxString()) {
        TTText text(db.CreateObject(eTexts, TBrnObjRef(), -1, true));
        TTextLanguage& v = text.GetTextLanguageOrCreate(language.GetId().nr);
        v.text = TCharHolder(line);
        v.speech = TCharHolder(speech);
        return text;
    }
    TBrnObjRef NewActive() { return db.CreateObject(eActiveTexts, TBrnObjRef(), -1, true); }
    // A started text without speaker.
    THText* Start(const wxString& line, bool timedLastPart = true, const wxString& speech = wxString(),
                  TTextSpeaker* speaker = nullptr, TextAlignmentEnum align = eAlignLeft, bool background = false) {
        // Each text has its own allocation, so the returned pointer stays good when the vector
        // grows, until texts is cleared.
        texts.push_back(std::make_unique<THText>(NewActive(), NewText(line, speech), speaker, TBrnObjRef(), align, font,
                                                 wxPoint(5, 6), background, timedLastPart, false));
        return texts.back().get();
    }
    FakeSpeaker* Speaker() {
        auto s = std::make_unique<FakeSpeaker>();
        s->object = db.CreateObject(eCharacters, TBrnObjRef(), -1, true);
        s->object.SetLink(kCharacterFont, font, false);
        // The character stands in the control's current scene; with another scene its text would
        // not be drawn.
        s->object.SetLink(TTCharacter::CharacterScene, control.scene, false);
        // The plain pointer is taken before the move below empties s.
        control.speakers.push_back(s.get());
        speakers.push_back(std::move(s));
        return speakers.back().get();
    }
    static std::string Part(const TGText& t) { return t.GetStr(TSText::TextCurrentText).mb_str(); }
    static int Wait(const TGText& t) { return t.GetInt(TSText::TextTimeToWait); }

    // Members are destroyed from last to first: the texts before the speakers they point to, and
    // db after everything that refers to it. Keep this order.
    TBrennacGame db;
    TBrnObjRef language, font;
    TFontManager fonts;
    bool fontsReady = false;
    FakeControl control;
    std::vector<std::string> calls;  // what speakers were told
    std::vector<std::unique_ptr<FakeSpeaker>> speakers;
    std::vector<std::unique_ptr<THText>> texts;
};

}  // namespace texttest
