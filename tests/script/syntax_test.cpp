// Declaring command syntaxes and rendering them.
#include "base/wxfile.h"
#include "script/argsyntax.h"
#include "script_fixture.h"
#include "testutil/fsutil.h"

namespace {

// Declares arguments and flags on TArgSyntax objects and checks which declarations are accepted,
// what is logged, and how the result is rendered as Lua syntax text, as HTML in a file and as a
// log dump. No game or Lua state is needed, so these are plain tests without the fixture. Tests
// that look at the log lower the threshold to info themselves and set it back to the maximum at
// their end.
TEST(ArgSyntax, FlagDeclarations) {
    wxLog::SetLogLevel(wxLOG_Info);
    struct Case {
        const wchar_t* shortName;
        const wchar_t* longName;
        bool added;
        const char* logged;
    } cases[] = {
        {L"r", L"reset", true, ""},
        {L"r", L"restart", false, "The flag \"restart\" already exists."},
        {L"", L"reset", false, "You must specify both short and long name for the flag."},
        {L"x", L"", false, "You must specify both short and long name for the flag."},
        {L"rset", L"reset", false, "Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang sein."},
        {L"q", L"res", false, "Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang sein."},
        {L"\u00e4\u00f6\u00fc", L"\u00e4\u00e4\u00e4\u00e4", true, ""},  // lengths count characters, not bytes
    };
    TArgSyntax syntax;
    // The rows share one syntax object, so their order matters: "restart" is refused because the
    // first row has already taken "r".
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.longName).mb_str());
        CapturedLog log;
        EXPECT_EQ(syntax.AddFlag(wxString(c.shortName), wxString(c.longName), eArgBool, false), c.added);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // For an accepted flag the whole log has to be empty.
        if (c.added) {
            EXPECT_EQ(log.Text(), "");
        }
    }
    // Two of the seven rows were accepted, and the refused ones left no entry behind.
    EXPECT_EQ(syntax.FlagOrder().size(), 2u);
    wxString name(L"r");
    // The name is replaced in place. On the second call it is already "reset", which is no short
    // name, so the call returns false and leaves it alone.
    EXPECT_TRUE(syntax.GetLongFlagName(name));
    EXPECT_EQ(name, wxString(L"reset"));
    EXPECT_FALSE(syntax.GetLongFlagName(name));
    EXPECT_EQ(name, wxString(L"reset"));
    EXPECT_TRUE(syntax.GetShortFlagName(name));
    EXPECT_EQ(name, wxString(L"r"));
    wxLog::SetLogLevel(wxLOG_Max);
}

TEST(ArgSyntax, MandatoryArgumentsStayAPrefixAndDocsMatchArguments) {
    wxLog::SetLogLevel(wxLOG_Info);
    CapturedLog log;
    TArgSyntax syntax;
    syntax.AddArg(eArgInt, true);
    syntax.AddArg(eArgString, false);
    // Mandatory arguments have to come first. This one follows an optional argument, so it is
    // added as optional: three types in total, one of them mandatory.
    syntax.AddArg(eArgBool, true);
    EXPECT_EQ(syntax.ArgTypes().GetCount(), 3);
    EXPECT_EQ(syntax.MandatoryCount(), 1);
    const std::string message = "Can't add mandatory argument after optional argument (argument added as optional).";
    const std::string text = log.Text();
    EXPECT_NE(text.find(message), std::string::npos) << text;
    // The first and the last match are at the same place, so the message was logged exactly once.
    EXPECT_EQ(text.find(message), text.rfind(message));

    TArgSyntax one;
    one.AddArg(eArgInt, false);
    one.AddArgDoc(L"a", L"first");
    // A doc goes to the next argument without one. The single argument already has "a", so "b" is
    // refused and the count stays at 1.
    one.AddArgDoc(L"b", L"second");
    EXPECT_EQ(one.ArgDocs().GetCount(), 1);
    EXPECT_TRUE(log.Contains("Can't add doc, no undocumented arguments present"));
    // The documented name stands for the argument, and the brackets mark it as optional.
    EXPECT_EQ(one.LuaSyntaxText(wxString(L"name")), wxString(L"<pre class=\"command-syntax\">name( [a])</pre>\n"));
    // The refused doc left no second entry, so index 1 is out of range and throws.
    EXPECT_THROW(one.ArgDocs().Item(1), std::out_of_range);

    // A doc for a flag that does not exist warns and changes nothing.
    CapturedLog flagLog;
    one.AddFlagDoc(wxString(L"nothere"), L"text", L"", L"");
    EXPECT_TRUE(flagLog.Contains("nothere")) << flagLog.Text();
    EXPECT_TRUE(one.FlagsByShortName().empty());
    wxLog::SetLogLevel(wxLOG_Max);
}

