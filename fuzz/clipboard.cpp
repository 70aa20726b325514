// links: brn_files
// Random bytes as the clipboard's text, read and pasted into a game: under a
// scene, and into an animation at a sprite position taken from the input.
#include <cstdint>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/migration/migrationutil.h"
#include "data/schema/brennacgame.h"
#include "data/schema/clipboard.h"
#include "files/brennacLoad.h"
#include "files/clipboardText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 1)
        return 0;
    TBrennacGame game;
    TBrennacGame* target = &game;
    TBrnObjRef scene = target->CreateObject(eScenes, target->GetGame(), brnField("GameSceneLinks"), false);
    TBrnObjRef object = target->CreateObject(eObjects, scene, brnField("SceneObjects"), false);
    TBrnObjRef animation = target->CreateObject(eAnimations, object, brnField("ObjectAnimations"), false);
    animation.SetValue(brnField("AnimationSprites"), std::vector<TSprite>(2), eSendNever);
    TBrennacClipboard clipboard;
    if (!brnLoadClipboardText(clipboard, wxString(reinterpret_cast<const char*>(data + 1), size - 1)))
        return 0;
    TBList pasted;
    clipboard.PasteFromClipboard(*target, scene, brnField("SceneObjects"), pasted);
    clipboard.PasteFromClipboardIndizes(*target, animation, pasted, static_cast<int>(data[0] % 5) - 1);
    brnSaveProjectToString(*target);
    return 0;
}
