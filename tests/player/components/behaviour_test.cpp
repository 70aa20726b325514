// Behaviour components: settings to constructor argument tables, checked
// member types and link indices, settings parsed as real JSON.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "base/wxfilename.h"
#include "data/brennacobject.h"
#include "data/schema/brennacgame.h"
#include "data/schema/script.h"
#include "player/components/behaviourComponents.h"
#include "player/components/componentServices.h"
#include "testutil/capturedlog.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbDefs.h"
#include "zorbel/zbTypes.h"

namespace {

// Wrappers are named after their objects; the constructor call is written
// out as a table of its arguments, decoded by the constructor's parameters.
class ScriptServices : public EComponentServices {
public:
    // A deque keeps the addresses of its elements when it grows at the end, and those addresses
    // serve as the wrapper pointers held in argument slots. A vector could move its strings and
    // leave earlier slots dangling.
    std::deque<std::string> wrappers;
    // Wraps minus releases. Load expects it back at zero after every call, which is how a wrapper
    // that was never released shows up.
    int live = 0;
    std::string table;
    bool calls = false;

    // The services object registers itself for as long as it lives, so a test only needs to own
    // one; the destructor clears the pointer again.
    ScriptServices() { SetComponentServices(this); }
    ~ScriptServices() override { SetComponentServices(nullptr); }

    void* WrapObject(const TBrnObjRef& object) override {
        wrappers.push_back(object.GetName().c_str().mb_str());
        ++live;
        return &wrappers.back();
    }
    void ReleaseScriptObject(void*) override { --live; }
    // Turns the raw slots back into text so that a test can compare one string. A call for Door
    // with entity 12 and speed 2.5 gives "<Owner> 12 2.5f".
    void* ConstructScriptObject(FunctionDef* ctor, unsigned long count, MIR_val_t* slots) override {
        calls = true;
        table.clear();
        for (unsigned long i = 0; i < count; ++i) {
            // Slots leave out the constructor's "this", so slot i belongs to parameter i + 1: slot
            // 0 is the owner for a behaviour class.
            const bpType& t = ctor->params[i + 1]->type;
            const MIR_val_t& v = slots[i];
            std::string cell;
            // The parameter's kind decides which member of the value union is read. A new kind
            // needs its own case here, or it shows as "?".
            switch (t.kind) {
            case bpBool: cell = v.i ? "true" : "false"; break;
            case bpInt:
            case bpChar:
            case bpLong:
            case bpEnum:
            case bpByte: cell = std::to_string(v.i); break;
            case bpFloat: cell = Num(v.f) + "f"; break;
            case bpDouble: cell = Num(v.d); break;
            // Strings, objects and structs travel as pointers in the slot, so they must still be
            // alive when this runs.
            case bpString: cell = "'" + *static_cast<std::string*>(v.a) + "'"; break;
            case bpObject: cell = v.a ? "<" + *static_cast<std::string*>(v.a) + ">" : "null"; break;
            case bpStruct:
                // Structs share one kind and are told apart by name; a struct other than a point
                // is printed as a fixed word, without reading its contents.
                if (t.name == pnPoint) {
                    const wxPoint* p = static_cast<wxPoint*>(v.a);
                    cell = "(" + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
                } else {
                    cell = "path";
                }
                break;
            default: cell = "?"; break;
            }
            table += (i ? " " : "") + cell;
        }
        // Needs at least one earlier WrapObject call, since front() of an empty deque is
        // undefined. Wrappers are not cleared between calls, so one wrap is enough for the whole
        // test.
        return &wrappers.front();  // any non-null object
    }
    // %g drops trailing zeros, so 3.0 prints as "3" and a float cell reads "3f", while 2.5 reads
    // "2.5f".
    static std::string Num(double d) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", d);
        return b;
    }
};

class BehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
        owner.SetName(TCharHolder("Owner"));
        // The order fixes the link indices used in the settings: 0 is First, 1 is Second, and 2 is
        // already out of range.
        for (const char* name : {"First", "Second"}) {
            TBrnObjRef o = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
            o.SetName(TCharHolder(name));
            linked.push_back(o, false);
        }
        dataClass.tableId = eObjects;
        dataClass.name = TypeLookup("TestObjectWrapper");
    }
    void TearDown() override {
        // The class registry outlives the test, while the ClassDefs die with the fixture. Removing
        // them here, before the members are destroyed, keeps the registry from pointing at freed
        // classes.
        for (short id : registered)
            bpBlocksClasses().remove(id);
        wxLog::loglevel = 3;
    }
    // A class whose constructor takes (this, owner, params...).
    void Class(const char* name, std::vector<std::pair<const char*, bpType>> params, bool compiled = true) {
        // Registers a class under the given name and records its id for TearDown. The vector owns
        // the ClassDef; the registry gets the plain pointer.
        auto* cls = new ClassDef();
        classes.emplace_back(cls);
        cls->name = TypeLookup(name);
        auto* ctor = new FunctionDef();
        ctor->params.push_back(new bpParam(TypeLookup("this"), bpType(bpObject)));
        ctor->params.push_back(new bpParam(TypeLookup("owner"), bpType(bpObject)));
        for (auto& [n, t] : params)
            ctor->params.push_back(new bpParam(TypeLookup(n), t));
        // Only null or non-null matters here: the address marks the constructor as compiled, and
        // calls go to ConstructScriptObject instead of through it.
        ctor->generatedCode = compiled ? &services : nullptr;
        cls->constructors = new OverloadNode(ctor, true);
        bpBlocksClasses().put(cls->name, cls);
        registered.push_back(cls->name);
    }
    static bpType Point() {
        bpType t(bpStruct);
        t.name = pnPoint;
        return t;
    }
    // The class on the type is what makes a parameter take a link index. In the Every cases
    // 'target':0 gives <First>, while 'plain':0, an object type without a class, gives null.
    bpType Linked() {
        bpType t(bpObject);
        t.classDef = &dataClass;
        return t;
    }
    // Runs LoadBehaviour on a component with these settings; the argument
    // table, or "none" when nothing was built.
    std::string Load(const std::string& settings, int entity = -1, int type = kBehaviourComponentType) {
        // Each call builds a fresh component, so settings from an earlier case cannot leak into
        // the next one.
        TBrnObjRef component = game.CreateObject(eComponents, TBrnObjRef(), -1, false);
        component.GetObjectPointer()->SetValue(TTComponent::ComponentType, type, eSendNever);
        component.GetObjectPointer()->SetValue(TTComponent::ComponentData, settings.c_str(), eSendNever);
        component.SetValue(TTComponent::ComponentLinks, linked, false);
        // Reset for each load, so afterwards the flag speaks for the latest load only. The table
        // is not reset, which is why the result is "none" rather than the old table when nothing
        // was built.
        services.calls = false;
        Struct* built = LoadBehaviour(owner, component.GetObjectPointer(), entity);
        EXPECT_EQ(services.live, 0) << "temporary values not released";
        return built ? services.table : "none";
    }
    // Declared first, so it is destroyed last and stays registered while the game and its objects
    // are torn down.
    ScriptServices services;
    TBrennacGame game;
    TBrnObjRef owner;
    TBList linked;
    ClassDef dataClass;
    std::vector<std::unique_ptr<ClassDef>> classes;
    std::vector<short> registered;
};

