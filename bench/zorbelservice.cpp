// Completion latency of the typed-script editor on a 5,000-line text: from
// the "." text event after a class-typed local to the member list shown
// (insertion, formatting, the service's Parse, OnChar), against re-lexing
// the same text in the same run; and against the whole front end over the
// text with the dot, which is what every edit cost before an edit inside a
// body was parsed alone (its colours, marks and messages checked equal).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "gui/widgetfixture.h"
#include "ratioreporter.h"
#include "zorbel/ZorbelSyntax.h"
#include "langservice/zorbel/ZorbelLangInterface.h"
#include "zorbel/zbStandIn.h"
#include "zorbelsource.h"

namespace {

const std::string& Text() {
    static const std::string text =
        zbbench::MakeSource(5000) + "class Probe { void F() { Item0 o = new Item0(1); o } }\n";
    return text;
}

size_t Caret() { return Text().rfind("o }") + 1; }

struct Host {
    WidgetRoot w{""};
    ScriptEditor* ed;
    ZorbelLangInterface* svc;
    Host() {
        ZbRegisterStandInRuntime();
        if (!scriptFont.IsLoaded()) {
            scriptFontName = GetSystemFontFile("DejaVu Sans Mono");
            scriptFont.CreateFont(wxString(scriptFontName), 16, 0xFFFFFF, false, 0, 0, false, wxPoint(0, 0), 0);
        }
        ed = w.Add(new ScriptEditor, rect(0, 0, 700, 500));
        ed->autowrap = false;
        svc = CreateZorbelIntf(ed, false, 0, false);
        ed->langInterface = svc;
    }
    void Reset() {
        ed->SetText(Text());
        const int c = int(Caret());
        ed->selections.assign(1, TextBox::Selection(c, c, c));
    }
};

Host& TheHost() {
    static Host* h = new Host();
    return *h;
}

void BM_DotToMemberList(benchmark::State& state) {
    Host& h = TheHost();
    size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.Reset();
        state.ResumeTiming();
        Event dot(evText);
        dot.keyCode = '.';
        h.ed->ProcessEvent(&dot);
        shown += h.svc->listShown ? 1 : 0;
    }
    if (shown != size_t(state.iterations()))
        state.SkipWithError("the member list did not show");
}
BENCHMARK(BM_DotToMemberList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Relex(benchmark::State& state) {
    std::string text = Text();
    text.insert(Caret(), ".");
    size_t tokens = 0;
    for (auto _ : state) {
        TZorbelSyntax syntax;
        syntax.Lex(text);
        tokens += syntax.Tokens().size();
    }
    benchmark::DoNotOptimize(tokens);
}
BENCHMARK(BM_Relex)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same edit parsed in full by a second editor: the service forgets the
// text it had (as when new text is set) and parses the text with the dot.
struct FullHost : Host {
    void Parse() {
        svc->Cleanup();
        ed->FormatText();
    }
};

FullHost& TheFullHost() {
    static FullHost* h = [] {
        auto* f = new FullHost();
        std::string text = Text();
        text.insert(Caret(), ".");
        f->ed->SetText(text);
        return f;
    }();
    return *h;
}

void BM_FullParse(benchmark::State& state) {
    FullHost& f = TheFullHost();
    for (auto _ : state)
        f.Parse();
    // What the partial parse of the completion run leaves must be what the
    // full parse leaves.
    Host& h = TheHost();
    h.Reset();
    Event dot(evText);
    dot.keyCode = '.';
    h.ed->ProcessEvent(&dot);
    bool same = h.ed->GetText() == f.ed->GetText() && h.svc->diagnostics == f.svc->diagnostics &&
                h.svc->tokenOffsets == f.svc->tokenOffsets && h.ed->regions.size() == f.ed->regions.size() &&
                h.ed->backdrops.size() == f.ed->backdrops.size();
    for (size_t i = 0; same && i < h.ed->regions.size(); ++i)
        same = h.ed->regions[i].start == f.ed->regions[i].start && h.ed->regions[i].end == f.ed->regions[i].end &&
               h.ed->regions[i].colour == f.ed->regions[i].colour;
    for (size_t i = 0; same && i < h.ed->backdrops.size(); ++i)
        same = h.ed->backdrops[i].start == f.ed->backdrops[i].start &&
               h.ed->backdrops[i].end == f.ed->backdrops[i].end &&
               h.ed->backdrops[i].message == f.ed->backdrops[i].message;
    if (!same)
        state.SkipWithError("the partial parse differs from the full parse");
    if (h.svc->partialParses == 0)
        state.SkipWithError("the edit was parsed in full");
}
BENCHMARK(BM_FullParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%zu bytes of typed script; \".\" to member list: %.1f ms, re-lexing: %.1f ms\n", Text().size(),
                reporter.times["BM_DotToMemberList/min_time:2.000"], reporter.times["BM_Relex/min_time:2.000"]);
    std::printf("CPU time ratio completion / re-lex: %.2f (goal: one 60 Hz frame, at most 0.80)\n",
                reporter.CpuRatio("BM_DotToMemberList/min_time:2.000", "BM_Relex/min_time:2.000"));
    std::printf("baseline: the lexer alone turns the same text, with the dot, into its tokens\n");
    std::printf("CPU time ratio completion / full front end: %.2f (%.1f ms for the whole text)\n",
                reporter.CpuRatio("BM_DotToMemberList/min_time:2.000", "BM_FullParse/min_time:2.000"),
                reporter.times["BM_FullParse/min_time:2.000"]);
    std::printf("second baseline: the service parses the text with the dot in full, as every edit did before; "
                "its colours, marks, positions and messages checked equal\n");
    return 0;
}
