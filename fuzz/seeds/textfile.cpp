// Text files written by the text-file writer (CR LF line ends), and the other
// line ends the reader accepts.

#include <string>

#include "base/wxlog.h"
#include "base/wxtextfile.h"
#include "seeds.h"

// Writes four lines once, reads the bytes back and derives the other seeds from them, so that they
// differ only in line ends or one NUL. If writing or reading fails, nothing is added.
void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    wxLog::loglevel = -1;
    const std::string path = seeds.Scratch() + "/lines.txt";
    {
        wxTextFile file{wxString(path)};
        file.AddLine(wxString(L"first line"));
        file.AddLine(wxString(L""));
        file.AddLine(wxString(L"\u00e4\u00f6\u00fc \u20ac \U0001F600"));
        file.AddLine(wxString(L"key=value"));
        if (!file.Create() || !file.Write())
            return;
        file.Close();
    }
    const std::string written = TFuzzSeeds::ReadFile(path);
    if (written.empty())
        return;
    seeds.Add("crlf", written);
    std::string lf, cr;
    for (size_t i = 0; i < written.size(); ++i) {
        // With CR dropped, each CR LF becomes a single LF or a single CR.
        if (written[i] == '\r')
            continue;
        lf += written[i];
        cr += written[i] == '\n' ? '\r' : written[i];
    }
    seeds.Add("lf", lf);
    seeds.Add("lone-cr", cr);
    // Offset 5 puts the NUL right after "first".
    seeds.Add("nul-inside", written.substr(0, 5) + std::string(1, '\0') + written.substr(5));
}