TEST(ArgSyntax, LuaSyntaxOfKinds) {
    TArgSyntax syntax;
    // Kinds without a Lua notation give an empty text instead of an error.
    EXPECT_EQ(syntax.GetArgTypeAsLuaSyntax(eArgPathList), wxString());
    EXPECT_EQ(syntax.GetArgTypeAsLuaSyntax(static_cast<TArgType>(23)), wxString());
    EXPECT_EQ(syntax.GetArgTypeAsLuaSyntax(eArgBool), wxString(L"true|false"));
}

TEST(ArgSyntax, HtmlLinesOfPositionalsAndFlags) {
    TArgSyntax args;
    args.AddArg(eArgString, true);
    args.AddArgDoc(L"path_or_tuple", L"");
    args.AddArg(eArgBool, false);
    args.AddArgDoc(L"logWarning", L"");
    TArgSyntax flags;
    flags.AddFlag(wxString(L"r"), wxString(L"reset"), eArgBool, false);
    // A flag can be documented under its short name, as here, or under its long name, as with
    // "place" below.
    flags.AddFlagDoc(wxString(L"r"), L"doc", L"", L"");
    flags.AddFlag(wxString(L"p"), wxString(L"place"), eArgPoint, true);
    flags.AddFlagDoc(wxString(L"place"), L"doc", L"{x=1,y=2}", L"");
    EXPECT_EQ(
        flags.LuaSyntaxText(wxString(L"f")),
        wxString(
            L"<pre class=\"command-syntax\">f({flags=1, \n    reset = true|false, \n    place = {x=1,y=2}})</pre>\n"));
    // Flags follow the positional arguments in one table. This flag has no doc, so its type is
    // shown.
    args.AddFlag(wxString(L"r"), wxString(L"reset"), eArgInt, false);
    EXPECT_EQ(
        args.LuaSyntaxText(wxString(L"g")),
        wxString(
            L"<pre class=\"command-syntax\">g(path_or_tuple [, logWarning], {flags=1, \n    reset = int})</pre>\n"));

    brntest::TempDir dir;
    wxFile file;
    ASSERT_TRUE(file.Open(wxString(dir / "doc.html"), "wb"));
    args.DumpLuaSyntax(wxString(L"g"), file);
    // The file has to be closed before it is read back, so that buffered output has reached it.
    ASSERT_TRUE(file.Close());
    // Binary mode keeps the line ends as written; the dump adds "\r\n" after the rendered text,
    // which itself ends in "\n".
    FILE* in = std::fopen((dir / "doc.html").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char buffer[512] = {};
    // The count from fread gives the string its length, so surplus bytes in the file would show up
    // in the comparison.
    const size_t n = std::fread(buffer, 1, sizeof buffer, in);
    std::fclose(in);
    EXPECT_EQ(
        std::string(buffer, n),
        "<pre class=\"command-syntax\">g(path_or_tuple [, logWarning], {flags=1, \n    reset = int})</pre>\n\r\n");
}

TEST(ArgSyntax, DumpWritesFlagsAndArguments) {
    wxLog::SetLogLevel(wxLOG_Info);
    TArgSyntax syntax;
    syntax.AddArg(eArgObject, true);
    syntax.AddFlag(wxString(L"r"), wxString(L"reset"), eArgBool, false);
    CapturedLog log;
    syntax.Dump();
    EXPECT_TRUE(log.Contains("command-syntax:")) << log.Text();
    EXPECT_TRUE(log.Contains(" Flag: r\treset\ttype: bool")) << log.Text();
    EXPECT_TRUE(log.Contains(" Arg[0]: brnobject")) << log.Text();
    wxLog::SetLogLevel(wxLOG_Warning);
    // The first capture already holds the earlier dump, so a new one is needed to show that
    // nothing is written at warning level.
    CapturedLog quiet;
    syntax.Dump();
    EXPECT_EQ(quiet.Text(), "");
    wxLog::SetLogLevel(wxLOG_Max);
}

}  // namespace
