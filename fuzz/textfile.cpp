// links: brn_base
// Random bytes as a text file read line by line (LF, CR LF, lone CR, NUL).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/wxlog.h"
#include "base/wxtextfile.h"
#include "fuzzscratch.h"

namespace {

std::string scratchPath() {
    static const std::string path = brnFuzzScratchPath("textfile", ".txt");
    return path;
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    const std::string path = scratchPath();
    if (!brnFuzzWriteFile(path, data, size))
        return 0;

    wxTextFile file;
    const bool opened = file.Open(wxString(path));
    unlink(path.c_str());
    // The text ends at its first NUL byte; an empty text still opens.
    check(opened == (size > 0));
    if (!opened)
        return 0;
    const size_t textLen = strnlen(reinterpret_cast<const char*>(data), size);
    const int count = file.GetLineCount();
    size_t newlines = 0;
    for (size_t i = 0; i < textLen; ++i)
        newlines += data[i] == '\n';
    // One line per LF, plus the unterminated rest.
    const size_t expected = newlines + (textLen > 0 && data[textLen - 1] != '\n' ? 1 : 0);
    check(static_cast<size_t>(count) == expected);
    for (int i = 0; i < count; ++i) {
        const wxString& line = file.GetLine(i);
        check(line.find(L'\n') == wxString::npos);
        check(line.find(L'\0') == wxString::npos);
    }
    check(file.GetLine(-1).empty() && file.GetLine(count).empty());
    int walked = 0;
    if (count > 0) {
        check(file.GetFirstLine() == file.GetLine(0));
        walked = 1;
        while (!file.Eof()) {
            wxString line = file.GetNextLine();
            if (file.Eof())
                break;
            check(line == file.GetLine(walked));
            ++walked;
        }
    }
    check(walked == count);
    file.Close();
    return 0;
}
