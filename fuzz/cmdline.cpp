// links: brn_base
// Random bytes as a command line: NUL bytes separate the arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/wxcmdline.h"

namespace {

// Aborting makes libFuzzer keep the input as a crash, and unlike assert it still works when NDEBUG
// is defined.
void check(bool ok) {
    if (!ok)
        std::abort();
}

// A table shaped like the player's: switches, options with values, a parameter.
const wxCmdLineEntryDesc kTable[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show help", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "w", "window", "windowed", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "g", "game", "game file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "n", "number", "a number", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "", "", "nameless", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_USAGE_TEXT, nullptr, nullptr, "text", 0, 0},
    {wxCMD_LINE_OPTION, nullptr, nullptr, nullptr, 0, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, 0, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fixed first entry takes the place of the program name. The bytes "-w", NUL, "a" give
    // player, -w, a; an empty input gives player and one empty argument, because the last piece is
    // pushed even when nothing is in it.
    std::vector<std::string> args{"player"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    // These pointers lead into the strings of args, so args must not grow or change while a parser
    // may still read them.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // Ends the array as main's argv ends; the count passed to the parser leaves it out.
    argv.push_back(nullptr);

    wxCmdLineParser parser(static_cast<int>(args.size()), argv.data());
    parser.SetDesc(kTable);
    check(parser.Parse() == 0);
    check(parser.GetParamCount() <= static_cast<int>(args.size()) - 1);
    if (parser.GetParamCount() == 0)
        check(parser.GetParam().empty());

    // Declared names, the empty name and the undeclared "x".
    std::vector<wxString> names{L"h", L"help", L"w", L"window", L"g", L"game", L"n", L"number", L"", L"x"};
    for (size_t i = 1; i < args.size() && i < 32; ++i) {
        const wxString arg(args[i]);
        // Dropping the first character turns "-window" into "window", but "--game" into "-game".
        if (arg.size() > 1)
            names.push_back(arg.substr(1));
    }
    for (const wxString& name : names) {
        wxString text;
        long number = 0;
        double real = 0;
        // Presence must not depend on the type asked for, even where the value is no number.
        const bool found = parser.Found(name);
        check(parser.Found(name, &text) == found);
        check(parser.Found(name, &number) == found);
        check(parser.Found(name, &real) == found);
    }
    // Copies keep everything but the free pairs.
    wxCmdLineParser copy(parser);
    check(copy.GetParamCount() == parser.GetParamCount() && copy.GetParam() == parser.GetParam());
    check(copy.Found(L"h") == parser.Found(L"h") && copy.Found(L"game") == parser.Found(L"game"));
    wxCmdLineParser assigned;
    assigned = parser;
    check(assigned.keyValues.empty());
    // The assigned parser got no arguments itself, so any parameters it counts come from the
    // assignment.
    check(assigned.Parse() == 0 && assigned.GetParamCount() == parser.GetParamCount());
    return 0;
}