// An entity id takes the slot right after the owner. Lamp is loaded with the default -1, and no
// entity argument appears in its table.
TEST_F(BehaviourTest, SettingsToArgumentTables) {
    Class("Door", {{"entity", bpType(bpInt)}, {"speed", bpType(bpFloat)}});
    EXPECT_EQ(Load("{'sh':'Door','speed':2.5}", 12), "<Owner> 12 2.5f");
    EXPECT_EQ(Load("{'sh':'Door','speed':3}", 12), "<Owner> 12 3f");
    Class("Lamp", {{"speed", bpType(bpFloat)}});
    EXPECT_EQ(Load("{'sh':'Lamp','speed':2.5}"), "<Owner> 2.5f");

    Class("Every", {{"on", bpType(bpBool)},
                    {"n", bpType(bpInt)},
                    {"d", bpType(bpDouble)},
                    {"text", bpType(bpString)},
                    {"at", Point()},
                    {"target", Linked()},
                    {"plain", bpType(bpObject)}});
    struct Case {
        const char* settings;
        const char* table;
    };
    // Members left out become zero, empty or null. Numbers for integers are cut toward zero (2.9
    // gives 2, -1.9 gives -1), and a number does not count as a bool, so 'on':1 stays false.
    const Case cases[] = {
        {"{'sh':'Every','on':true,'n':-7,'d':2.5,'text':'hi','at':{'x':1.9,'y':-1.9},'target':1,'plain':0}",
         "<Owner> true -7 2.5 'hi' (1,-1) <Second> null"},
        {"{'sh':'Every','on':1,'at':{'x':4}}", "<Owner> false 0 0 '' (4,0) null null"},
        {"{'sh':'Every'}", "<Owner> false 0 0 '' (0,0) null null"},
        {"{\"sh\":\"Every\",\"text\":\"it's\"}", "<Owner> false 0 0 'it's' (0,0) null null"},
        {"{'sh':'Every','text':'it\\'s'}", "<Owner> false 0 0 'it's' (0,0) null null"},
        {"{'sh':'Every','text':'say \"hi\"'}", "<Owner> false 0 0 'say \"hi\"' (0,0) null null"},
        {"{'sh':'Every','n':2.9}", "<Owner> false 2 0 '' (0,0) null null"},
        {"{'sh':'Every','target':0}", "<Owner> false 0 0 '' (0,0) <First> null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Load(c.settings), c.table) << c.settings;
}

// Two levels of failure: a bad member is logged and replaced by its zero value while the object is
// still built, but unreadable settings or a missing class name build nothing.
TEST_F(BehaviourTest, BadSettingsAreCheckedAndLogged) {
    Class("Every", {{"n", bpType(bpInt)}, {"text", bpType(bpString)}, {"at", Point()}, {"target", Linked()}});
    struct Case {
        const char* settings;
        const char* table;
        const char* logged;
    };
    // With two links, index 2 is the first one past the end. 5000000000 is above 2147483647, the
    // largest 32-bit signed value, so it is refused rather than wrapped.
    const Case cases[] = {
        {"{'sh':'Every','target':2}", "<Owner> 0 '' (0,0) null", "names no linked object"},
        {"{'sh':'Every','target':-1}", "<Owner> 0 '' (0,0) null", "names no linked object"},
        {"{'sh':'Every','target':'1'}", "<Owner> 0 '' (0,0) null", "names no linked object"},
        {"{'sh':'Every','text':5}", "<Owner> 0 '' (0,0) null", "'text' is not a string"},
        {"{'sh':'Every','n':'5'}", "<Owner> 0 '' (0,0) null", "'n' is not a 32-bit number"},
        {"{'sh':'Every','n':5000000000}", "<Owner> 0 '' (0,0) null", "'n' is not a 32-bit number"},
        {"{'sh':'Every','at':[1,2]}", "<Owner> 0 '' (0,0) null", "'at' is not a point"},
        {"{'sh':'Every','text':'it's'}", "none", "not valid JSON"},
        {"{'sh':'Every',}", "none", "not valid JSON"},
        {"['sh','Every']", "none", "not a JSON object"},
        {"{'sh':3}", "none", "no class"},
        {"{'text':'x'}", "none", "no class"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message from an earlier case cannot satisfy this one.
        CapturedLog log;
        EXPECT_EQ(Load(c.settings), c.table) << c.settings;
        EXPECT_TRUE(log.Contains(c.logged)) << c.settings << ": " << log.Text();
    }
}

TEST_F(BehaviourTest, NothingIsBuiltWithoutAClassOrACompiledConstructor) {
    Class("Door", {{"speed", bpType(bpFloat)}});
    Class("Uncompiled", {}, false);
    EXPECT_EQ(Load("{'sh':'Nowhere'}"), "none");
    // Door exists and its settings are valid; only the component type differs, so the type alone
    // stops the build.
    EXPECT_EQ(Load("{'sh':'Door'}", -1, 7), "none");
    EXPECT_EQ(Load("{'sh':'Uncompiled'}"), "none");
    EXPECT_FALSE(services.calls);
    // A constructor without room for the entity argument.
    Class("Short", {});
    CapturedLog log;
    // Short takes just "this" and the owner, so entity 4 has no parameter to go to and the load is
    // refused with a log line.
    EXPECT_EQ(Load("{'sh':'Short'}", 4), "none");
    EXPECT_TRUE(log.Contains("needed"));
}

// Here slot 0 is the first declared parameter after "this"; no owner is inserted, so the tables
// start with n.
TEST_F(BehaviourTest, PluginConstructorsTakeEveryParameterAfterTheObject) {
    FunctionDef ctor;
    ctor.params.push_back(new bpParam(TypeLookup("this"), bpType(bpObject)));
    ctor.params.push_back(new bpParam(TypeLookup("n"), bpType(bpInt)));
    ctor.params.push_back(new bpParam(TypeLookup("target"), Linked()));
    ctor.params.push_back(new bpParam(TypeLookup("text"), bpType(bpString)));
    struct Case {
        const char* settings;
        const char* table;
        const char* logged;
    } cases[] = {
        {"{'n':3,'target':1,'text':'hi'}", "3 <Second> 'hi'", ""},
        {"{'target':99}", "0 null ''", "names no linked object (2 links)"},
        {"{'n':", "0 null ''", ""},  // broken JSON: every member missing
    };
    for (const Case& c : cases) {
        CapturedLog log;
        const std::string json = BehaviourSettingsToJson(c.settings);
        rapidjson::Document settings;
        settings.Parse(json.c_str(), json.size());
        // A document with a parse error is made null, and the builder then fills every parameter
        // with its default instead of failing.
        if (settings.HasParseError())
            settings.SetNull();
        {
            // The inner scope ends the arguments' life before live is checked: wrappers must
            // survive the constructor call and be released right after it.
            EBehaviourArguments args;
            ASSERT_TRUE(BuildPluginArguments(ctor, settings, linked, args));
            ASSERT_EQ(args.slots.size(), 3u);
            services.ConstructScriptObject(&ctor, static_cast<unsigned long>(args.slots.size()), args.slots.data());
        }
        EXPECT_EQ(services.table, c.table) << c.settings;
        EXPECT_EQ(services.live, 0);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
    // The parameters were allocated by hand for a constructor on the stack. Clearing the list
    // after deleting them leaves no dangling pointers for its destructor.
    for (bpParam* p : ctor.params)
        delete p;
    ctor.params.clear();
}

TEST(BehaviourJson, SingleQuotedStringsBecomeJsonStrings) {
    struct Case {
        const char* in;
        const char* out;
    };
    // An escaped single quote loses its backslash, a bare double quote inside single quotes gains
    // one, and other escapes pass through. An unterminated string is left unterminated, so the
    // JSON parser is the one to reject it.
    for (Case c : {Case{"{'a':'b'}", "{\"a\":\"b\"}"}, Case{"{\"a\":\"it's\"}", "{\"a\":\"it's\"}"},
                   Case{"{'a':'it\\'s'}", "{\"a\":\"it's\"}"}, Case{"{'a':'x\"y'}", "{\"a\":\"x\\\"y\"}"},
                   Case{"{'a':'\\n'}", "{\"a\":\"\\n\"}"}, Case{"{'a", "{\"a"}})
        EXPECT_EQ(BehaviourSettingsToJson(c.in), c.out) << c.in;
}

TEST(BehaviourJson, PointsFromJson) {
    rapidjson::Document d;
    // Coordinates are cut toward zero. A missing one, a string, a number too large for an int such
    // as 1e300, or a value that is no object at all gives 0.
    d.Parse("[{\"x\":1.9,\"y\":-1.9},{\"x\":4},{},{\"x\":\"3\",\"y\":1e300},7]");
    const wxPoint expected[] = {{1, -1}, {4, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (rapidjson::SizeType i = 0; i < d.Size(); ++i)
        EXPECT_EQ(jGetPoint(d[i]), expected[i]) << i;
}

}  // namespace
