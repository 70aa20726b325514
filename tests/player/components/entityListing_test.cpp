/*
 * Checks the text listing of entities, one line each: id, depth, parent, a further number, then
 * the data object's name, if it has one, and the component type names. The tests work on the
 * global hub behind EE(), so the fixture empties it before and after each of them. Expected lines
 * are built from the ids the hub gave out and, where the type order may vary, from TypeList.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/wxlog.h"
#include "data/brennacobject.h"
#include "player/components/entitySystem.h"
#include "player/components/renderComponents.h"
#include "testutil/capturedlog.h"

namespace {

class EntityListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        EE()->Reset();
        object = TBrennacObject::CreateBrennacObject(true, nullptr, nullptr);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override {
        // The hub may still hold the raw object pointer in a component, so it is emptied before
        // the object is deleted.
        EE()->Reset();
        delete object;
        wxLog::loglevel = 3;
    }
    // Listed ids are signed, as in the int parameters of the hub.
    static std::string Id(uint32_t e) { return std::to_string(int(e)); }
    TBrennacObject* object = nullptr;
};

// The pools an entity holds here besides EParent are listed in type order,
// which depends on what ran first; the tests compare with what the hub says.
std::string TypeList(uint32_t e) {
    std::string out;
    for (size_t i = 0; i < EE()->PoolCount(); ++i)
        if (EE()->Pool(i) && EE()->Pool(i)->Contains(e))
            out += EE()->TypeName(i) + ",";
    return out;
}

TEST_F(EntityListingTest, LineWithoutAndWithDataObject) {
    const uint32_t e = EE()->CreateEntity();
    EXPECT_EQ(TypeList(e), "7EParent,");
    EXPECT_EQ(EntityListing(-1), Id(e) + ",0,-1,-1,7EParent,\n");

    object->GetNameNonConst() = "Door";
    EE()->FAdd<TBrennacObject*>(e, object);
    EXPECT_EQ(EntityListing(-1), Id(e) + ",0,-1,-1,Door " + TypeList(e) + "\n");
    // P marks a pointer in the mangled name, and TBrennacObject has 14 letters.
    EXPECT_NE(TypeList(e).find("P14TBrennacObject,"), std::string::npos);

    // A null data object still leaves its blank.
    *EE()->FGet<TBrennacObject*>(e) = nullptr;
    EXPECT_EQ(EntityListing(-1), Id(e) + ",0,-1,-1, " + TypeList(e) + "\n");
}

TEST_F(EntityListingTest, NamesAreEscaped) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // Commas and backslashes get a backslash, and control characters become \x with two hex
    // digits, so a name cannot end its field or line early. The bytes of "ü" pass unchanged.
    for (Case c : {Case{"Door", "Door"}, Case{"a,b", "a\\,b"}, Case{"two\nlines", "two\\x0Alines"},
                   Case{"back\\slash", "back\\\\slash"}, Case{"tab\there", "tab\\x09here"}, Case{"Tür", "Tür"}}) {
        EXPECT_EQ(EscapeListingName(c.name), c.shown) << c.name;
    }
    const uint32_t e = EE()->CreateEntity();
    object->GetNameNonConst() = "Evil,\n9,9,9,";
    EE()->FAdd<TBrennacObject*>(e, object);
    const std::string text = EntityListing(-1);
    // The name's own newline is escaped, so the one newline left ends the line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_NE(text.find("Evil\\,\\x0A9\\,9\\,9\\, "), std::string::npos);
}

TEST_F(EntityListingTest, OneEntityWithItsChildrenInPoolOrder) {
    const uint32_t parent = EE()->CreateEntity();
    EE()->SetParent(int(parent));
    const uint32_t a = EE()->CreateEntity();
    EE()->SetParent(int(a));
    EE()->CreateEntity();  // a grandchild, not listed
    EE()->SetParent(int(parent));
    const uint32_t b = EE()->CreateEntity();
    EE()->SetParent(-1);
    EE()->CreateEntity();  // unrelated root
    const std::string p = Id(parent);
    // The newest entity comes first: b, a, then the parent itself. The grandchild is left out
    // because its parent is a.
    EXPECT_EQ(EntityListing(int(parent)), Id(b) + ",1," + p + ",-1,7EParent,\n" + Id(a) + ",1," + p +
                                              ",-1,7EParent,\n" + p + ",0,-1,-1,7EParent,\n");
    // -1 lists all five.
    const std::string all = EntityListing(-1);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 5);
    // An id without an entity gives an empty text, not an error line.
    EXPECT_EQ(EntityListing(99999), "");
}

TEST_F(EntityListingTest, LongTypeNamesShowAsOwnerRecordsAndLogLevelIsHonoured) {
    struct AVeryLongComponentTypeNameForTheListing {
        int x;
    };
    const uint32_t e = EE()->CreateEntity();
    EE()->FAdd<AVeryLongComponentTypeNameForTheListing>(e);
    // The long name is replaced by plain EComponents, without the length digits a mangled name
    // would have.
    EXPECT_NE(EntityListing(int(e)).find(",EComponents,"), std::string::npos);

    CapturedLog log;
    // At warning level the listing must stay out of the log. At info level it appears. TearDown
    // puts the level back.
    wxLog::loglevel = wxLOG_Warning;
    PrintAll();
    EXPECT_EQ(log.Text(), "");
    wxLog::loglevel = wxLOG_Info;
    GetEntityInfo(int(e));
    EXPECT_TRUE(log.Contains(Id(e) + ",0,-1,-1,7EParent,"));
}

}  // namespace
