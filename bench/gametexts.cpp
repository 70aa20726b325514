// One frame of game control's texts (UpdateTexts and DisplayTexts) with
// 1,000 background texts, 500 of them finishing in the frame, against a
// plain loop that calls CalculateCurrentText and Draw on the same kind of
// texts and drops the finished ones in one stable pass. Both are checked to
// keep the same texts showing the same parts before timing. Printed: the
// ratio of the two (goal: at most 1.2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "fastest.h"
#include "fonts/cfont.h"
#include "graphics/mathtypes.h"
#include "player/control/gameControl.h"
#include "player/texts/gameText.h"

namespace {

// Times one frame of texts in two ways on the same data: Setup builds a language, a font and two
// texts in a TGameControl's database, then starts them either as the control's background texts or
// as bare THText objects. Half of kTexts stay and half finish in the frame; the finishing half is
// added again, untimed, before each timed frame, so that a frame starts with kTexts entries. main
// times nothing until sameResult has found both ways equal after one frame.
constexpr int kTexts = 1000;
// Has to be long enough for "Hi" to finish in a single frame: sameResult expects only the kTexts /
// 2 long texts to be left after one.
constexpr int kFrameMs = 400;
constexpr int kActiveTexts = 24;

// A game with a language and a bitmap font; texts that finish within a
// frame ("Hi") and texts that wait for a click ("a<p>b").
struct Setup {
    // The language comes first because text() files each line under its id, and the font is filled
    // in before the font manager is given the list.
    explicit Setup(TGameControl& c) : control(c) {
        TBrennac& db = *control.GetGame();
        language = db.CreateObject(eLanguages, TBrnObjRef(), -1, true);
        TTText::SetLanguage(language);
        font = db.CreateObject(eFonts, TBrnObjRef(), -1, true);
        const wxString alphabet = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ<> ";
        // One 10 x 12 cell per alphabet character, side by side in the same order: 'c' at index 2
        // gets x = 20, the space at index 54 gets x = 540.
        std::vector<wxRect> r;
        for (size_t i = 0; i < alphabet.size(); ++i)
            r.push_back(wxRect(int(i) * 10, 0, 10, 12));
        TBrennacObject* o = font.GetObjectPointer();
        o->SetValue(FontField::Letters, r);
        o->SetValue(FontField::Alphabet, alphabet);
        o->SetValue(FontField::SpaceWidth, 10);
        o->SetValue(FontField::TrueType, false);
        TBList list;
        db.GetList(eFonts, list, true);
        control.GetFontManager()->Initialize(list);
        TBrnObjRef game = control.GetGameObject();
        game.SetValue(TTGame::GameTextSpeed, 100, eSendNever);
        game.SetValue(TTGame::GameTextOutput, 2, eSendNever);
        shortText = text(L"Hi");
        longText = text(L"a<p>b");
    }
    TBrnObjRef text(const wxString& line) {
        TTText t(control.GetGame()->CreateObject(eTexts, TBrnObjRef(), -1, true));
        t.GetTextLanguageOrCreate(language.GetId().nr).text = TCharHolder(line);
        return t;
    }
    // Each call creates an active object of its own, so many entries can show the same text. The
    // caller owns the result: plainFrame deletes the finished ones, and whoever started the texts
    // deletes the rest. Alignment, font and position match what startControl passes.
    THText* plainText(const TBrnObjRef& t) {
        TBrnObjRef active = control.GetGame()->CreateActiveObject(kActiveTexts, t);
        return new THText(active, t, nullptr, control.GetGame()->GetEmptyObject(), eAlignLeft, font, wxPoint(-1, -1),
                          true, true, false);
    }
    void startControl(const TBrnObjRef& t, int n) {
        for (int i = 0; i < n; ++i)
            control.StartBackgroundText(t, nullptr, eAlignLeft, font, wxPoint(-1, -1));
    }
    void startPlain(std::vector<THText*>& texts, const TBrnObjRef& t, int n) {
        for (int i = 0; i < n; ++i)
            texts.push_back(plainText(t));
    }
    TGameControl& control;
    TBrnObjRef language, font, shortText, longText;
};

// The plain loop a user would write.
void plainFrame(std::vector<THText*>& texts, const TMatrix3& matrix) {
    for (THText* t : texts)
        if (t->GetBool(TSText::TextActive))
            t->CalculateCurrentText(kFrameMs);
    // The active flag is read again because the update above may have ended a text. Survivors
    // slide down in order: from A, x, B with x finished, A stays at 0, x is deleted, B moves to 1
    // and w ends at 2. As w never passes r, no unread entry is overwritten.
    size_t w = 0;
    for (size_t r = 0; r < texts.size(); ++r) {
        THText* t = texts[r];
        if (t->GetBool(TSText::TextActive)) {
            texts[w++] = t;
        } else {
            t->ClearText();
            delete t;
        }
    }
    // Cuts off the stale pointers at the end, which may belong to deleted texts, before the draw
    // loop walks the vector.
    texts.resize(w);
    for (THText* t : texts)
        t->Draw(matrix, 1.0f, false, wxPoint(-1, -1), -1);
}

void controlFrame(TGameControl& control) {
    control.UpdateTexts(kFrameMs);
    control.DisplayTexts();
}

// Keeps the order of the texts, so comparing two results checks which position shows what, not
// just the set of strings.
std::vector<std::string> parts(const std::vector<THText*>& texts) {
    std::vector<std::string> out;
    for (const THText* t : texts)
        out.push_back(std::string(t->GetStr(TSText::TextCurrentText).mb_str()));
    return out;
}

bool sameResult() {
    TGameControl control;
    Setup s(control);
    // Long before short, as on the plain side below, because the comparison goes by position.
    s.startControl(s.longText, kTexts / 2);
    s.startControl(s.shortText, kTexts / 2);
    controlFrame(control);
    std::vector<THText*> plain;
    s.startPlain(plain, s.longText, kTexts / 2);
    s.startPlain(plain, s.shortText, kTexts / 2);
    TMatrix3 identity;
    identity.Identity();
    plainFrame(plain, identity);
    const bool same = plain.size() == kTexts / 2 && parts(plain) == parts(control.GetBackgroundTexts());
    // The active objects of these texts came from the control's database, so the texts go while
    // the control still exists.
    for (THText* t : plain)
        delete t;
    control.ClearTexts();
    return same;
}

void BM_GameTexts(benchmark::State& state) {
    TGameControl control;
    Setup s(control);
    s.startControl(s.longText, kTexts / 2);
    // The long texts carry over from frame to frame. The pause keeps the creation of the short
    // ones out of the time, while dropping them again is part of the timed frame.
    for (auto _ : state) {
        state.PauseTiming();
        s.startControl(s.shortText, kTexts / 2);
        state.ResumeTiming();
        controlFrame(control);
    }
    control.ClearTexts();
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_PlainLoop(benchmark::State& state) {
    TGameControl control;
    Setup s(control);
    std::vector<THText*> texts;
    s.startPlain(texts, s.longText, kTexts / 2);
    TMatrix3 identity;
    identity.Identity();
    for (auto _ : state) {
        state.PauseTiming();
        s.startPlain(texts, s.shortText, kTexts / 2);
        state.ResumeTiming();
        plainFrame(texts, identity);
    }
    // Only the long texts are left here; plainFrame has already deleted the short ones inside the
    // timed part.
    for (THText* t : texts)
        delete t;
    state.SetItemsProcessed(state.iterations() * kTexts);
}

// Fixed iterations give both sides the same number of frames. The statistic must keep the name
// "min", the only aggregate FastestReporter stores.
BENCHMARK(BM_GameTexts)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_PlainLoop)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);

}  // namespace

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    if (!sameResult()) {
        std::fprintf(stderr, "game control's texts and the plain loop disagree\n");
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    // The keys end in a slash because neither benchmark has arguments. A benchmark left out by a
    // filter reads as 0 here, which the check below catches before dividing.
    const double texts = reporter.times["BM_GameTexts/"], plain = reporter.times["BM_PlainLoop/"];
    std::printf("Baseline: a plain loop that calls CalculateCurrentText and Draw on the same texts and drops the "
                "finished ones in one stable pass.\n");
    if (texts > 0 && plain > 0)
        std::printf("game control texts, one frame of %d background texts (half finishing): %.0f us, plain loop: "
                    "%.0f us, ratio %.2fx (goal: at most 1.2x)\n",
                    kTexts, texts, plain, texts / plain);
    // The goal is only printed: a ratio above it still exits with 0, unlike a failed comparison.
    return 0;
}
