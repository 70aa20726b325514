// Json from compiled scripts: string members of the top-level object, the
// texts that give null with a log line, and nesting far deeper than any
// stack would take recursively.

#include <gtest/gtest.h>

#include <string>

#include "testutil/capturedlog.h"
#include "zorbel/runtime/library/ZbJson.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// As the inside of Main, a body returns 1 when its checks hold.
struct JsonRow {
    const char* name;
    const char* body;
};

}  // namespace

TEST(ZbJson, ScriptsReadStringMembers) {
    // The JSON is written with single quotes, which the script replaces by double ones before
    // parsing; this saves a third level of escaping. A present member of another type, such as the
    // number 2 under "b", reads as an empty string, just as a missing one does. A top level that
    // is an array still gives a document, but one of length 0.
    const JsonRow rows[] = {
        {"member", "JsonDocument d = Json.Parse(\"{'a': 'x', 'b': 2}\".Replace(\"'\", \"\\\"\")); if (d != null && "
                   "d.GetString(\"a\") == \"x\") { return 1; } return 0;"},
        {"missing and non-string members are empty",
         "JsonDocument d = Json.Parse(\"{'a': 'x', 'b': 2}\".Replace(\"'\", \"\\\"\")); if (d.GetString(\"c\") == \"\" "
         "&& d.GetString(\"b\") == \"\") { return 1; } return 0;"},
        {"top level no object", "JsonDocument d = Json.Parse(\"[1, 2]\"); if (d != null && d.GetString(\"a\") == \"\" "
                                "&& d.Len() == 0 && d.GetInt(\"a\") == 0) { return 1; } return 0;"},
        {"empty text", "JsonDocument d = Json.Parse(\"\"); if (d == null) { return 1; } return 0;"},
        {"trailing comma", "JsonDocument d = Json.Parse(\"[1,]\"); if (d == null) { return 1; } return 0;"},
        {"serialize and deserialize do nothing",
         "object o = Json.Deserialize(\"{}\"); if (o == null && Json.Serialize(o) == \"\") { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
}

TEST(ZbJson, ErrorsAreLoggedWithCodeAndOffset) {
    CapturedLog log;
    zb_string text{};
    // A zeroed string counts as empty text, and the error is reported at offset 0.
    EXPECT_EQ(zb_Json::Parse(&text), nullptr);
    // Counted from 0, the comma stands at offset 7 and the closing brace at 8. The error names the
    // brace, where a further member was expected.
    text.Set("{\"a\": 1,}");
    EXPECT_EQ(zb_Json::Parse(&text), nullptr);
    zb_string::CleanUp(&text);
    EXPECT_NE(log.Text().find("json parse error 1, at 0"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("json parse error 4, at 8"), std::string::npos) << log.Text();
}

TEST(ZbJson, DeepNestingParsesWithoutRecursion) {
    const int depth = 100000;
    // The member "a" comes before 100000 nested arrays, so reading it afterwards shows that the
    // whole text was parsed into a usable document.
    std::string deep = "{\"a\": \"x\", \"n\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
    zb_string text{};
    text.Set(deep);
    void* d = zb_Json::Parse(&text);
    ASSERT_NE(d, nullptr);
    zb_string name{}, value;
    name.Set("a");
    zb_JsonDocument::GetString(&value, static_cast<zb_JsonDocument*>(d), &name);
    EXPECT_EQ(value.View(), "x");
    // The release belongs to the test: freeing nested values by recursion could exhaust the stack
    // just as parsing could.
    StructDeref(d);
    // Unclosed deep nesting is an error, not a crash.
    text.Set(std::string(depth, '['));
    CapturedLog log;
    EXPECT_EQ(zb_Json::Parse(&text), nullptr);
    for (zb_string* s : {&text, &name, &value})
        zb_string::CleanUp(s);
}
