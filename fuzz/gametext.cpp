// links: brn_texts
// Texts from game data: the markup of displayed texts, the pause marks that
// cut a text into parts, and lip-sync cue texts and container entries. Tag
// ranges stay inside the text, line starts never go back, every part is
// reached in a bounded number of advances.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "fonts/fxtags.h"
#include "player/texts/gameText.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

struct Game {
    Game() {
        wxLog::SetLogLevel(-1);
        language = db.CreateObject(eLanguages, TBrnObjRef(), -1, true);
        TTText::SetLanguage(language);
    }
    TBrennacGame db;
    TBrnObjRef language;
};

void markup(const wxString& input) {
    std::vector<FXTag*> tags;
    std::vector<int> starts;
    std::vector<wxString> lines;
    wxString text = input;
    TGText::ParseTags(tags, starts, text, lines, -1);
    check(!starts.empty() && starts[0] == 0);
    for (size_t i = 1; i < starts.size(); ++i)
        check(starts[i] >= starts[i - 1] && size_t(starts[i]) <= text.size());
    int previous = 0;
    for (FXTag* t : tags) {
        check(t->start >= previous && t->start <= t->end && size_t(t->end) <= text.size());
        check(t->glyphStart <= t->glyphEnd && t->glyphEnd <= t->end);
        previous = t->start;
        delete t;
    }
}

void parts(Game& game, const wxString& input) {
    TTText text(game.db.CreateObject(eTexts, TBrnObjRef(), -1, true));
    text.GetTextLanguageOrCreate(game.language.GetId().nr).text = TCharHolder(input);
    {
        TGText t(game.db.CreateObject(eActiveTexts, TBrnObjRef(), -1, true), text, nullptr, TBrnObjRef(), eAlignLeft,
                 TBrnObjRef(), wxPoint(), false, true, false);
        // Every advance takes a pause mark away or ends the text.
        for (size_t i = 0; i <= input.size() + 1 && t.GetBool(TSText::TextActive); ++i)
            t.SkipCurrentText();
        check(!t.GetBool(TSText::TextActive));
    }
    text.Remove();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game game;
    if (size == 0 || size > 4096)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    switch (data[0] % 3) {
    case 0: markup(wxString(std::string(bytes, n))); break;
    case 1: parts(game, wxString(std::string(bytes, n))); break;
    default: {
        size_t start = 0, length = 0;
        if (FindLipSyncText(data + 1, n, start, length))
            check(start + length == n);
        TLipSyncCues cues;
        ParseLipSyncCues(bytes, n, cues);
        break;
    }
    }
    return 0;
}
