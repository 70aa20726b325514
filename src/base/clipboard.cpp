/*
 * Passes text between the program and SDL's clipboard.
 */
#include "base/clipboard.h"

#include <SDL.h>

#include "base/wxlog.h"

bool wxClipboard::GetData(wxTextDataObject& data) {
    char* text = SDL_GetClipboardText();
    data.SetText(text ? wxString(text) : wxString());
    // SDL hands over ownership of the text, which must be released with SDL_free.
    if (text)
        SDL_free(text);
    return true;
}

bool wxClipboard::Open() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    BRN_LOG(0, L"The clipboard cannot be opened: %s", wxString(SDL_GetError()));
    return false;
}

bool wxClipboard::AddData(wxTextDataObject* data) {
    if (!data)
        return true;
    const bool taken = SDL_SetClipboardText(data->GetText().mb_str().c_str()) == 0;
    // Deleted even when SDL refused the text, so callers must not use data afterwards.
    delete data;
    return taken;
}
