// links: brn_gui
// Script colour schemes: any text is read in bounded time and memory, deep
// nesting is refused before parsing, and whatever parses sets named colours
// without reading past a node.
#include <cstdint>
#include <string>

#include "base/wxlog.h"
#include "gui/scripteditor.h"
#include "gui/skinmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::SetLogLevel(-1);
    static SkinManager* skin = new SkinManager;  // becomes the instance
    skin->textColours.clear();
    applyScriptColors(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
