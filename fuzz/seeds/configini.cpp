// config.ini files as users and the player leave them: the keys the player
// reads with typical values, rewritten by the player's own volume writer
// (which keeps every other line), plus a file with unknown keys and comments.

#include <cstdio>
#include <string>

// The reader and writer live with the player program; the fuzz target takes
// them in the same way.
#include "player/main/configfile.cpp"
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string path = seeds.Scratch() + "/config.ini";
    const struct {
        const char* name;
        const char* lines;
    } files[] = {
        {"full", "File=game.brn\r\nFullscreen=No\r\nResizable=yes\r\nIntro=No\r\nResolution=800x600\r\n"
                 "LogLevel=Warning\r\nLanguage=de\r\nBrightness=80\r\nTextureCompression=yes\r\n"
                 "GraphicsDevice=OpenGL\r\nLockCursor=true\r\nPassword=secret\r\n"},
        {"desktop", "Resolution=desktop\nFullscreen=yes\nLanguage=en\n"},
        {"odd", "# a comment\n[Section]\nUnknownKey=1\nMusicVolume = 120\nResolution=0x600\nnovalue\n"},
    };
    for (const auto& f : files) {
        {
            FILE* out = std::fopen(path.c_str(), "wb");
            if (!out)
                continue;
            std::fputs(f.lines, out);
            std::fclose(out);
        }
        if (WriteVolumeFile(wxString(path.c_str()), 40, 50, 60, 70, 80))
            seeds.Add(f.name, TFuzzSeeds::ReadFile(path));
    }
}
