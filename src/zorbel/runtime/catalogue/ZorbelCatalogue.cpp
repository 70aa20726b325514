// The catalogue of the runtime library's native classes: every class, its
// methods, properties and value fields with their types, in registration
// order, and the enums. A member whose native is not built yet is bound to
// ZbPendingNative; operators of the basic types carry their inline codes.

#include "base/wxgeometry.h"
#include "data/sprite.h"
#include "platform/mir/mir.h"
#include "zorbel/gen/ZorbelGenNatives.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelCoreNatives.h"
#include "zorbel/runtime/ZorbelHandlers.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/runtime/library/ZbDateTime.h"
#include "zorbel/runtime/library/ZbDynLib.h"
#include "zorbel/runtime/library/ZbFiles.h"
#include "zorbel/runtime/library/ZbJson.h"
#include "zorbel/runtime/library/ZbNumbers.h"
#include "zorbel/runtime/library/ZbRange.h"
#include "zorbel/runtime/library/ZbRegex.h"
#include "zorbel/runtime/library/ZbStrings.h"
#include "zorbel/runtime/library/ZbValues.h"
#include "zorbel/runtime/library/ZbVectors.h"
#include "zorbel/zbOpCodes.h"

#include <cmath>
#include <iterator>
#include <vector>

// The value records share the layout of the engine values they mirror.
static_assert(sizeof(TSprite) == 64, "sprite values are engine sprites");
// Compares the two sizes and nothing more: an engine text whose members were reordered within 40
// bytes would still pass. The same 40 is the size given to the text row of the class table, so a
// change here has to be carried there too.
static_assert(sizeof(TTextLanguage) == 40, "text values are engine language texts");
// The point row of the class table uses this same 8, filled by the two int fields x at 0 and y at
// 4. A wxPoint with wider coordinates would stop the build here instead of moving y away from
// offset 4 at run time.
static_assert(sizeof(wxPoint) == 8, "point values are engine points");
// Sixteen bytes are the four ints of the rect field table, x at 0, y at 4, w at 8 and h at 12. The
// check covers the total size, not the order of the members.
static_assert(sizeof(wxRect) == 16, "rect values are engine rectangles");
// Wide strings and paths keep 24 bytes of 32-bit units, converted to the
// engine's wide text where natives meet the engine.
static_assert(sizeof(zb_wstring) == 24, "wide strings are 24 bytes");

namespace {

// Erases a native's function type so that natives of different signatures fit one table slot. The
// cast compiles for free functions and static member functions, not for non-static member
// functions, so a native taking a receiver has to take it as an ordinary argument. With the type
// gone, the compiler can't check a row: its return type and parameter list have to be kept equal
// to the native's real signature by hand.
template <class F>
void* N(F f) {
    return reinterpret_cast<void*>(f);
}
// Stores an operation code in the slot that otherwise holds a native's address. The resulting
// pointer is just a small number and must never be called or dereferenced. The step through
// uintptr_t widens the int to pointer size before the cast. Rows built with this belong to the
// int, long, float, double and bool tables.
void* C(int code) { return reinterpret_cast<void*>(static_cast<uintptr_t>(code)); }
// One shared address for natives not built yet, so a pending row can be recognised by comparing
// its pointer with that of ZbPendingNative. A row stays complete in name, types and parameters,
// and binding it later means replacing this one slot. It has to be defined above the tables,
// because variables of one source file are initialised from top to bottom and the tables copy its
// value.
void* const kPending = reinterpret_cast<void*>(&ZbPendingNative);

// Type texts addressed by position: the small numbers in the parameter, method, property and field
// tables are indexes into this array, so 0 is string, 2 is int, 3 is void, 7 is bool and 13 is
// float. Inserting or removing an entry in the middle silently retypes every row that uses a later
// index; new texts belong at the end. A trailing & marks a reference as a type of its own, as with
// string at 0 and string& at 1.
const char* const kZbTypeTexts[] = {"string",
                                    "string&",
                                    "int",
                                    "void",
                                    "char[]",
                                    "IntPtr",
                                    "char",
                                    "bool",
                                    "range",
                                    "string[]",
                                    "wstring",
                                    "wstring&",
                                    "wstring[]",
                                    "float",
                                    "double",
                                    "long",
                                    "int&",
                                    "byte",
                                    "float&",
                                    "vec2",
                                    "vec3",
                                    "vec4",
                                    "mat3",
                                    "mat4",
                                    "mat4&",
                                    "vec2&",
                                    "point",
                                    "vec3&",
                                    "vec4&",
                                    "point&",
                                    "rect",
                                    "rect&",
                                    "Color",
                                    "Color&",
                                    "int[]",
                                    "sprite",
                                    "sprite&",
                                    "text",
                                    "text&",
                                    "path",
                                    "path&",
                                    "Regex",
                                    "Func<Regex,void>",
                                    "Func<Regex,string>",
                                    "DateTime",
                                    "DateTime&",
                                    "File",
                                    "JsonDocument",
                                    "object",
                                    "JsonObject",
                                    "DynLib",
                                    "Func<string,void>",
                                    "Func<void>",
                                    "byte[]",
                                    "float[]",
                                    "Picture",
                                    "Framebuffer",
                                    "Buffer",
                                    "Font",
                                    "Movie",
                                    "ActionCommand",
                                    "Func<ActionPart,bool>",
                                    "Func<ActiveAction,ActionPart,bool>",
                                    "ActionPartConfig",
                                    "Ease",
                                    "ActiveAction",
                                    "ActiveAnimation",
                                    "b2Body",
                                    "BrnObjList",
                                    "EventType",
                                    "BrnField",
                                    "BrnObjPtr",
                                    "ActiveText",
                                    "TextAlignment",
                                    "MouseEvent",
                                    "KeyEvent",
                                    "ControllerEvent",
                                    "b2Contact",
                                    "Func<ObjectBehaviour,void>",
                                    "b2Transform",
                                    "b2FixtureDef",
                                    "b2BodyDef",
                                    "b2Filter",
                                    "userdata",
                                    "b2AABB",
                                    "b2JointDef",
                                    "b2JointType",
                                    "b2MouseJointDef",
                                    "b2Fixture",
                                    "b2BodyType",
                                    "b2JointEdge",
                                    "b2ContactEdge",
                                    "Object",
                                    "b2World",
                                    "b2Joint",
                                    "b2ContactFilter",
                                    "b2QueryCallback",
                                    "b2RayCastCallback",
                                    "b2ShapeType",
                                    "APConfigLink",
                                    "APConfigIntegers",
                                    "APConfigInteger",
                                    "APConfigLinkP",
                                    "APConfigLinkS"};
// A parameter list holds a name and a type index for each argument and ends with a null name. The
// name has to be the end test, because 0 is a valid type: an argument s of type 0 is a string, and
// a scan stopping at the first zero type would lose it. Here charArray has type 4, char[].
const ParamDesc P1[] = {{"charArray", 4}, {nullptr, 0}};
// The argument names again, in the order of the parameter list with the same number. This array
// has no end mark, so its length has to be taken from that list, and an argument added to one has
// to be added to the other.
const char* const N1[] = {"charArray"};
// Type 5 is IntPtr. Both this list and the one before belong to methods registered as Init, so the
// argument type is what tells the two one-argument forms apart.
const ParamDesc P2[] = {{"ptr", 5}, {nullptr, 0}};
const char* const N2[] = {"ptr"};
const ParamDesc P3[] = {{"s", 0}, {nullptr, 0}};
const char* const N3[] = {"s"};
const ParamDesc P4[] = {{"s", 0}, {nullptr, 0}};
const char* const N4[] = {"s"};
const ParamDesc P5[] = {{"a", 0}, {nullptr, 0}};
const char* const N5[] = {"a"};
// The target of an assignment is listed as string& (1) and the source as plain string (0). The
// reference lets the native replace the caller's variable; with type 0 in both places the row
// would describe two values.
const ParamDesc P6[] = {{"a", 1}, {"b", 0}, {nullptr, 0}};
const char* const N6[] = {"a", "b"};
const ParamDesc P7[] = {{"a", 1}, {"b", 0}, {nullptr, 0}};
const char* const N7[] = {"a", "b"};
const ParamDesc P8[] = {{"a", 0}, {"b", 6}, {nullptr, 0}};
const char* const N8[] = {"a", "b"};
const ParamDesc P9[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
const char* const N9[] = {"a", "b"};
const ParamDesc P10[] = {{"a", 0}, {"b", 6}, {nullptr, 0}};
const char* const N10[] = {"a", "b"};
const ParamDesc P11[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
const char* const N11[] = {"a", "b"};
const ParamDesc P12[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
const char* const N12[] = {"a", "b"};
// An int index (2) selects a single char, as the row using this list returns type 6. The list with
// a range in the second place belongs to the same method name and returns a string.
const ParamDesc P13[] = {{"a", 0}, {"i", 2}, {nullptr, 0}};
const char* const N13[] = {"a", "i"};
// Writing through an index needs the target by reference, so the first type is string& (1), then
// the int position and the char (6) to store there.
const ParamDesc P14[] = {{"a", 1}, {"i", 2}, {"b", 6}, {nullptr, 0}};
const char* const N14[] = {"a", "i", "b"};
// The range (8) in second place separates this Index from the one taking an int. Both are
// registered under one name, so changing either type to match the other would leave two rows with
// equal arguments and different results.
const ParamDesc P15[] = {{"a", 0}, {"_r", 8}, {nullptr, 0}};
const char* const N15[] = {"a", "_r"};
// Order is target, range, replacement. The replacement is a string (0) and not a char, so its
// length isn't tied by its type to the length of the range it takes the place of.
const ParamDesc P16[] = {{"a", 1}, {"_r", 8}, {"repl", 0}, {nullptr, 0}};
const char* const N16[] = {"a", "_r", "repl"};
const ParamDesc P17[] = {{"s", 0}, {nullptr, 0}};
const char* const N17[] = {"s"};
const ParamDesc P18[] = {{"a", 0}, {"from", 2}, {"to", 2}, {nullptr, 0}};
const char* const N18[] = {"a", "from", "to"};
const ParamDesc P19[] = {{"a", 0}, {"v", 0}, {nullptr, 0}};
const char* const N19[] = {"a", "v"};
const ParamDesc P20[] = {{"a", 0}, {"v", 0}, {nullptr, 0}};
const char* const N20[] = {"a", "v"};
// The int offset is the one difference from the two-argument search, and it selects another native
// under the same name. A caller leaving it out reaches the shorter list; no default value is
// recorded in a parameter list.
const ParamDesc P21[] = {{"a", 0}, {"v", 0}, {"offset", 2}, {nullptr, 0}};
const char* const N21[] = {"a", "v", "offset"};
const ParamDesc P22[] = {{"a", 0}, {"v", 0}, {nullptr, 0}};
const char* const N22[] = {"a", "v"};
const ParamDesc P23[] = {{"a", 0}, {"v", 0}, {"offset", 2}, {nullptr, 0}};
const char* const N23[] = {"a", "v", "offset"};
const ParamDesc P24[] = {{"a", 0}, {"v", 0}, {nullptr, 0}};
const char* const N24[] = {"a", "v"};
const ParamDesc P25[] = {{"a", 0}, {"v", 0}, {nullptr, 0}};
const char* const N25[] = {"a", "v"};
const ParamDesc P26[] = {{"a", 0}, {"pos", 2}, {"b", 0}, {nullptr, 0}};
const char* const N26[] = {"a", "pos", "b"};
// The second int is named count here, while Substring names its second int to. Both are plain ints
// of type 2, so mixing up a length and an end position raises no type error.
const ParamDesc P27[] = {{"a", 0}, {"pos", 2}, {"count", 2}, {nullptr, 0}};
const char* const N27[] = {"a", "pos", "count"};
const ParamDesc P28[] = {{"a", 0}, {"search", 0}, {"repl", 0}, {nullptr, 0}};
const char* const N28[] = {"a", "search", "repl"};
const ParamDesc P29[] = {{"input", 0}, {nullptr, 0}};
const char* const N29[] = {"input"};
const ParamDesc P30[] = {{"a", 0}, {nullptr, 0}};
const char* const N30[] = {"a"};
const ParamDesc P31[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
const char* const N31[] = {"a", "b"};
// The separator comes first, then the pieces as string[] (9). The next list differs in taking
// char[] (4), and both belong to rows named Join returning a string.
const ParamDesc P32[] = {{"sep", 0}, {"strings", 9}, {nullptr, 0}};
const char* const N32[] = {"sep", "strings"};
const ParamDesc P33[] = {{"sep", 0}, {"strings", 4}, {nullptr, 0}};
const char* const N33[] = {"sep", "strings"};
const ParamDesc P34[] = {{"a", 0}, {nullptr, 0}};
const char* const N34[] = {"a"};
const ParamDesc P35[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
const char* const N35[] = {"a", "b"};
const ParamDesc P36[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
const char* const N36[] = {"a", "b"};
const ParamDesc P37[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
const char* const N37[] = {"a", "b"};
const ParamDesc P38[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
const char* const N38[] = {"a", "b"};
const ParamDesc P39[] = {{"s", 0}, {"size", 2}, {nullptr, 0}};
const char* const N39[] = {"s", "size"};
// A row reads: name, a flag, the native, the return type index, the parameter list, a second flag
// and the names. The first flag is 1 where the parameter list itself contains the value worked on,
// as here with a or s. IndexOf bound to IndexOfFrom, for example, returns type 2 (int) and takes
// string, string, int. Rows sharing a name are overloads told apart by their argument types. The
// empty row ends the table through its null name.
const MethodDesc M_string[] = {{"Init", 1, N(&zb_string::Init), 0, nullptr, 0, nullptr},
                               {"Init", 1, N(&zb_stringN::InitChars), 0, P1, 0, N1},
                               {"Init", 1, N(&zb_stringN::InitPtr), 0, P2, 0, N2},
                               {"ToCharArray", 1, N(&zb_stringN::ToCharArray), 4, P3, 0, N3},
                               {"CleanUp", 1, N(&zb_string::CleanUp), 3, P4, 0, N4},
                               {"Clone", 1, N(&zb_stringN::Clone), 0, P5, 0, N5},
                               {"Assign", 1, N(&ZbStringAssign), 3, P6, 0, N6},
                               {"AddAssign", 1, N(&zb_string::AddAssign), 3, P7, 0, N7},
                               {"AddAssign", 1, N(&zb_stringN::AddAssignChar), 3, P8, 0, N8},
                               {"Add", 1, N(&ZbStringAdd), 0, P9, 0, N9},
                               {"Add", 1, N(&zb_stringN::AddChar), 0, P10, 0, N10},
                               {"Eq", 1, N(&ZbStringEq), 7, P11, 0, N11},
                               {"Neq", 1, N(&ZbStringNeq), 7, P12, 0, N12},
                               {"Index", 1, N(&zb_stringN::Index), 6, P13, 0, N13},
                               {"Newindex", 1, N(&zb_stringN::Newindex), 3, P14, 0, N14},
                               {"Index", 1, N(&zb_stringN::IndexRange), 0, P15, 0, N15},
                               {"Newindex", 1, N(&zb_stringN::NewindexRange), 3, P16, 0, N16},
                               {"Reverse", 1, N(&zb_stringN::Reverse), 0, P17, 0, N17},
                               {"Substring", 1, N(&zb_stringN::Substring), 0, P18, 0, N18},
                               {"Contains", 1, N(&zb_stringN::Contains), 7, P19, 0, N19},
                               {"IndexOf", 1, N(&zb_stringN::IndexOf), 2, P20, 0, N20},
                               {"IndexOf", 1, N(&zb_stringN::IndexOfFrom), 2, P21, 0, N21},
                               {"LastIndexOf", 1, N(&zb_stringN::LastIndexOf), 2, P22, 0, N22},
                               {"LastIndexOf", 1, N(&zb_stringN::LastIndexOfFrom), 2, P23, 0, N23},
                               {"StartsWith", 1, N(&zb_stringN::StartsWith), 7, P24, 0, N24},
                               {"EndsWith", 1, N(&zb_stringN::EndsWith), 7, P25, 0, N25},
                               {"Insert", 1, N(&zb_stringN::Insert), 3, P26, 0, N26},
                               {"Remove", 1, N(&zb_stringN::Remove), 3, P27, 0, N27},
                               {"Replace", 1, N(&zb_stringN::Replace), 0, P28, 0, N28},
                               {"FromHexString", 1, N(&zb_stringN::FromHexString), 0, P29, 0, N29},
                               {"Trim", 1, N(&zb_stringN::Trim), 3, P30, 0, N30},
                               {"Split", 1, N(&zb_stringN::Split), 9, P31, 0, N31},
                               {"Join", 1, N(&zb_stringN::Join), 0, P32, 0, N32},
                               {"Join", 1, N(&zb_stringN::JoinChars), 0, P33, 0, N33},
                               {"FromBase64", 1, N(&zb_stringN::FromBase64), 0, P34, 0, N34},
                               {"Le", 1, N(&zb_stringN::Le), 7, P35, 0, N35},
                               {"Leq", 1, N(&zb_stringN::Leq), 7, P36, 0, N36},
                               {"Ge", 1, N(&zb_stringN::Ge), 7, P37, 0, N37},
                               {"Geq", 1, N(&zb_stringN::Geq), 7, P38, 0, N38},
                               {"Resize", 1, N(&zb_stringN::Resize), 3, P39, 0, N39},
                               {}};
// A property row holds the name, a flag, the getter, the setter slot and the type index. The
// setter slot is null throughout this table, so the listed values can be read but not assigned.
// Len is type 2 (int), Range is type 8 and IntPtr is type 5; the others give strings.
const PropertyDesc R_string[] = {{"Len", 0, N(&zb_stringN::F_Len), nullptr, 2},
                                 {"Range", 0, N(&zb_stringN::F_Range), nullptr, 8},
                                 {"Sha1", 0, N(&zb_stringN::F_Sha1), nullptr, 0},
                                 {"MD5", 0, N(&zb_stringN::F_MD5), nullptr, 0},
                                 {"Base64", 0, N(&zb_stringN::F_Base64), nullptr, 0},
                                 {"Uppercased", 0, N(&zb_stringN::F_Uppercased), nullptr, 0},
                                 {"Lowercased", 0, N(&zb_stringN::F_Lowercased), nullptr, 0},
                                 {"HexString", 0, N(&zb_stringN::F_HexString), nullptr, 0},
                                 {"Trimmed", 0, N(&zb_stringN::F_Trimmed), nullptr, 0},
                                 {"IntPtr", 0, N(&zb_stringN::F_IntPtr), nullptr, 5},
                                 {}};
// From here the lists describe the wide string methods, which mirror the narrow ones with type 10
// for wstring, 11 for wstring& and 12 for wstring[] in place of 0, 1 and 9. The char[] type 4 is
// shared by both kinds.
const ParamDesc P40[] = {{"charArray", 4}, {nullptr, 0}};
const char* const N40[] = {"charArray"};
// A wide string can be made from a narrow one: the argument is type 0, string, while the row using
// this list returns type 10. The opposite direction is the ToString row, which takes a wstring and
// returns type 0.
const ParamDesc P41[] = {{"s2", 0}, {nullptr, 0}};
const char* const N41[] = {"s2"};
const ParamDesc P42[] = {{"w", 10}, {nullptr, 0}};
const char* const N42[] = {"w"};
const ParamDesc P43[] = {{"s", 10}, {nullptr, 0}};
const char* const N43[] = {"s"};
const ParamDesc P44[] = {{"a", 10}, {nullptr, 0}};
const char* const N44[] = {"a"};
// The target is wstring& (11) and the source wstring (10). The wide types sit at positions of
// their own in the type table, so a list copied from the narrow strings needs each of its string
// indexes changed, not just the first.
const ParamDesc P45[] = {{"a", 11}, {"b", 10}, {nullptr, 0}};
const char* const N45[] = {"a", "b"};
const ParamDesc P46[] = {{"a", 11}, {"b", 10}, {nullptr, 0}};
const char* const N46[] = {"a", "b"};
// Appends a narrow string to a wide one: b is type 0, not 10. Together with the lists taking a
// wstring and a char, this gives AddAssign three overloads that differ in b.
const ParamDesc P47[] = {{"a", 10}, {"b", 0}, {nullptr, 0}};
const char* const N47[] = {"a", "b"};
const ParamDesc P48[] = {{"a", 10}, {"b", 6}, {nullptr, 0}};
const char* const N48[] = {"a", "b"};
const ParamDesc P49[] = {{"a", 10}, {"b", 10}, {nullptr, 0}};
const char* const N49[] = {"a", "b"};
const ParamDesc P50[] = {{"a", 10}, {"b", 6}, {nullptr, 0}};
const char* const N50[] = {"a", "b"};
const ParamDesc P51[] = {{"a", 10}, {"b", 10}, {nullptr, 0}};
const char* const N51[] = {"a", "b"};
const ParamDesc P52[] = {{"a", 10}, {"b", 10}, {nullptr, 0}};
const char* const N52[] = {"a", "b"};
const ParamDesc P53[] = {{"a", 10}, {"i", 2}, {nullptr, 0}};
const char* const N53[] = {"a", "i"};
// Even for wide strings the stored element is type 6, the same char type the narrow strings use;
// the type table has no separate wide character.
const ParamDesc P54[] = {{"a", 11}, {"i", 2}, {"b", 6}, {nullptr, 0}};
const char* const N54[] = {"a", "i", "b"};
const ParamDesc P55[] = {{"a", 10}, {"_r", 8}, {nullptr, 0}};
const char* const N55[] = {"a", "_r"};
// Both the target and the replacement are wide, types 11 and 10. A narrow replacement would first
// have to be turned into a wstring, since no row of this name takes one.
const ParamDesc P56[] = {{"a", 11}, {"_r", 8}, {"repl", 10}, {nullptr, 0}};
const char* const N56[] = {"a", "_r", "repl"};
const ParamDesc P57[] = {{"s", 10}, {nullptr, 0}};
const char* const N57[] = {"s"};
const ParamDesc P58[] = {{"a", 10}, {"from", 2}, {"to", 2}, {nullptr, 0}};
const char* const N58[] = {"a", "from", "to"};
const ParamDesc P59[] = {{"a", 10}, {"v", 10}, {nullptr, 0}};
const char* const N59[] = {"a", "v"};
const ParamDesc P60[] = {{"a", 10}, {"v", 10}, {nullptr, 0}};
const char* const N60[] = {"a", "v"};
const ParamDesc P61[] = {{"a", 10}, {"v", 10}, {"offset", 2}, {nullptr, 0}};
const char* const N61[] = {"a", "v", "offset"};
const ParamDesc P62[] = {{"a", 10}, {"v", 10}, {nullptr, 0}};
const char* const N62[] = {"a", "v"};
const ParamDesc P63[] = {{"a", 10}, {"v", 10}, {"offset", 2}, {nullptr, 0}};
const char* const N63[] = {"a", "v", "offset"};
const ParamDesc P64[] = {{"a", 10}, {"v", 10}, {nullptr, 0}};
const char* const N64[] = {"a", "v"};
const ParamDesc P65[] = {{"a", 10}, {"v", 10}, {nullptr, 0}};
const char* const N65[] = {"a", "v"};
const ParamDesc P66[] = {{"a", 10}, {"pos", 2}, {"b", 10}, {nullptr, 0}};
const char* const N66[] = {"a", "pos", "b"};
const ParamDesc P67[] = {{"a", 10}, {"pos", 2}, {"count", 2}, {nullptr, 0}};
const char* const N67[] = {"a", "pos", "count"};
const ParamDesc P68[] = {{"a", 10}, {"search", 10}, {"repl", 10}, {nullptr, 0}};
const char* const N68[] = {"a", "search", "repl"};
const ParamDesc P69[] = {{"a", 10}, {nullptr, 0}};
const char* const N69[] = {"a"};
const ParamDesc P70[] = {{"a", 10}, {"b", 10}, {nullptr, 0}};
const char* const N70[] = {"a", "b"};
// The pieces are wstring[] (12) and the separator is wide too. Leaving 9 here from the narrow Join
// would describe an array of narrow strings to a native that works on wide ones.
const ParamDesc P71[] = {{"sep", 10}, {"strings", 12}, {nullptr, 0}};
const char* const N71[] = {"sep", "strings"};
const ParamDesc P72[] = {{"sep", 10}, {"strings", 4}, {nullptr, 0}};
const char* const N72[] = {"sep", "strings"};
const ParamDesc P73[] = {{"a", 10}, {"b", 10}, {nullptr, 0}};
const char* const N73[] = {"a", "b"};
const ParamDesc P74[] = {{"a", 10}, {"b", 10}, {nullptr, 0}};
const char* const N74[] = {"a", "b"};
const ParamDesc P75[] = {{"a", 10}, {"b", 10}, {nullptr, 0}};
const char* const N75[] = {"a", "b"};
const ParamDesc P76[] = {{"a", 10}, {"b", 10}, {nullptr, 0}};
const char* const N76[] = {"a", "b"};
const ParamDesc P77[] = {{"a", 10}, {nullptr, 0}};
const char* const N77[] = {"a"};
// Shaped like the narrow table, but results that are strings come back as type 10 and Split
// returns 12. Clone and Assign also stand in the class row of wstring, so replacing one of those
// natives means changing it in both places. The hexadecimal and Base64 entries of the narrow table
// have no counterpart here.
const MethodDesc M_wstring[] = {{"Init", 1, N(&zb_wstring::Init), 10, nullptr, 0, nullptr},
                                {"Init", 1, N(&zb_wstringN::InitChars), 10, P40, 0, N40},
                                {"Init", 1, N(&zb_wstringN::InitString), 10, P41, 0, N41},
                                {"ToCharArray", 1, N(&zb_wstringN::ToCharArray), 4, P42, 0, N42},
                                {"CleanUp", 1, N(&zb_wstring::CleanUp), 3, P43, 0, N43},
                                {"Clone", 1, N(&zb_wstring::Clone), 10, P44, 0, N44},
                                {"Assign", 1, N(&zb_wstring::Assign), 3, P45, 0, N45},
                                {"AddAssign", 1, N(&zb_wstring::AddAssign), 3, P46, 0, N46},
                                {"AddAssign", 1, N(&zb_wstring::AddAssignString), 3, P47, 0, N47},
                                {"AddAssign", 1, N(&zb_wstringN::AddAssignChar), 3, P48, 0, N48},
                                {"Add", 1, N(&zb_wstringN::Add), 10, P49, 0, N49},
                                {"Add", 1, N(&zb_wstringN::AddChar), 10, P50, 0, N50},
                                {"Eq", 1, N(&zb_wstringN::Eq), 7, P51, 0, N51},
                                {"Neq", 1, N(&zb_wstringN::Neq), 7, P52, 0, N52},
                                {"Index", 1, N(&zb_wstringN::Index), 6, P53, 0, N53},
                                {"Newindex", 1, N(&zb_wstringN::Newindex), 3, P54, 0, N54},
                                {"Index", 1, N(&zb_wstringN::IndexRange), 10, P55, 0, N55},
                                {"Newindex", 1, N(&zb_wstringN::NewindexRange), 3, P56, 0, N56},
                                {"Reverse", 1, N(&zb_wstringN::Reverse), 10, P57, 0, N57},
                                {"Substring", 1, N(&zb_wstringN::Substring), 10, P58, 0, N58},
                                {"Contains", 1, N(&zb_wstringN::Contains), 7, P59, 0, N59},
                                {"IndexOf", 1, N(&zb_wstringN::IndexOf), 2, P60, 0, N60},
                                {"IndexOf", 1, N(&zb_wstringN::IndexOfFrom), 2, P61, 0, N61},
                                {"LastIndexOf", 1, N(&zb_wstringN::LastIndexOf), 2, P62, 0, N62},
                                {"LastIndexOf", 1, N(&zb_wstringN::LastIndexOfFrom), 2, P63, 0, N63},
                                {"StartsWith", 1, N(&zb_wstringN::StartsWith), 7, P64, 0, N64},
                                {"EndsWith", 1, N(&zb_wstringN::EndsWith), 7, P65, 0, N65},
                                {"Insert", 1, N(&zb_wstringN::Insert), 3, P66, 0, N66},
                                {"Remove", 1, N(&zb_wstringN::Remove), 3, P67, 0, N67},
                                {"Replace", 1, N(&zb_wstringN::Replace), 10, P68, 0, N68},
                                {"Trim", 1, N(&zb_wstringN::Trim), 3, P69, 0, N69},
                                {"Split", 1, N(&zb_wstringN::Split), 12, P70, 0, N70},
                                {"Join", 1, N(&zb_wstringN::Join), 10, P71, 0, N71},
                                {"Join", 1, N(&zb_wstringN::JoinChars), 10, P72, 0, N72},
                                {"Le", 1, N(&zb_wstringN::Le), 7, P73, 0, N73},
                                {"Leq", 1, N(&zb_wstringN::Leq), 7, P74, 0, N74},
                                {"Ge", 1, N(&zb_wstringN::Ge), 7, P75, 0, N75},
                                {"Geq", 1, N(&zb_wstringN::Geq), 7, P76, 0, N76},
                                {"ToString", 1, N(&zb_wstringN::ToString), 0, P77, 0, N77},
                                {}};
// Uppercased, Lowercased and Trimmed return type 10, so the result stays wide. The digest and
// encoding properties of the narrow string aren't offered, and a script needing them has to go
// through ToString first.
const PropertyDesc R_wstring[] = {{"Len", 0, N(&zb_wstringN::F_Len), nullptr, 2},
                                  {"Range", 0, N(&zb_wstringN::F_Range), nullptr, 8},
                                  {"Uppercased", 0, N(&zb_wstringN::F_Uppercased), nullptr, 10},
                                  {"Lowercased", 0, N(&zb_wstringN::F_Lowercased), nullptr, 10},
                                  {"Trimmed", 0, N(&zb_wstringN::F_Trimmed), nullptr, 10},
                                  {}};
// A char made from an int, type 2. The reverse direction is the property Int of the char class,
// which returns type 2 again.
const ParamDesc P78[] = {{"i", 2}, {nullptr, 0}};
const char* const N78[] = {"i"};
const ParamDesc P79[] = {{"a", 6}, {"b", 6}, {nullptr, 0}};
const char* const N79[] = {"a", "b"};
const ParamDesc P80[] = {{"a", 6}, {"b", 6}, {nullptr, 0}};
const char* const N80[] = {"a", "b"};
const ParamDesc P81[] = {{"a", 6}, {"b", 6}, {nullptr, 0}};
const char* const N81[] = {"a", "b"};
const ParamDesc P82[] = {{"a", 6}, {"b", 6}, {nullptr, 0}};
const char* const N82[] = {"a", "b"};
const ParamDesc P83[] = {{"a", 6}, {nullptr, 0}};
const char* const N83[] = {"a"};
// Char arithmetic and comparison go through natives, not inline codes, although char is one of the
// small basic types. Add and Sub take two chars and return type 6, so a sum stays a char and is
// not widened to int. A script wanting the numeric result reads Int on both operands first.
const MethodDesc M_char[] = {{"Init", 1, N(&zb_char::Init), 6, nullptr, 0, nullptr},
                             {"Init", 1, N(&zb_char::Init_1), 6, P78, 0, N78},
                             {"Add", 1, N(&zb_char::Add), 6, P79, 0, N79},
                             {"Sub", 1, N(&zb_char::Sub), 6, P80, 0, N80},
                             {"Eq", 1, N(&zb_char::Eq), 7, P81, 0, N81},
                             {"Neq", 1, N(&zb_char::Neq), 7, P82, 0, N82},
                             {"ToString", 1, N(&zb_char::ToString), 0, P83, 0, N83},
                             {}};
// The numeric value of a char as an int. It is the one property of the class, and the empty row
// after it ends the table.
const PropertyDesc R_char[] = {{"Int", 0, N(&zb_char::F_Int), nullptr, 2}, {}};
// The next three lists cover the conversions into int: from float (13), double (14) and long (15).
// They are separate lists because the source type decides which operation the Init row carries.
const ParamDesc P84[] = {{"a", 13}, {nullptr, 0}};
const char* const N84[] = {"a"};
const ParamDesc P85[] = {{"a", 14}, {nullptr, 0}};
const char* const N85[] = {"a"};
const ParamDesc P86[] = {{"a", 15}, {nullptr, 0}};
const char* const N86[] = {"a"};
// The ten assigning operators on int share this shape: the target as int& (16), the operand as int
// (2). The reference type is what lets the operation write its result back to the variable.
const ParamDesc P87[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N87[] = {"a", "b"};
const ParamDesc P88[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N88[] = {"a", "b"};
const ParamDesc P89[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N89[] = {"a", "b"};
const ParamDesc P90[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N90[] = {"a", "b"};
const ParamDesc P91[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N91[] = {"a", "b"};
const ParamDesc P92[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N92[] = {"a", "b"};
const ParamDesc P93[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N93[] = {"a", "b"};
const ParamDesc P94[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N94[] = {"a", "b"};
const ParamDesc P95[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N95[] = {"a", "b"};
const ParamDesc P96[] = {{"a", 16}, {"b", 2}, {nullptr, 0}};
const char* const N96[] = {"a", "b"};
// Binary int operators take both operands as plain int and leave them unchanged. The lists are
// alike down to the names, yet every operator has its own, numbered in the order in which the
// methods appear.
const ParamDesc P97[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N97[] = {"a", "b"};
const ParamDesc P98[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N98[] = {"a", "b"};
const ParamDesc P99[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N99[] = {"a", "b"};
const ParamDesc P100[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N100[] = {"a", "b"};
const ParamDesc P101[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N101[] = {"a", "b"};
const ParamDesc P102[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N102[] = {"a", "b"};
const ParamDesc P103[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N103[] = {"a", "b"};
const ParamDesc P104[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N104[] = {"a", "b"};
const ParamDesc P105[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N105[] = {"a", "b"};
const ParamDesc P106[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N106[] = {"a", "b"};
const ParamDesc P107[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N107[] = {"a", "b"};
const ParamDesc P108[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N108[] = {"a", "b"};
const ParamDesc P109[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N109[] = {"a", "b"};
// One operand: used by the bitwise complement, and the following list by the negation. Both return
// an int and leave the operand alone, in contrast to Inc and Dec, which take int&.
const ParamDesc P110[] = {{"a", 2}, {nullptr, 0}};
const char* const N110[] = {"a"};
const ParamDesc P111[] = {{"a", 2}, {nullptr, 0}};
const char* const N111[] = {"a"};
const ParamDesc P112[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N112[] = {"a", "b"};
const ParamDesc P113[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N113[] = {"a", "b"};
const ParamDesc P114[] = {{"a", 2}, {"b", 2}, {nullptr, 0}};
const char* const N114[] = {"a", "b"};
// Inc and Dec list their operand as int& (16) and have return type void, so the new value is found
// in the variable and not in a result.
const ParamDesc P115[] = {{"a", 16}, {nullptr, 0}};
const char* const N115[] = {"a"};
const ParamDesc P116[] = {{"a", 16}, {nullptr, 0}};
const char* const N116[] = {"a"};
const ParamDesc P117[] = {{"_i", 2}, {nullptr, 0}};
const char* const N117[] = {"_i"};
// The second overload of ToString adds a format of type string. The argument count separates it
// from the plain one, whose list ends after the number.
const ParamDesc P118[] = {{"i", 2}, {"format", 0}, {nullptr, 0}};
const char* const N118[] = {"i", "format"};
const ParamDesc P119[] = {{"s", 0}, {nullptr, 0}};
const char* const N119[] = {"s"};
// Operators carry an operation code in the native slot, while ToString and Parse carry real
// addresses. The MIR codes ending in S are the library's 32-bit forms, matching a 32-bit int. The
// names Ge and Le mean strictly greater and strictly less: Ge(3, 3) is false and Geq(3, 3) is
// true. The codes divide and shift as signed numbers, so Div(-7, 2) gives -3, Mod(-7, 2) gives -1
// and Shr(-8, 1) gives -4.
const MethodDesc M_int[] = {{"Init", 1, C(MIR_F2I), 2, P84, 0, N84},
                            {"Init", 1, C(MIR_D2I), 2, P85, 0, N85},
                            {"Init", 1, C(kZbTrunc), 2, P86, 0, N86},
                            {"AddAssign", 1, C(MIR_ADDS), 3, P87, 0, N87},
                            {"SubAssign", 1, C(MIR_SUBS), 3, P88, 0, N88},
                            {"MulAssign", 1, C(MIR_MULS), 3, P89, 0, N89},
                            {"DivAssign", 1, C(MIR_DIVS), 3, P90, 0, N90},
                            {"BorAssign", 1, C(MIR_ORS), 3, P91, 0, N91},
                            {"BandAssign", 1, C(MIR_ANDS), 3, P92, 0, N92},
                            {"ShlAssign", 1, C(MIR_LSHS), 3, P93, 0, N93},
                            {"ShrAssign", 1, C(MIR_RSHS), 3, P94, 0, N94},
                            {"XorAssign", 1, C(MIR_XORS), 3, P95, 0, N95},
                            {"ModAssign", 1, C(MIR_MODS), 3, P96, 0, N96},
                            {"Add", 1, C(MIR_ADDS), 2, P97, 0, N97},
                            {"Sub", 1, C(MIR_SUBS), 2, P98, 0, N98},
                            {"Mul", 1, C(MIR_MULS), 2, P99, 0, N99},
                            {"Div", 1, C(MIR_DIVS), 2, P100, 0, N100},
                            {"Mod", 1, C(MIR_MODS), 2, P101, 0, N101},
                            {"Ge", 1, C(MIR_GTS), 7, P102, 0, N102},
                            {"Le", 1, C(MIR_LTS), 7, P103, 0, N103},
                            {"Geq", 1, C(MIR_GES), 7, P104, 0, N104},
                            {"Leq", 1, C(MIR_LES), 7, P105, 0, N105},
                            {"Eq", 1, C(MIR_EQS), 7, P106, 0, N106},
                            {"Neq", 1, C(MIR_NES), 7, P107, 0, N107},
                            {"Bor", 1, C(MIR_ORS), 2, P108, 0, N108},
                            {"Band", 1, C(MIR_ANDS), 2, P109, 0, N109},
                            {"Bnot", 1, C(kZbNots), 2, P110, 0, N110},
                            {"Neg", 1, C(MIR_NEGS), 2, P111, 0, N111},
                            {"Shl", 1, C(MIR_LSHS), 2, P112, 0, N112},
                            {"Shr", 1, C(MIR_RSHS), 2, P113, 0, N113},
                            {"Xor", 1, C(MIR_XORS), 2, P114, 0, N114},
                            {"Inc", 1, C(kZbIncs), 3, P115, 0, N115},
                            {"Dec", 1, C(kZbDecs), 3, P116, 0, N116},
                            {"ToString", 1, N(&zb_int::ToString_1), 0, P117, 0, N117},
                            {"ToString", 1, N(&zb_int_ToString_2), 0, P118, 0, N118},
                            {"Parse", 1, N(&zb_int_Parse), 2, P119, 0, N119},
                            {}};
// The 1 after the name marks a property read from the class and not from a value, unlike Len of a
// string, which has 0. Both limits have a getter, no setter and type 2.
const PropertyDesc R_int[] = {
    {"MaxValue", 1, N(&ZbIntMaxValue), nullptr, 2}, {"MinValue", 1, N(&ZbIntMinValue), nullptr, 2}, {}};
// The long lists use type 15 for the target as well as the operand. The type table has int& and
// float& but no long&, so an assigning operator can't be told from a binary one by its arguments
// here; the return type void in its row makes the difference.
const ParamDesc P120[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N120[] = {"a", "b"};
const ParamDesc P121[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N121[] = {"a", "b"};
const ParamDesc P122[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N122[] = {"a", "b"};
const ParamDesc P123[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N123[] = {"a", "b"};
const ParamDesc P124[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N124[] = {"a", "b"};
const ParamDesc P125[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N125[] = {"a", "b"};
const ParamDesc P126[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N126[] = {"a", "b"};
const ParamDesc P127[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N127[] = {"a", "b"};
const ParamDesc P128[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N128[] = {"a", "b"};
const ParamDesc P129[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N129[] = {"a", "b"};
// Binary long operators: both operands are type 15. An int operand doesn't match this list and has
// to be converted first, through the Init row that takes type 2.
const ParamDesc P130[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N130[] = {"a", "b"};
const ParamDesc P131[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N131[] = {"a", "b"};
const ParamDesc P132[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N132[] = {"a", "b"};
const ParamDesc P133[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N133[] = {"a", "b"};
const ParamDesc P134[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N134[] = {"a", "b"};
// From here to the comparison for inequality the lists belong to rows returning bool (7), so the
// operands are longs but the result is not.
const ParamDesc P135[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N135[] = {"a", "b"};
const ParamDesc P136[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N136[] = {"a", "b"};
const ParamDesc P137[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N137[] = {"a", "b"};
const ParamDesc P138[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N138[] = {"a", "b"};
const ParamDesc P139[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N139[] = {"a", "b"};
const ParamDesc P140[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N140[] = {"a", "b"};
const ParamDesc P141[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N141[] = {"a", "b"};
const ParamDesc P142[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N142[] = {"a", "b"};
// A single long for the complement and, in the next list, the negation. The complement uses a code
// separate from the one for int, since the number of inverted bits differs between 32 and 64.
const ParamDesc P143[] = {{"a", 15}, {nullptr, 0}};
const char* const N143[] = {"a"};
const ParamDesc P144[] = {{"a", 15}, {nullptr, 0}};
const char* const N144[] = {"a"};
const ParamDesc P145[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N145[] = {"a", "b"};
const ParamDesc P146[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N146[] = {"a", "b"};
const ParamDesc P147[] = {{"a", 15}, {"b", 15}, {nullptr, 0}};
const char* const N147[] = {"a", "b"};
// Inc and Dec on long name their operand with the plain type 15, where the int versions use int&.
// The row's void result is the sign that the variable itself receives the new value.
const ParamDesc P148[] = {{"a", 15}, {nullptr, 0}};
const char* const N148[] = {"a"};
const ParamDesc P149[] = {{"a", 15}, {nullptr, 0}};
const char* const N149[] = {"a"};
const ParamDesc P150[] = {{"_i", 15}, {nullptr, 0}};
const char* const N150[] = {"_i"};
const ParamDesc P151[] = {{"i", 15}, {"format", 0}, {nullptr, 0}};
const char* const N151[] = {"i", "format"};
const ParamDesc P152[] = {{"s", 0}, {nullptr, 0}};
const char* const N152[] = {"s"};
// The conversions into long (the value widened, or truncated from a float).
const ParamDesc PLongFromInt[] = {{"a", 2}, {nullptr, 0}};
// Type 13, float. The row using it carries MIR_F2I, which drops the fraction: 2.9 becomes 2 and
// -2.9 becomes -2.
const ParamDesc PLongFromFloat[] = {{"a", 13}, {nullptr, 0}};
// Type 14, double, with its own conversion code. A double holds whole numbers exactly up to 2 to
// the power 53, so a larger long sent through a double and back may return changed.
const ParamDesc PLongFromDouble[] = {{"a", 14}, {nullptr, 0}};
// One names array serves all three conversions into long, because each of them has a single
// argument called a. Renaming the argument in one list alone would make the lists and this array
// disagree.
const char* const NLongFrom[] = {"a"};
// Mirrors the int table with MIR codes lacking the S suffix, the 64-bit forms. Mixing the two is
// easy and costly: MIR_ADDS on longs would work on 32 bits only, so 4294967296 + 1 would lose its
// upper half. Conversion from int needs kZbExt to fill the upper bits. Comparisons return type 7,
// the assigning forms type 3, other arithmetic type 15, and Ge and Le are the strict comparisons
// here too.
const MethodDesc M_long[] = {{"Init", 1, C(kZbExt), 15, PLongFromInt, 0, NLongFrom},
                             {"Init", 1, C(MIR_F2I), 15, PLongFromFloat, 0, NLongFrom},
                             {"Init", 1, C(MIR_D2I), 15, PLongFromDouble, 0, NLongFrom},
                             {"AddAssign", 1, C(MIR_ADD), 3, P120, 0, N120},
                             {"SubAssign", 1, C(MIR_SUB), 3, P121, 0, N121},
                             {"MulAssign", 1, C(MIR_MUL), 3, P122, 0, N122},
                             {"DivAssign", 1, C(MIR_DIV), 3, P123, 0, N123},
                             {"BorAssign", 1, C(MIR_OR), 3, P124, 0, N124},
                             {"BandAssign", 1, C(MIR_AND), 3, P125, 0, N125},
                             {"ShlAssign", 1, C(MIR_LSH), 3, P126, 0, N126},
                             {"ShrAssign", 1, C(MIR_RSH), 3, P127, 0, N127},
                             {"XorAssign", 1, C(MIR_XOR), 3, P128, 0, N128},
                             {"ModAssign", 1, C(MIR_MOD), 3, P129, 0, N129},
                             {"Add", 1, C(MIR_ADD), 15, P130, 0, N130},
                             {"Sub", 1, C(MIR_SUB), 15, P131, 0, N131},
                             {"Mul", 1, C(MIR_MUL), 15, P132, 0, N132},
                             {"Div", 1, C(MIR_DIV), 15, P133, 0, N133},
                             {"Mod", 1, C(MIR_MOD), 15, P134, 0, N134},
                             {"Ge", 1, C(MIR_GT), 7, P135, 0, N135},
                             {"Le", 1, C(MIR_LT), 7, P136, 0, N136},
                             {"Geq", 1, C(MIR_GE), 7, P137, 0, N137},
                             {"Leq", 1, C(MIR_LE), 7, P138, 0, N138},
                             {"Eq", 1, C(MIR_EQ), 7, P139, 0, N139},
                             {"Neq", 1, C(MIR_NE), 7, P140, 0, N140},
                             {"Bor", 1, C(MIR_OR), 15, P141, 0, N141},
                             {"Band", 1, C(MIR_AND), 15, P142, 0, N142},
                             {"Bnot", 1, C(kZbLongNot), 15, P143, 0, N143},
                             {"Neg", 1, C(MIR_NEG), 15, P144, 0, N144},
                             {"Shl", 1, C(MIR_LSH), 15, P145, 0, N145},
                             {"Shr", 1, C(MIR_RSH), 15, P146, 0, N146},
                             {"Xor", 1, C(MIR_XOR), 15, P147, 0, N147},
                             {"Inc", 1, C(kZbInc), 3, P148, 0, N148},
                             {"Dec", 1, C(kZbDec), 3, P149, 0, N149},
                             {"ToString", 1, N(&zb_long::ToString_1), 0, P150, 0, N150},
                             {"ToString", 1, N(&zb_long::ToString_2), 0, P151, 0, N151},
                             {"Parse", 1, N(&zb_long::Parse), 15, P152, 0, N152},
                             {}};
// Class-level limits like those of int but typed 15. With type 2 left in place, the value would be
// described as a 32-bit int and its upper half would be lost to the reader.
const PropertyDesc R_long[] = {
    {"MaxValue", 1, N(&ZbLongMaxValue), nullptr, 15}, {"MinValue", 1, N(&ZbLongMinValue), nullptr, 15}, {}};
// Type 17 is byte. It is the sole conversion in the numeric tables that starts from a byte, and it
// uses the same integer-to-float code as the list for int that follows.
const ParamDesc P153[] = {{"a", 17}, {nullptr, 0}};
const char* const N153[] = {"a"};
const ParamDesc P154[] = {{"a", 2}, {nullptr, 0}};
const char* const N154[] = {"a"};
const ParamDesc P155[] = {{"a", 14}, {nullptr, 0}};
const char* const N155[] = {"a"};
// A long (15) as source for a float. The row using it is named Init2, so this conversion has to be
// asked for by that name and isn't found among the Init overloads.
const ParamDesc P156[] = {{"a", 15}, {nullptr, 0}};
const char* const N156[] = {"a"};
// Assigning float operators: the target is float& (18), the operand float (13). There are five of
// them, for add, subtract, multiply, divide and modulo; the bit operators of the integer classes
// have no float form.
const ParamDesc P157[] = {{"a", 18}, {"b", 13}, {nullptr, 0}};
const char* const N157[] = {"a", "b"};
const ParamDesc P158[] = {{"a", 18}, {"b", 13}, {nullptr, 0}};
const char* const N158[] = {"a", "b"};
const ParamDesc P159[] = {{"a", 18}, {"b", 13}, {nullptr, 0}};
const char* const N159[] = {"a", "b"};
const ParamDesc P160[] = {{"a", 18}, {"b", 13}, {nullptr, 0}};
const char* const N160[] = {"a", "b"};
const ParamDesc P161[] = {{"a", 18}, {"b", 13}, {nullptr, 0}};
const char* const N161[] = {"a", "b"};
// Binary float operators, both operands type 13. Mixed expressions such as int times float have no
// list of their own, so the int must pass through one of the Init conversions beforehand.
const ParamDesc P162[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N162[] = {"a", "b"};
const ParamDesc P163[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N163[] = {"a", "b"};
const ParamDesc P164[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N164[] = {"a", "b"};
const ParamDesc P165[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N165[] = {"a", "b"};
const ParamDesc P166[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N166[] = {"a", "b"};
const ParamDesc P167[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N167[] = {"a", "b"};
const ParamDesc P168[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N168[] = {"a", "b"};
const ParamDesc P169[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N169[] = {"a", "b"};
const ParamDesc P170[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N170[] = {"a", "b"};
const ParamDesc P171[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N171[] = {"a", "b"};
const ParamDesc P172[] = {{"a", 13}, {"b", 13}, {nullptr, 0}};
const char* const N172[] = {"a", "b"};
const ParamDesc P173[] = {{"a", 13}, {nullptr, 0}};
const char* const N173[] = {"a"};
const ParamDesc P174[] = {{"i", 13}, {nullptr, 0}};
const char* const N174[] = {"i"};
// The number comes first and the format string second, the same order as for int and long, so the
// three ToString overloads with a format can be called alike.
const ParamDesc P175[] = {{"i", 13}, {"format", 0}, {nullptr, 0}};
const char* const N175[] = {"i", "format"};
const ParamDesc P176[] = {{"s", 0}, {nullptr, 0}};
const char* const N176[] = {"s"};
// Conversions from byte, int and long share MIR_I2F, whose source is an integer register. A float
// keeps 24 significant bits, so the int 16777217 becomes 16777216. Modulo has no MIR instruction
// for floating point, hence kZbFmod from the program's own codes; such a code must differ from the
// MIR codes used in this slot, since nothing but the number is stored. Ordered comparisons
// involving NaN come out false, and Neq comes out true.
const MethodDesc M_float[] = {{"Init", 1, C(MIR_I2F), 13, P153, 0, N153},
                              {"Init", 1, C(MIR_I2F), 13, P154, 0, N154},
                              {"Init", 1, C(MIR_D2F), 13, P155, 0, N155},
                              {"Init2", 1, C(MIR_I2F), 13, P156, 0, N156},
                              {"AddAssign", 1, C(MIR_FADD), 3, P157, 0, N157},
                              {"SubAssign", 1, C(MIR_FSUB), 3, P158, 0, N158},
                              {"MulAssign", 1, C(MIR_FMUL), 3, P159, 0, N159},
                              {"DivAssign", 1, C(MIR_FDIV), 3, P160, 0, N160},
                              {"ModAssign", 1, C(kZbFmod), 3, P161, 0, N161},
                              {"Add", 1, C(MIR_FADD), 13, P162, 0, N162},
                              {"Sub", 1, C(MIR_FSUB), 13, P163, 0, N163},
                              {"Mul", 1, C(MIR_FMUL), 13, P164, 0, N164},
                              {"Div", 1, C(MIR_FDIV), 13, P165, 0, N165},
                              {"Mod", 1, C(kZbFmod), 13, P166, 0, N166},
                              {"Ge", 1, C(MIR_FGT), 7, P167, 0, N167},
                              {"Le", 1, C(MIR_FLT), 7, P168, 0, N168},
                              {"Geq", 1, C(MIR_FGE), 7, P169, 0, N169},
                              {"Leq", 1, C(MIR_FLE), 7, P170, 0, N170},
                              {"Eq", 1, C(MIR_FEQ), 7, P171, 0, N171},
                              {"Neq", 1, C(MIR_FNE), 7, P172, 0, N172},
                              {"Neg", 1, C(MIR_FNEG), 13, P173, 0, N173},
                              {"ToString", 1, N(&zb_float::ToString_1), 0, P174, 0, N174},
                              {"ToString", 1, N(&zb_float::ToString_2), 0, P175, 0, N175},
                              {"Parse", 1, N(&zb_float::Parse), 13, P176, 0, N176},
                              {}};
// Returns an int (2), although the value is a float. A float and an int are both four bytes wide,
// so the result can hold the full pattern.
const PropertyDesc R_float[] = {{"Bits", 0, N(&zb_float::F_Bits), nullptr, 2}, {}};
// Sources for a double are int (2), float (13) and long (15) in this and the next two lists. Int
// and float values fit a double exactly; a long beyond 53 significant bits is rounded.
const ParamDesc P177[] = {{"a", 2}, {nullptr, 0}};
const char* const N177[] = {"a"};
const ParamDesc P178[] = {{"a", 13}, {nullptr, 0}};
const char* const N178[] = {"a"};
const ParamDesc P179[] = {{"a", 15}, {nullptr, 0}};
const char* const N179[] = {"a"};
// As with long, the type table has no double&, so the target of the assigning operators is listed
// as plain type 14 and their lists look the same as those of the binary operators.
const ParamDesc P180[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N180[] = {"a", "b"};
const ParamDesc P181[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N181[] = {"a", "b"};
const ParamDesc P182[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N182[] = {"a", "b"};
const ParamDesc P183[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N183[] = {"a", "b"};
const ParamDesc P184[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N184[] = {"a", "b"};
const ParamDesc P185[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N185[] = {"a", "b"};
const ParamDesc P186[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N186[] = {"a", "b"};
const ParamDesc P187[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N187[] = {"a", "b"};
const ParamDesc P188[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N188[] = {"a", "b"};
const ParamDesc P189[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N189[] = {"a", "b"};
const ParamDesc P190[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N190[] = {"a", "b"};
const ParamDesc P191[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N191[] = {"a", "b"};
const ParamDesc P192[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N192[] = {"a", "b"};
const ParamDesc P193[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N193[] = {"a", "b"};
const ParamDesc P194[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N194[] = {"a", "b"};
const ParamDesc P195[] = {{"a", 14}, {"b", 14}, {nullptr, 0}};
const char* const N195[] = {"a", "b"};
const ParamDesc P196[] = {{"a", 14}, {nullptr, 0}};
const char* const N196[] = {"a"};
const ParamDesc P197[] = {{"d", 14}, {nullptr, 0}};
const char* const N197[] = {"d"};
// Follows the float table with the D forms of the codes. Using an F code here would reinterpret a
// 64-bit operand as a 32-bit float, since only the number in the slot says how wide the operands
// are. The long conversion is again called Init2. There is one ToString, without a format
// overload, and no Parse row, so a double is not read from text through this class.
const MethodDesc M_double[] = {{"Init", 1, C(MIR_I2D), 14, P177, 0, N177},
                               {"Init", 1, C(MIR_F2D), 14, P178, 0, N178},
                               {"Init2", 1, C(MIR_I2D), 14, P179, 0, N179},
                               {"AddAssign", 1, C(MIR_DADD), 3, P180, 0, N180},
                               {"SubAssign", 1, C(MIR_DSUB), 3, P181, 0, N181},
                               {"MulAssign", 1, C(MIR_DMUL), 3, P182, 0, N182},
                               {"DivAssign", 1, C(MIR_DDIV), 3, P183, 0, N183},
                               {"ModAssign", 1, C(kZbDmod), 3, P184, 0, N184},
                               {"Add", 1, C(MIR_DADD), 14, P185, 0, N185},
                               {"Sub", 1, C(MIR_DSUB), 14, P186, 0, N186},
                               {"Mul", 1, C(MIR_DMUL), 14, P187, 0, N187},
                               {"Div", 1, C(MIR_DDIV), 14, P188, 0, N188},
                               {"Mod", 1, C(kZbDmod), 14, P189, 0, N189},
                               {"Ge", 1, C(MIR_DGT), 7, P190, 0, N190},
                               {"Le", 1, C(MIR_DLT), 7, P191, 0, N191},
                               {"Geq", 1, C(MIR_DGE), 7, P192, 0, N192},
                               {"Leq", 1, C(MIR_DLE), 7, P193, 0, N193},
                               {"Eq", 1, C(MIR_DEQ), 7, P194, 0, N194},
                               {"Neq", 1, C(MIR_DNE), 7, P195, 0, N195},
                               {"Neg", 1, C(MIR_DNEG), 14, P196, 0, N196},
                               {"ToString", 1, N(&zb_double::ToString), 0, P197, 0, N197},
                               {}};
// The logical operators take two bools (7). Nothing in the list tells that And and Or may leave
// the second operand unevaluated; if that matters, it is a matter of the operation code in the
// row.
const ParamDesc P198[] = {{"a", 7}, {"b", 7}, {nullptr, 0}};
const char* const N198[] = {"a", "b"};
const ParamDesc P199[] = {{"a", 7}, {"b", 7}, {nullptr, 0}};
const char* const N199[] = {"a", "b"};
const ParamDesc P200[] = {{"a", 7}, {nullptr, 0}};
const char* const N200[] = {"a"};
const ParamDesc P201[] = {{"a", 7}, {"b", 7}, {nullptr, 0}};
const char* const N201[] = {"a", "b"};
const ParamDesc P202[] = {{"a", 7}, {"b", 7}, {nullptr, 0}};
const char* const N202[] = {"a", "b"};
const ParamDesc P203[] = {{"a", 7}, {"b", 7}, {nullptr, 0}};
const char* const N203[] = {"a", "b"};
const ParamDesc P204[] = {{"a", 7}, {nullptr, 0}};
const char* const N204[] = {"a"};
// And, Or and Not use the program's own codes, while Xor, Eq and Neq reuse the 64-bit integer
// instructions. That works as long as a bool is exactly 0 or 1: 1 xor 1 is 0 and 1 equals 1. A
// native returning 2 for true would break it, since 2 equals 1 is false and 2 xor 1 gives 3.
const MethodDesc M_bool[] = {{"And", 1, C(kZbAndAnd), 7, P198, 0, N198},
                             {"Or", 1, C(kZbOrOr), 7, P199, 0, N199},
                             {"Not", 1, C(kZbNot), 7, P200, 0, N200},
                             {"Xor", 1, C(MIR_XOR), 7, P201, 0, N201},
                             {"Eq", 1, C(MIR_EQ), 7, P202, 0, N202},
                             {"Neq", 1, C(MIR_NE), 7, P203, 0, N203},
                             {"ToString", 1, N(&zb_bool::ToString), 0, P204, 0, N204},
                             {}};
// Abs has four overloads in the order int, long, float, double. The argument type picks the
// native, and each row returns the type it takes.
const ParamDesc P205[] = {{"f", 2}, {nullptr, 0}};
const char* const N205[] = {"f"};
const ParamDesc P206[] = {{"f", 15}, {nullptr, 0}};
const char* const N206[] = {"f"};
const ParamDesc P207[] = {{"f", 13}, {nullptr, 0}};
const char* const N207[] = {"f"};
const ParamDesc P208[] = {{"f", 14}, {nullptr, 0}};
const char* const N208[] = {"f"};
// Max and Min name both arguments with an underscore, and their rows pass null in the names slot.
// Code that prints or matches argument names has to accept a missing names array even when the
// parameter list isn't empty.
const ParamDesc P209[] = {{"_", 2}, {"_", 2}, {nullptr, 0}};
const ParamDesc P210[] = {{"_", 15}, {"_", 15}, {nullptr, 0}};
const ParamDesc P211[] = {{"_", 13}, {"_", 13}, {nullptr, 0}};
const ParamDesc P212[] = {{"_", 14}, {"_", 14}, {nullptr, 0}};
const ParamDesc P213[] = {{"_", 2}, {"_", 2}, {nullptr, 0}};
const ParamDesc P214[] = {{"_", 15}, {"_", 15}, {nullptr, 0}};
const ParamDesc P215[] = {{"_", 13}, {"_", 13}, {nullptr, 0}};
const ParamDesc P216[] = {{"_", 14}, {"_", 14}, {nullptr, 0}};
// From here to the second exponential the lists serve the double versions of the C mathematics
// functions. The matching float versions follow as a second block with type 13, in the same order.
const ParamDesc P217[] = {{"a", 14}, {nullptr, 0}};
const char* const N217[] = {"a"};
const ParamDesc P218[] = {{"a", 14}, {nullptr, 0}};
const char* const N218[] = {"a"};
const ParamDesc P219[] = {{"a", 14}, {nullptr, 0}};
const char* const N219[] = {"a"};
const ParamDesc P220[] = {{"d", 14}, {nullptr, 0}};
const char* const N220[] = {"d"};
// The trigonometric functions work in radians, as in the C library. For the inverse sine and
// cosine further down, an argument outside -1 to 1 yields NaN.
const ParamDesc P221[] = {{"d", 14}, {nullptr, 0}};
const char* const N221[] = {"d"};
const ParamDesc P222[] = {{"d", 14}, {nullptr, 0}};
const char* const N222[] = {"d"};
const ParamDesc P223[] = {{"d", 14}, {nullptr, 0}};
const char* const N223[] = {"d"};
const ParamDesc P224[] = {{"d", 14}, {nullptr, 0}};
const char* const N224[] = {"d"};
const ParamDesc P225[] = {{"d", 14}, {nullptr, 0}};
const char* const N225[] = {"d"};
const ParamDesc P226[] = {{"d", 14}, {nullptr, 0}};
const char* const N226[] = {"d"};
// Pow takes base d and then exponent e. Swapping them isn't caught by the types, as both are
// doubles: pow(2, 3) is 8 and pow(3, 2) is 9.
const ParamDesc P227[] = {{"d", 14}, {"e", 14}, {nullptr, 0}};
const char* const N227[] = {"d", "e"};
const ParamDesc P228[] = {{"d", 14}, {nullptr, 0}};
const char* const N228[] = {"d"};
const ParamDesc P229[] = {{"d", 14}, {nullptr, 0}};
const char* const N229[] = {"d"};
const ParamDesc P230[] = {{"d", 14}, {"e", 14}, {nullptr, 0}};
const char* const N230[] = {"d", "e"};
const ParamDesc P231[] = {{"d", 14}, {nullptr, 0}};
const char* const N231[] = {"d"};
const ParamDesc P232[] = {{"d", 14}, {nullptr, 0}};
const char* const N232[] = {"d"};
const ParamDesc P233[] = {{"d", 14}, {nullptr, 0}};
const char* const N233[] = {"d"};
// Float block of the same functions. Overloads with equal names differ only in type 13 against 14,
// so a float argument stays in single precision and the result comes back as a float.
const ParamDesc P234[] = {{"a", 13}, {nullptr, 0}};
const char* const N234[] = {"a"};
const ParamDesc P235[] = {{"a", 13}, {nullptr, 0}};
const char* const N235[] = {"a"};
const ParamDesc P236[] = {{"a", 13}, {nullptr, 0}};
const char* const N236[] = {"a"};
const ParamDesc P237[] = {{"d", 13}, {nullptr, 0}};
const char* const N237[] = {"d"};
const ParamDesc P238[] = {{"d", 13}, {nullptr, 0}};
const char* const N238[] = {"d"};
const ParamDesc P239[] = {{"d", 13}, {nullptr, 0}};
const char* const N239[] = {"d"};
const ParamDesc P240[] = {{"d", 13}, {nullptr, 0}};
const char* const N240[] = {"d"};
const ParamDesc P241[] = {{"d", 13}, {nullptr, 0}};
const char* const N241[] = {"d"};
const ParamDesc P242[] = {{"d", 13}, {nullptr, 0}};
const char* const N242[] = {"d"};
const ParamDesc P243[] = {{"d", 13}, {nullptr, 0}};
const char* const N243[] = {"d"};
const ParamDesc P244[] = {{"d", 13}, {"e", 13}, {nullptr, 0}};
const char* const N244[] = {"d", "e"};
const ParamDesc P245[] = {{"d", 13}, {nullptr, 0}};
const char* const N245[] = {"d"};
const ParamDesc P246[] = {{"d", 13}, {nullptr, 0}};
const char* const N246[] = {"d"};
const ParamDesc P247[] = {{"d", 13}, {"e", 13}, {nullptr, 0}};
const char* const N247[] = {"d", "e"};
const ParamDesc P248[] = {{"d", 13}, {nullptr, 0}};
const char* const N248[] = {"d"};
const ParamDesc P249[] = {{"d", 13}, {nullptr, 0}};
const char* const N249[] = {"d"};
const ParamDesc P250[] = {{"d", 13}, {nullptr, 0}};
const char* const N250[] = {"d"};
const ParamDesc P251[] = {{"val", 13}, {nullptr, 0}};
const char* const N251[] = {"val"};
const ParamDesc P252[] = {{"val", 14}, {nullptr, 0}};
const char* const N252[] = {"val"};
// Lerp on numbers takes the two ends and then the fraction f, all of one type. The double version
// in the next list uses 14 for f too, while the vector versions keep f a float.
const ParamDesc P253[] = {{"a", 13}, {"b", 13}, {"f", 13}, {nullptr, 0}};
const char* const N253[] = {"a", "b", "f"};
const ParamDesc P254[] = {{"a", 14}, {"b", 14}, {"f", 14}, {nullptr, 0}};
const char* const N254[] = {"a", "b", "f"};
// The ends are vec2 values (19) but f is a float (13). The next two lists repeat this for vec3
// (20) and vec4 (21), and the row's return type has to follow the type of the ends.
const ParamDesc P255[] = {{"a", 19}, {"b", 19}, {"f", 13}, {nullptr, 0}};
const char* const N255[] = {"a", "b", "f"};
const ParamDesc P256[] = {{"a", 20}, {"b", 20}, {"f", 13}, {nullptr, 0}};
const char* const N256[] = {"a", "b", "f"};
const ParamDesc P257[] = {{"a", 21}, {"b", 21}, {"f", 13}, {nullptr, 0}};
const char* const N257[] = {"a", "b", "f"};
// Five floats of one type, so only their order carries meaning: the value, then the source range,
// then the target range. The clamped mapping has an identical list, which lets a script switch
// between the two by name alone.
const ParamDesc P258[] = {{"f", 13}, {"start", 13}, {"end", 13}, {"toStart", 13}, {"toEnd", 13}, {nullptr, 0}};
const char* const N258[] = {"f", "start", "end", "toStart", "toEnd"};
const ParamDesc P259[] = {{"f", 13}, {"start", 13}, {"end", 13}, {"toStart", 13}, {"toEnd", 13}, {nullptr, 0}};
const char* const N259[] = {"f", "start", "end", "toStart", "toEnd"};
const ParamDesc P260[] = {{"f", 13}, {"start", 13}, {"end", 13}, {nullptr, 0}};
const char* const N260[] = {"f", "start", "end"};
// The upper bound stands before the lower one, for the int, float and double forms alike. A call
// written in the more common order of lower then upper passes the type check and hands the bounds
// over exchanged. To limit a value to 0 through 10 the arguments are value, 10, 0.
const ParamDesc P261[] = {{"value", 2}, {"upper", 2}, {"lower", 2}, {nullptr, 0}};
const char* const N261[] = {"value", "upper", "lower"};
const ParamDesc P262[] = {{"value", 13}, {"upper", 13}, {"lower", 13}, {nullptr, 0}};
const char* const N262[] = {"value", "upper", "lower"};
const ParamDesc P263[] = {{"value", 14}, {"upper", 14}, {"lower", 14}, {nullptr, 0}};
const char* const N263[] = {"value", "upper", "lower"};
// The casts on the C functions are needed because the mathematics header may declare several
// overloads under one name, and the address of an overload set has no single type for N to deduce.
// Selecting the double form also has to agree with the 14 in the row. Round follows C, with halves
// going away from zero: 2.5 gives 3 and -2.5 gives -3. Rows are grouped by precision, so the
// overloads of one name are not all adjacent.
const MethodDesc M_Math[] = {
    {"Abs", 1, N(&absi), 2, P205, 0, N205},
    {"Abs", 1, N(&absl), 15, P206, 0, N206},
    {"Abs", 1, N(&fabsBits), 13, P207, 0, N207},
    {"Abs", 1, N(static_cast<double (*)(double)>(&::fabs)), 14, P208, 0, N208},
    {"Max", 1, N(&maxi), 2, P209, 0, nullptr},
    {"Max", 1, N(&maxl), 15, P210, 0, nullptr},
    {"Max", 1, N(&maxf), 13, P211, 0, nullptr},
    {"Max", 1, N(&maxd), 14, P212, 0, nullptr},
    {"Min", 1, N(&mini), 2, P213, 0, nullptr},
    {"Min", 1, N(&minl), 15, P214, 0, nullptr},
    {"Min", 1, N(&minf), 13, P215, 0, nullptr},
    {"Min", 1, N(&mind), 14, P216, 0, nullptr},
    {"Round", 1, N(static_cast<double (*)(double)>(&::round)), 14, P217, 0, N217},
    {"Floor", 1, N(static_cast<double (*)(double)>(&::floor)), 14, P218, 0, N218},
    {"Ceil", 1, N(static_cast<double (*)(double)>(&::ceil)), 14, P219, 0, N219},
    {"Sqrt", 1, N(static_cast<double (*)(double)>(&::sqrt)), 14, P220, 0, N220},
    {"Sin", 1, N(static_cast<double (*)(double)>(&::sin)), 14, P221, 0, N221},
    {"Cos", 1, N(static_cast<double (*)(double)>(&::cos)), 14, P222, 0, N222},
    {"Tan", 1, N(static_cast<double (*)(double)>(&::tan)), 14, P223, 0, N223},
    {"Asin", 1, N(static_cast<double (*)(double)>(&::asin)), 14, P224, 0, N224},
    {"Acos", 1, N(static_cast<double (*)(double)>(&::acos)), 14, P225, 0, N225},
    {"Atan", 1, N(static_cast<double (*)(double)>(&::atan)), 14, P226, 0, N226},
    {"Pow", 1, N(static_cast<double (*)(double, double)>(&::pow)), 14, P227, 0, N227},
    {"Log", 1, N(static_cast<double (*)(double)>(&::log)), 14, P228, 0, N228},
    {"Log10", 1, N(static_cast<double (*)(double)>(&::log10)), 14, P229, 0, N229},
    {"Remainder", 1, N(static_cast<double (*)(double, double)>(&::remainder)), 14, P230, 0, N230},
    {"Truncate", 1, N(static_cast<double (*)(double)>(&::trunc)), 14, P231, 0, N231},
    {"Exp", 1, N(static_cast<double (*)(double)>(&::exp)), 14, P232, 0, N232},
    {"Exp2", 1, N(static_cast<double (*)(double)>(&::exp2)), 14, P233, 0, N233},
    {"Round", 1, N(static_cast<float (*)(float)>(&::roundf)), 13, P234, 0, N234},
    {"Floor", 1, N(static_cast<float (*)(float)>(&::floorf)), 13, P235, 0, N235},
    {"Ceil", 1, N(static_cast<float (*)(float)>(&::ceilf)), 13, P236, 0, N236},
    {"Sqrt", 1, N(static_cast<float (*)(float)>(&::sqrtf)), 13, P237, 0, N237},
    {"Sin", 1, N(static_cast<float (*)(float)>(&::sinf)), 13, P238, 0, N238},
    {"Cos", 1, N(static_cast<float (*)(float)>(&::cosf)), 13, P239, 0, N239},
    {"Tan", 1, N(static_cast<float (*)(float)>(&::tanf)), 13, P240, 0, N240},
    {"Asin", 1, N(static_cast<float (*)(float)>(&::asinf)), 13, P241, 0, N241},
    {"Acos", 1, N(static_cast<float (*)(float)>(&::acosf)), 13, P242, 0, N242},
    {"Atan", 1, N(static_cast<float (*)(float)>(&::atanf)), 13, P243, 0, N243},
    {"Pow", 1, N(static_cast<float (*)(float, float)>(&::powf)), 13, P244, 0, N244},
    {"Log", 1, N(static_cast<float (*)(float)>(&::logf)), 13, P245, 0, N245},
    {"Log10", 1, N(static_cast<float (*)(float)>(&::log10f)), 13, P246, 0, N246},
    {"Remainder", 1, N(static_cast<float (*)(float, float)>(&::remainderf)), 13, P247, 0, N247},
    {"Truncate", 1, N(static_cast<float (*)(float)>(&::truncf)), 13, P248, 0, N248},
    {"Exp", 1, N(static_cast<float (*)(float)>(&::expf)), 13, P249, 0, N249},
    {"Exp2", 1, N(static_cast<float (*)(float)>(&::exp2f)), 13, P250, 0, N250},
    {"Sign", 1, N(&zb_MathFn::SignF), 7, P251, 0, N251},
    {"Sign", 1, N(&zb_MathFn::SignD), 7, P252, 0, N252},
    {"Lerp", 1, N(&zb_MathFn::LerpF), 13, P253, 0, N253},
    {"Lerp", 1, N(&zb_MathFn::LerpD), 14, P254, 0, N254},
    {"Lerp", 1, N(&zb_vec<2>::Lerp), 19, P255, 0, N255},
    {"Lerp", 1, N(&zb_vec<3>::Lerp), 20, P256, 0, N256},
    {"Lerp", 1, N(&zb_vec<4>::Lerp), 21, P257, 0, N257},
    {"MapRangeUmclamped", 1, N(&zb_MathFn::MapRangeUnclamped), 13, P258, 0, N258},
    {"MapRangeClamped", 1, N(&zb_MathFn::MapRangeClamped), 13, P259, 0, N259},
    {"NormalizeToRange", 1, N(&zb_MathFn::NormalizeToRange), 13, P260, 0, N260},
    {"Clamp", 1, N(&zb_MathFn::ClampI), 2, P261, 0, N261},
    {"Clamp", 1, N(&zb_MathFn::ClampF), 13, P262, 0, N262},
    {"Clamp", 1, N(&zb_MathFn::ClampD), 14, P263, 0, N263},
    {}};
// Typed float, so a double calculation using it starts from single precision, about seven
// significant digits. The 1 makes it a value of the class itself; Math has no instances.
const PropertyDesc R_Math[] = {{"Pi", 1, N(&zb_Math::F_Pi), nullptr, 13}, {}};
// Scaling in the 3 by 3 matrix takes two factors and no third, in contrast to the 4 by 4 matrix,
// whose Scale takes x, y and z.
const ParamDesc P264[] = {{"x", 13}, {"y", 13}, {nullptr, 0}};
const char* const N264[] = {"x", "y"};
// The matrix comes first and the vec3 (20) second; there is no row for the vector on the left. The
// row returns type 20, the transformed vector.
const ParamDesc P265[] = {{"m", 22}, {"v", 20}, {nullptr, 0}};
const char* const N265[] = {"m", "v"};
// A small set: an empty matrix, a scaling and a product with a vector. There is no matrix times
// matrix row here, so two mat3 values can't be combined through Mul. The class row gives the size
// as 36 bytes, nine floats.
const MethodDesc M_mat3[] = {{"Init", 1, N(&zb_mat3::Init), 22, nullptr, 0, nullptr},
                             {"Scale", 1, N(&zb_mat3::Scale), 22, P264, 0, N264},
                             {"Mul", 1, N(&zb_mat3::Mul), 20, P265, 0, N265},
                             {}};
// Sixteen floats in four groups of four, lettered a to d and numbered 0 to 3. They fill the 64
// bytes of a mat4. Since all share one type, a swapped pair is not noticed by the type check.
const ParamDesc P266[] = {{"a0", 13}, {"a1", 13}, {"a2", 13}, {"a3", 13}, {"b0", 13},  {"b1", 13},
                          {"b2", 13}, {"b3", 13}, {"c0", 13}, {"c1", 13}, {"c2", 13},  {"c3", 13},
                          {"d0", 13}, {"d1", 13}, {"d2", 13}, {"d3", 13}, {nullptr, 0}};
// Sixteen names to match the sixteen arguments. Being without an end mark, it must not be read
// beyond the count found in the parameter list.
const char* const N266[] = {"a0", "a1", "a2", "a3", "b0", "b1", "b2", "b3",
                            "c0", "c1", "c2", "c3", "d0", "d1", "d2", "d3"};
const ParamDesc P267[] = {{"x", 13}, {"y", 13}, {"z", 13}, {nullptr, 0}};
const char* const N267[] = {"x", "y", "z"};
const ParamDesc P268[] = {{"x", 13}, {"y", 13}, {"z", 13}, {nullptr, 0}};
const char* const N268[] = {"x", "y", "z"};
// The angle leads and the three axis components follow. All four are floats, so a call that puts
// the angle last still matches the types and turns around another axis by another amount.
const ParamDesc P269[] = {{"angle", 13}, {"x", 13}, {"y", 13}, {"z", 13}, {nullptr, 0}};
const char* const N269[] = {"angle", "x", "y", "z"};
const ParamDesc P270[] = {{"fovy", 13}, {"aspect", 13}, {"znear", 13}, {"zfar", 13}, {nullptr, 0}};
const char* const N270[] = {"fovy", "aspect", "znear", "zfar"};
// Three vec3 values: where the viewer stands, the point looked at, and the up direction. The first
// two are positions and the third is a direction, a difference the shared type 20 doesn't show.
const ParamDesc P271[] = {{"eye", 20}, {"center", 20}, {"up", 20}, {nullptr, 0}};
const char* const N271[] = {"eye", "center", "up"};
// One int index on a mat4 gives a vec4 (21) and not a float. Reaching a single number takes a
// second index on that vector.
const ParamDesc P272[] = {{"m", 23}, {"i", 2}, {nullptr, 0}};
const char* const N272[] = {"m", "i"};
// Writing takes the matrix by reference (24) and a whole vec4. To change one number, a script
// reads the vector at i, alters a component and writes the vector back; altering the read copy
// alone leaves the matrix as it was.
const ParamDesc P273[] = {{"m", 24}, {"i", 2}, {"val", 21}, {nullptr, 0}};
const char* const N273[] = {"m", "i", "val"};
// The vector on the right makes this Mul return a vec4. The next list has a matrix there and
// belongs to a Mul returning a matrix, so the type of the second argument decides the result type.
const ParamDesc P274[] = {{"m", 23}, {"v", 21}, {nullptr, 0}};
const char* const N274[] = {"m", "v"};
const ParamDesc P275[] = {{"a", 23}, {"b", 23}, {nullptr, 0}};
const char* const N275[] = {"a", "b"};
const ParamDesc P276[] = {{"a", 23}, {"b", 23}, {nullptr, 0}};
const char* const N276[] = {"a", "b"};
const ParamDesc P277[] = {{"a", 23}, {"b", 23}, {nullptr, 0}};
const char* const N277[] = {"a", "b"};
const ParamDesc P278[] = {{"a", 23}, {"b", 23}, {nullptr, 0}};
const char* const N278[] = {"a", "b"};
// The four assigning forms take mat4& (24) as target and a plain mat4 as operand. Their rows
// return void, so their effect is found in the target.
const ParamDesc P279[] = {{"a", 24}, {"b", 23}, {nullptr, 0}};
const char* const N279[] = {"a", "b"};
const ParamDesc P280[] = {{"a", 24}, {"b", 23}, {nullptr, 0}};
const char* const N280[] = {"a", "b"};
const ParamDesc P281[] = {{"a", 24}, {"b", 23}, {nullptr, 0}};
const char* const N281[] = {"a", "b"};
const ParamDesc P282[] = {{"a", 24}, {"b", 23}, {nullptr, 0}};
const char* const N282[] = {"a", "b"};
const ParamDesc P283[] = {{"x", 13}, {"y", 13}, {"w", 13}, {"h", 13}, {nullptr, 0}};
const char* const N283[] = {"x", "y", "w", "h"};
// One template serves four operators, with the operator character as its argument, so the
// character in the native and the method name in the row must agree; the compiler would accept Add
// bound to the minus version. The constructors of special matrices carry the 1 flag and are called
// on the class, returning type 23. Ortho is fully described but still pending.
const MethodDesc M_mat4[] = {{"Init", 1, N(&zb_mat4::Init), 23, nullptr, 0, nullptr},
                             {"Init", 1, N(&zb_mat4::Init_1), 23, P266, 0, N266},
                             {"Scale", 1, N(&zb_mat4::Scale), 23, P267, 0, N267},
                             {"Translate", 1, N(&zb_mat4::Translate), 23, P268, 0, N268},
                             {"Rotate", 1, N(&zb_mat4::Rotate), 23, P269, 0, N269},
                             {"Perspective", 1, N(&zb_mat4::Perspective), 23, P270, 0, N270},
                             {"LookAt", 1, N(&zb_mat4::LookAt), 23, P271, 0, N271},
                             {"Index", 1, N(&zb_mat4::Index), 21, P272, 0, N272},
                             {"Newindex", 1, N(&zb_mat4::Newindex), 3, P273, 0, N273},
                             {"Mul", 1, N(&zb_mat4::MulVec), 21, P274, 0, N274},
                             {"Mul", 1, N(&zb_mat4::Binary<'*'>), 23, P275, 0, N275},
                             {"Add", 1, N(&zb_mat4::Binary<'+'>), 23, P276, 0, N276},
                             {"Sub", 1, N(&zb_mat4::Binary<'-'>), 23, P277, 0, N277},
                             {"Div", 1, N(&zb_mat4::Binary<'/'>), 23, P278, 0, N278},
                             {"MulAssign", 1, N(&zb_mat4::AssignOp<'*'>), 3, P279, 0, N279},
                             {"AddAssign", 1, N(&zb_mat4::AssignOp<'+'>), 3, P280, 0, N280},
                             {"SubAssign", 1, N(&zb_mat4::AssignOp<'-'>), 3, P281, 0, N281},
                             {"DivAssign", 1, N(&zb_mat4::AssignOp<'/'>), 3, P282, 0, N282},
                             {"Ortho", 1, kPending, 23, P283, 0, N283},
                             {}};
// A vec2 from two floats. The point class has the same argument names with int types, so literals
// with and without a fraction lead to different classes.
const ParamDesc P284[] = {{"x", 13}, {"y", 13}, {nullptr, 0}};
const char* const N284[] = {"x", "y"};
const ParamDesc P285[] = {{"i", 19}, {nullptr, 0}};
const char* const N285[] = {"i"};
const ParamDesc P286[] = {{"a", 25}, {"b", 19}, {nullptr, 0}};
const char* const N286[] = {"a", "b"};
// Reading a component by number returns a float (13). The same two floats are reachable as x and y
// through the field table, so index 0 corresponds to offset 0 and index 1 to offset 4.
const ParamDesc P287[] = {{"m", 19}, {"i", 2}, {nullptr, 0}};
const char* const N287[] = {"m", "i"};
// The vector is passed as vec2& (25), because a component of the caller's variable is to change.
// The value v is a float, the only component type there is.
const ParamDesc P288[] = {{"m", 25}, {"i", 2}, {"v", 13}, {nullptr, 0}};
const char* const N288[] = {"m", "i", "v"};
const ParamDesc P289[] = {{"v", 19}, {nullptr, 0}};
const char* const N289[] = {"v"};
const ParamDesc P290[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N290[] = {"a", "b"};
const ParamDesc P291[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N291[] = {"a", "b"};
const ParamDesc P292[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N292[] = {"a", "b"};
const ParamDesc P293[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N293[] = {"a", "b"};
const ParamDesc P294[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N294[] = {"a", "b"};
const ParamDesc P295[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N295[] = {"a", "b"};
// Builds a vector from a direction and a length, in this order. Both are floats, so exchanging
// them passes the type check.
const ParamDesc P296[] = {{"ang", 13}, {"magn", 13}, {nullptr, 0}};
const char* const N296[] = {"ang", "magn"};
// Converts to a point (26), whose coordinates are ints, so fractions can't survive the conversion.
// The way back is the Vec2 method of point, which returns type 19 but can't restore what was lost.
const ParamDesc P297[] = {{"a", 19}, {nullptr, 0}};
const char* const N297[] = {"a"};
// A vector with a single float on the right; the number is applied to the components one by one.
// There is no list with the float on the left, so a product has to be written with the vector
// first.
const ParamDesc P298[] = {{"a", 19}, {"b", 13}, {nullptr, 0}};
const char* const N298[] = {"a", "b"};
const ParamDesc P299[] = {{"a", 19}, {"b", 13}, {nullptr, 0}};
const char* const N299[] = {"a", "b"};
const ParamDesc P300[] = {{"a", 19}, {"b", 13}, {nullptr, 0}};
const char* const N300[] = {"a", "b"};
const ParamDesc P301[] = {{"a", 19}, {"b", 13}, {nullptr, 0}};
const char* const N301[] = {"a", "b"};
// Assigning forms with a float operand: the target is vec2& (25). They sit next to the versions
// with a vec2 operand under the same names, and the second type separates them.
const ParamDesc P302[] = {{"a", 25}, {"b", 13}, {nullptr, 0}};
const char* const N302[] = {"a", "b"};
const ParamDesc P303[] = {{"a", 25}, {"b", 13}, {nullptr, 0}};
const char* const N303[] = {"a", "b"};
const ParamDesc P304[] = {{"a", 25}, {"b", 13}, {nullptr, 0}};
const char* const N304[] = {"a", "b"};
const ParamDesc P305[] = {{"a", 25}, {"b", 13}, {nullptr, 0}};
const char* const N305[] = {"a", "b"};
const ParamDesc P306[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N306[] = {"a", "b"};
const ParamDesc P307[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N307[] = {"a", "b"};
const ParamDesc P308[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N308[] = {"a", "b"};
const ParamDesc P309[] = {{"a", 19}, {"b", 19}, {nullptr, 0}};
const char* const N309[] = {"a", "b"};
// Assigning forms with a vector operand, again on vec2&. Four of these follow for multiply, add,
// subtract and divide, in the order of their rows.
const ParamDesc P310[] = {{"a", 25}, {"b", 19}, {nullptr, 0}};
const char* const N310[] = {"a", "b"};
const ParamDesc P311[] = {{"a", 25}, {"b", 19}, {nullptr, 0}};
const char* const N311[] = {"a", "b"};
const ParamDesc P312[] = {{"a", 25}, {"b", 19}, {nullptr, 0}};
const char* const N312[] = {"a", "b"};
const ParamDesc P313[] = {{"a", 25}, {"b", 19}, {nullptr, 0}};
const char* const N313[] = {"a", "b"};
const ParamDesc P314[] = {{"v", 19}, {nullptr, 0}};
const char* const N314[] = {"v"};
// Methods common to the vector sizes come from a template on the component count, while Init with
// components, FromAngle and Point belong to the two-component class itself. Normalize returns
// void, whereas the property Normalized returns a vector, so one can't be swapped for the other in
// an expression. Operators exist for a vector and for a float on the right, chosen by the type of
// b.
const MethodDesc M_vec2[] = {{"Init", 1, N(&zb_vec<2>::Init), 19, nullptr, 0, nullptr},
                             {"Init", 1, N(&zb_vec2::Init_1), 19, P284, 0, N284},
                             {"Clone", 1, N(&zb_vec<2>::Clone), 19, P285, 0, N285},
                             {"Assign", 1, N(&zb_vec<2>::Assign), 3, P286, 0, N286},
                             {"Index", 1, N(&zb_vec<2>::Index), 13, P287, 0, N287},
                             {"Newindex", 1, N(&zb_vec<2>::Newindex), 3, P288, 0, N288},
                             {"Normalize", 1, N(&zb_vec<2>::Normalize), 3, P289, 0, N289},
                             {"Dot", 1, N(&zb_vec<2>::Dot), 13, P290, 0, N290},
                             {"Reflect", 1, N(&zb_vec<2>::Reflect), 19, P291, 0, N291},
                             {"Distance", 1, N(&zb_vec<2>::Distance), 13, P292, 0, N292},
                             {"Mul", 1, N(&zb_vec<2>::Binary<'*'>), 19, P293, 0, N293},
                             {"Add", 1, N(&zb_vec<2>::Binary<'+'>), 19, P294, 0, N294},
                             {"Sub", 1, N(&zb_vec<2>::Binary<'-'>), 19, P295, 0, N295},
                             {"FromAngle", 1, N(&zb_vec2::FromAngle), 19, P296, 0, N296},
                             {"Point", 1, N(&zb_vec2::Point), 26, P297, 0, N297},
                             {"Mul", 1, N(&zb_vec<2>::BinaryFloat<'*'>), 19, P298, 0, N298},
                             {"Add", 1, N(&zb_vec<2>::BinaryFloat<'+'>), 19, P299, 0, N299},
                             {"Sub", 1, N(&zb_vec<2>::BinaryFloat<'-'>), 19, P300, 0, N300},
                             {"Div", 1, N(&zb_vec<2>::BinaryFloat<'/'>), 19, P301, 0, N301},
                             {"MulAssign", 1, N(&zb_vec<2>::AssignFloat<'*'>), 3, P302, 0, N302},
                             {"AddAssign", 1, N(&zb_vec<2>::AssignFloat<'+'>), 3, P303, 0, N303},
                             {"SubAssign", 1, N(&zb_vec<2>::AssignFloat<'-'>), 3, P304, 0, N304},
                             {"DivAssign", 1, N(&zb_vec<2>::AssignFloat<'/'>), 3, P305, 0, N305},
                             {"Mul", 1, N(&zb_vec<2>::Binary<'*'>), 19, P306, 0, N306},
                             {"Add", 1, N(&zb_vec<2>::Binary<'+'>), 19, P307, 0, N307},
                             {"Sub", 1, N(&zb_vec<2>::Binary<'-'>), 19, P308, 0, N308},
                             {"Div", 1, N(&zb_vec<2>::Binary<'/'>), 19, P309, 0, N309},
                             {"MulAssign", 1, N(&zb_vec<2>::AssignOp<'*'>), 3, P310, 0, N310},
                             {"AddAssign", 1, N(&zb_vec<2>::AssignOp<'+'>), 3, P311, 0, N311},
                             {"SubAssign", 1, N(&zb_vec<2>::AssignOp<'-'>), 3, P312, 0, N312},
                             {"DivAssign", 1, N(&zb_vec<2>::AssignOp<'/'>), 3, P313, 0, N313},
                             {"ToString", 1, N(&zb_vec<2>::ToString), 0, P314, 0, N314},
                             {}};
// The length is a float and the normalised copy is a vec2. Neither has a setter, so a vector can't
// be given a new length by assigning to Len; multiplying by a float does that.
const PropertyDesc R_vec2[] = {
    {"Len", 0, N(&zb_vec<2>::F_Len), nullptr, 13}, {"Normalized", 0, N(&zb_vec<2>::F_Normalized), nullptr, 19}, {}};
// A field row holds name, type index and byte offset. Fields are read straight from the value's
// memory, so the offsets must match the record: two floats of four bytes give 0 and 4, together
// the 8 bytes of the class row.
const ValueFieldDesc F_vec2[] = {{"x", 13, 0}, {"y", 13, 4}, {}};
// The three-component lists use type 20 for the vector and 27 for its reference. The reference
// types of the vectors aren't neighbours of the value types in the type table, so they can't be
// derived by adding one.
const ParamDesc P315[] = {{"x", 13}, {"y", 13}, {"z", 13}, {nullptr, 0}};
const char* const N315[] = {"x", "y", "z"};
const ParamDesc P316[] = {{"i", 20}, {nullptr, 0}};
const char* const N316[] = {"i"};
const ParamDesc P317[] = {{"a", 27}, {"b", 20}, {nullptr, 0}};
const char* const N317[] = {"a", "b"};
const ParamDesc P318[] = {{"m", 20}, {"i", 2}, {nullptr, 0}};
const char* const N318[] = {"m", "i"};
const ParamDesc P319[] = {{"m", 27}, {"i", 2}, {"v", 13}, {nullptr, 0}};
const char* const N319[] = {"m", "i", "v"};
const ParamDesc P320[] = {{"v", 20}, {nullptr, 0}};
const char* const N320[] = {"v"};
const ParamDesc P321[] = {{"a", 20}, {"b", 20}, {nullptr, 0}};
const char* const N321[] = {"a", "b"};
// The order of the operands matters for the cross product: exchanging a and b turns the result
// around. For the dot product described just before, it makes no difference.
const ParamDesc P322[] = {{"a", 20}, {"b", 20}, {nullptr, 0}};
const char* const N322[] = {"a", "b"};
const ParamDesc P323[] = {{"a", 20}, {"b", 20}, {nullptr, 0}};
const char* const N323[] = {"a", "b"};
const ParamDesc P324[] = {{"a", 20}, {"b", 20}, {nullptr, 0}};
const char* const N324[] = {"a", "b"};
// Float on the right of a vec3, for multiply, add, subtract and divide in that order. Adding a
// float therefore shifts all three components by the same amount.
const ParamDesc P325[] = {{"a", 20}, {"b", 13}, {nullptr, 0}};
const char* const N325[] = {"a", "b"};
const ParamDesc P326[] = {{"a", 20}, {"b", 13}, {nullptr, 0}};
const char* const N326[] = {"a", "b"};
const ParamDesc P327[] = {{"a", 20}, {"b", 13}, {nullptr, 0}};
const char* const N327[] = {"a", "b"};
const ParamDesc P328[] = {{"a", 20}, {"b", 13}, {nullptr, 0}};
const char* const N328[] = {"a", "b"};
const ParamDesc P329[] = {{"a", 27}, {"b", 13}, {nullptr, 0}};
const char* const N329[] = {"a", "b"};
const ParamDesc P330[] = {{"a", 27}, {"b", 13}, {nullptr, 0}};
const char* const N330[] = {"a", "b"};
const ParamDesc P331[] = {{"a", 27}, {"b", 13}, {nullptr, 0}};
const char* const N331[] = {"a", "b"};
const ParamDesc P332[] = {{"a", 27}, {"b", 13}, {nullptr, 0}};
const char* const N332[] = {"a", "b"};
const ParamDesc P333[] = {{"a", 20}, {"b", 20}, {nullptr, 0}};
const char* const N333[] = {"a", "b"};
const ParamDesc P334[] = {{"a", 20}, {"b", 20}, {nullptr, 0}};
const char* const N334[] = {"a", "b"};
const ParamDesc P335[] = {{"a", 20}, {"b", 20}, {nullptr, 0}};
const char* const N335[] = {"a", "b"};
const ParamDesc P336[] = {{"a", 20}, {"b", 20}, {nullptr, 0}};
const char* const N336[] = {"a", "b"};
// With a vec3 operand the assigning forms combine matching components: x with x, y with y, z with
// z. Multiplying this way is not the dot product, which has a row of its own and returns a float.
const ParamDesc P337[] = {{"a", 27}, {"b", 20}, {nullptr, 0}};
const char* const N337[] = {"a", "b"};
const ParamDesc P338[] = {{"a", 27}, {"b", 20}, {nullptr, 0}};
const char* const N338[] = {"a", "b"};
const ParamDesc P339[] = {{"a", 27}, {"b", 20}, {nullptr, 0}};
const char* const N339[] = {"a", "b"};
const ParamDesc P340[] = {{"a", 27}, {"b", 20}, {nullptr, 0}};
const char* const N340[] = {"a", "b"};
const ParamDesc P341[] = {{"v", 20}, {nullptr, 0}};
const char* const N341[] = {"v"};
// The same template as for vec2, with 3 in each template argument. When rows are copied between
// the sizes, three things have to change together: the template argument, the return type and the
// numbers of the lists. A native for the wrong size would still compile, because N accepts any
// function. Cross exists for this size alone.
const MethodDesc M_vec3[] = {{"Init", 1, N(&zb_vec<3>::Init), 20, nullptr, 0, nullptr},
                             {"Init", 1, N(&zb_vec3::Init_1), 20, P315, 0, N315},
                             {"Clone", 1, N(&zb_vec<3>::Clone), 20, P316, 0, N316},
                             {"Assign", 1, N(&zb_vec<3>::Assign), 3, P317, 0, N317},
                             {"Index", 1, N(&zb_vec<3>::Index), 13, P318, 0, N318},
                             {"Newindex", 1, N(&zb_vec<3>::Newindex), 3, P319, 0, N319},
                             {"Normalize", 1, N(&zb_vec<3>::Normalize), 3, P320, 0, N320},
                             {"Dot", 1, N(&zb_vec<3>::Dot), 13, P321, 0, N321},
                             {"Cross", 1, N(&zb_vec3::Cross), 20, P322, 0, N322},
                             {"Reflect", 1, N(&zb_vec<3>::Reflect), 20, P323, 0, N323},
                             {"Distance", 1, N(&zb_vec<3>::Distance), 13, P324, 0, N324},
                             {"Mul", 1, N(&zb_vec<3>::BinaryFloat<'*'>), 20, P325, 0, N325},
                             {"Add", 1, N(&zb_vec<3>::BinaryFloat<'+'>), 20, P326, 0, N326},
                             {"Sub", 1, N(&zb_vec<3>::BinaryFloat<'-'>), 20, P327, 0, N327},
                             {"Div", 1, N(&zb_vec<3>::BinaryFloat<'/'>), 20, P328, 0, N328},
                             {"MulAssign", 1, N(&zb_vec<3>::AssignFloat<'*'>), 3, P329, 0, N329},
                             {"AddAssign", 1, N(&zb_vec<3>::AssignFloat<'+'>), 3, P330, 0, N330},
                             {"SubAssign", 1, N(&zb_vec<3>::AssignFloat<'-'>), 3, P331, 0, N331},
                             {"DivAssign", 1, N(&zb_vec<3>::AssignFloat<'/'>), 3, P332, 0, N332},
                             {"Mul", 1, N(&zb_vec<3>::Binary<'*'>), 20, P333, 0, N333},
                             {"Add", 1, N(&zb_vec<3>::Binary<'+'>), 20, P334, 0, N334},
                             {"Sub", 1, N(&zb_vec<3>::Binary<'-'>), 20, P335, 0, N335},
                             {"Div", 1, N(&zb_vec<3>::Binary<'/'>), 20, P336, 0, N336},
                             {"MulAssign", 1, N(&zb_vec<3>::AssignOp<'*'>), 3, P337, 0, N337},
                             {"AddAssign", 1, N(&zb_vec<3>::AssignOp<'+'>), 3, P338, 0, N338},
                             {"SubAssign", 1, N(&zb_vec<3>::AssignOp<'-'>), 3, P339, 0, N339},
                             {"DivAssign", 1, N(&zb_vec<3>::AssignOp<'/'>), 3, P340, 0, N340},
                             {"ToString", 1, N(&zb_vec<3>::ToString), 0, P341, 0, N341},
                             {}};
const PropertyDesc R_vec3[] = {
    {"Len", 0, N(&zb_vec<3>::F_Len), nullptr, 13}, {"Normalized", 0, N(&zb_vec<3>::F_Normalized), nullptr, 20}, {}};
// The third float sits at 8, making 12 bytes. No padding follows, so consecutive vec3 values in
// memory are 12 bytes apart and not 16.
const ValueFieldDesc F_vec3[] = {{"x", 13, 0}, {"y", 13, 4}, {"z", 13, 8}, {}};
// Four components in the order x, y, z, w, with w last. This is also the order of the byte
// offsets, 0, 4, 8 and 12.
const ParamDesc P342[] = {{"x", 13}, {"y", 13}, {"z", 13}, {"w", 13}, {nullptr, 0}};
const char* const N342[] = {"x", "y", "z", "w"};
const ParamDesc P343[] = {{"i", 21}, {nullptr, 0}};
const char* const N343[] = {"i"};
const ParamDesc P344[] = {{"a", 28}, {"b", 21}, {nullptr, 0}};
const char* const N344[] = {"a", "b"};
const ParamDesc P345[] = {{"m", 21}, {"i", 2}, {nullptr, 0}};
const char* const N345[] = {"m", "i"};
// The target is vec4& (28), followed by the int index and the float to store. A mat4 can't be
// written through this in one step, since indexing a matrix hands out a vec4 value.
const ParamDesc P346[] = {{"m", 28}, {"i", 2}, {"v", 13}, {nullptr, 0}};
const char* const N346[] = {"m", "i", "v"};
const ParamDesc P347[] = {{"v", 21}, {nullptr, 0}};
const char* const N347[] = {"v"};
const ParamDesc P348[] = {{"a", 21}, {"b", 21}, {nullptr, 0}};
const char* const N348[] = {"a", "b"};
const ParamDesc P349[] = {{"a", 21}, {"b", 21}, {nullptr, 0}};
const char* const N349[] = {"a", "b"};
const ParamDesc P350[] = {{"a", 21}, {"b", 21}, {nullptr, 0}};
const char* const N350[] = {"a", "b"};
const ParamDesc P351[] = {{"a", 21}, {"b", 13}, {nullptr, 0}};
const char* const N351[] = {"a", "b"};
const ParamDesc P352[] = {{"a", 21}, {"b", 13}, {nullptr, 0}};
const char* const N352[] = {"a", "b"};
const ParamDesc P353[] = {{"a", 21}, {"b", 13}, {nullptr, 0}};
const char* const N353[] = {"a", "b"};
const ParamDesc P354[] = {{"a", 21}, {"b", 13}, {nullptr, 0}};
const char* const N354[] = {"a", "b"};
const ParamDesc P355[] = {{"a", 28}, {"b", 13}, {nullptr, 0}};
const char* const N355[] = {"a", "b"};
const ParamDesc P356[] = {{"a", 28}, {"b", 13}, {nullptr, 0}};
const char* const N356[] = {"a", "b"};
const ParamDesc P357[] = {{"a", 28}, {"b", 13}, {nullptr, 0}};
const char* const N357[] = {"a", "b"};
const ParamDesc P358[] = {{"a", 28}, {"b", 13}, {nullptr, 0}};
const char* const N358[] = {"a", "b"};
const ParamDesc P359[] = {{"a", 21}, {"b", 21}, {nullptr, 0}};
const char* const N359[] = {"a", "b"};
const ParamDesc P360[] = {{"a", 21}, {"b", 21}, {nullptr, 0}};
const char* const N360[] = {"a", "b"};
const ParamDesc P361[] = {{"a", 21}, {"b", 21}, {nullptr, 0}};
const char* const N361[] = {"a", "b"};
const ParamDesc P362[] = {{"a", 21}, {"b", 21}, {nullptr, 0}};
const char* const N362[] = {"a", "b"};
// Operand and target are both four-component vectors here, types 21 and 28. There is no overload
// mixing sizes, so a vec3 must be extended by hand before it can be added.
const ParamDesc P363[] = {{"a", 28}, {"b", 21}, {nullptr, 0}};
const char* const N363[] = {"a", "b"};
const ParamDesc P364[] = {{"a", 28}, {"b", 21}, {nullptr, 0}};
const char* const N364[] = {"a", "b"};
const ParamDesc P365[] = {{"a", 28}, {"b", 21}, {nullptr, 0}};
const char* const N365[] = {"a", "b"};
const ParamDesc P366[] = {{"a", 28}, {"b", 21}, {nullptr, 0}};
const char* const N366[] = {"a", "b"};
const ParamDesc P367[] = {{"v", 21}, {nullptr, 0}};
const char* const N367[] = {"v"};
// Apart from the four-float constructor this table consists of the shared vector template with 4
// as its argument. Reflect and Lerp-like helpers return the type of their input, while Dot,
// Distance and Index return a float. The row for Assign is duplicated in the class table, so both
// have to name the same native.
const MethodDesc M_vec4[] = {{"Init", 1, N(&zb_vec<4>::Init), 21, nullptr, 0, nullptr},
                             {"Init", 1, N(&zb_vec4::Init_1), 21, P342, 0, N342},
                             {"Clone", 1, N(&zb_vec<4>::Clone), 21, P343, 0, N343},
                             {"Assign", 1, N(&zb_vec<4>::Assign), 3, P344, 0, N344},
                             {"Index", 1, N(&zb_vec<4>::Index), 13, P345, 0, N345},
                             {"Newindex", 1, N(&zb_vec<4>::Newindex), 3, P346, 0, N346},
                             {"Normalize", 1, N(&zb_vec<4>::Normalize), 3, P347, 0, N347},
                             {"Dot", 1, N(&zb_vec<4>::Dot), 13, P348, 0, N348},
                             {"Reflect", 1, N(&zb_vec<4>::Reflect), 21, P349, 0, N349},
                             {"Distance", 1, N(&zb_vec<4>::Distance), 13, P350, 0, N350},
                             {"Mul", 1, N(&zb_vec<4>::BinaryFloat<'*'>), 21, P351, 0, N351},
                             {"Add", 1, N(&zb_vec<4>::BinaryFloat<'+'>), 21, P352, 0, N352},
                             {"Sub", 1, N(&zb_vec<4>::BinaryFloat<'-'>), 21, P353, 0, N353},
                             {"Div", 1, N(&zb_vec<4>::BinaryFloat<'/'>), 21, P354, 0, N354},
                             {"MulAssign", 1, N(&zb_vec<4>::AssignFloat<'*'>), 3, P355, 0, N355},
                             {"AddAssign", 1, N(&zb_vec<4>::AssignFloat<'+'>), 3, P356, 0, N356},
                             {"SubAssign", 1, N(&zb_vec<4>::AssignFloat<'-'>), 3, P357, 0, N357},
                             {"DivAssign", 1, N(&zb_vec<4>::AssignFloat<'/'>), 3, P358, 0, N358},
                             {"Mul", 1, N(&zb_vec<4>::Binary<'*'>), 21, P359, 0, N359},
                             {"Add", 1, N(&zb_vec<4>::Binary<'+'>), 21, P360, 0, N360},
                             {"Sub", 1, N(&zb_vec<4>::Binary<'-'>), 21, P361, 0, N361},
                             {"Div", 1, N(&zb_vec<4>::Binary<'/'>), 21, P362, 0, N362},
                             {"MulAssign", 1, N(&zb_vec<4>::AssignOp<'*'>), 3, P363, 0, N363},
                             {"AddAssign", 1, N(&zb_vec<4>::AssignOp<'+'>), 3, P364, 0, N364},
                             {"SubAssign", 1, N(&zb_vec<4>::AssignOp<'-'>), 3, P365, 0, N365},
                             {"DivAssign", 1, N(&zb_vec<4>::AssignOp<'/'>), 3, P366, 0, N366},
                             {"ToString", 1, N(&zb_vec<4>::ToString), 0, P367, 0, N367},
                             {}};
const PropertyDesc R_vec4[] = {
    {"Len", 0, N(&zb_vec<4>::F_Len), nullptr, 13}, {"Normalized", 0, N(&zb_vec<4>::F_Normalized), nullptr, 21}, {}};
// Sixteen bytes in total, the same as the size in the class row. A Color has four floats at these
// offsets as well, but with other field names and a type of its own, so the two don't convert into
// each other by type.
const ValueFieldDesc F_vec4[] = {{"x", 13, 0}, {"y", 13, 4}, {"z", 13, 8}, {"w", 13, 12}, {}};
// Both coordinates are ints (2). This is the main difference from vec2 and the reason why point
// has separate arithmetic natives instead of the shared vector template.
const ParamDesc P368[] = {{"x", 2}, {"y", 2}, {nullptr, 0}};
const char* const N368[] = {"x", "y"};
const ParamDesc P369[] = {{"i", 26}, {nullptr, 0}};
const char* const N369[] = {"i"};
const ParamDesc P370[] = {{"a", 29}, {"b", 26}, {nullptr, 0}};
const char* const N370[] = {"a", "b"};
const ParamDesc P371[] = {{"a", 26}, {"b", 26}, {nullptr, 0}};
const char* const N371[] = {"a", "b"};
const ParamDesc P372[] = {{"a", 26}, {"b", 26}, {nullptr, 0}};
const char* const N372[] = {"a", "b"};
const ParamDesc P373[] = {{"a", 26}, {"b", 26}, {nullptr, 0}};
const char* const N373[] = {"a", "b"};
const ParamDesc P374[] = {{"a", 26}, {"b", 26}, {nullptr, 0}};
const char* const N374[] = {"a", "b"};
const ParamDesc P375[] = {{"a", 29}, {"b", 26}, {nullptr, 0}};
const char* const N375[] = {"a", "b"};
const ParamDesc P376[] = {{"a", 29}, {"b", 26}, {nullptr, 0}};
const char* const N376[] = {"a", "b"};
// Multiplication and division by an int. The result is a point again, so a division that doesn't
// come out even has to lose its fraction.
const ParamDesc P377[] = {{"a", 26}, {"b", 2}, {nullptr, 0}};
const char* const N377[] = {"a", "b"};
const ParamDesc P378[] = {{"a", 26}, {"b", 2}, {nullptr, 0}};
const char* const N378[] = {"a", "b"};
const ParamDesc P379[] = {{"a", 29}, {"b", 2}, {nullptr, 0}};
const char* const N379[] = {"a", "b"};
const ParamDesc P380[] = {{"a", 29}, {"b", 2}, {nullptr, 0}};
const char* const N380[] = {"a", "b"};
// The same two operations with a float factor. The result type stays point, so the products are
// brought back to ints: scaling by 0.5 can't keep a half.
const ParamDesc P381[] = {{"a", 26}, {"b", 13}, {nullptr, 0}};
const char* const N381[] = {"a", "b"};
const ParamDesc P382[] = {{"a", 26}, {"b", 13}, {nullptr, 0}};
const char* const N382[] = {"a", "b"};
const ParamDesc P383[] = {{"a", 29}, {"b", 13}, {nullptr, 0}};
const char* const N383[] = {"a", "b"};
const ParamDesc P384[] = {{"a", 29}, {"b", 13}, {nullptr, 0}};
const char* const N384[] = {"a", "b"};
const ParamDesc P385[] = {{"v", 26}, {nullptr, 0}};
const char* const N385[] = {"v"};
// Point to vec2, int to float. A float holds whole numbers exactly up to 16777216, so coordinates
// within that range pass through unchanged.
const ParamDesc P386[] = {{"p", 26}, {nullptr, 0}};
const char* const N386[] = {"p"};
// The natives of the operators carry the operand type in their name, wxPoint, int or float, and
// the list in the same row has to match it: 26, 2 or 13. Since N drops the signature, a float list
// next to an int native would compile and pass the operand wrongly. Eq and Neq return bool; the
// vector classes have no such rows.
const MethodDesc M_point[] = {{"Init", 1, N(&zb_point::Init), 26, nullptr, 0, nullptr},
                              {"Init", 1, N(&zb_point::Init_1), 26, P368, 0, N368},
                              {"Clone", 1, N(&zb_point::Clone), 26, P369, 0, N369},
                              {"Assign", 1, N(&zb_point::Assign), 3, P370, 0, N370},
                              {"Eq", 1, N(&zb_point::Eq), 7, P371, 0, N371},
                              {"Neq", 1, N(&zb_point::Neq), 7, P372, 0, N372},
                              {"Add", 1, N(&_f_zb_point::Add_wxPoint), 26, P373, 0, N373},
                              {"Sub", 1, N(&_f_zb_point::Sub_wxPoint), 26, P374, 0, N374},
                              {"AddAssign", 1, N(&_f_zb_point::AddAssign_wxPoint), 3, P375, 0, N375},
                              {"SubAssign", 1, N(&_f_zb_point::SubAssign_wxPoint), 3, P376, 0, N376},
                              {"Mul", 1, N(&_f_zb_point::Mul_int), 26, P377, 0, N377},
                              {"Div", 1, N(&_f_zb_point::Div_int), 26, P378, 0, N378},
                              {"MulAssign", 1, N(&_f_zb_point::MulAssign_int), 3, P379, 0, N379},
                              {"DivAssign", 1, N(&_f_zb_point::DivAssign_int), 3, P380, 0, N380},
                              {"Mul", 1, N(&_f_zb_point::Mul_float), 26, P381, 0, N381},
                              {"Div", 1, N(&_f_zb_point::Div_float), 26, P382, 0, N382},
                              {"MulAssign", 1, N(&_f_zb_point::MulAssign_float), 3, P383, 0, N383},
                              {"DivAssign", 1, N(&_f_zb_point::DivAssign_float), 3, P384, 0, N384},
                              {"ToString", 1, N(&zb_point::ToString), 0, P385, 0, N385},
                              {"Vec2", 1, N(&zb_point::Vec2), 19, P386, 0, N386},
                              {}};
// Two ints at 0 and 4 fill the 8 bytes that the size check on wxPoint secures. A MouseEvent embeds
// a whole point, so its layout depends on this size too.
const ValueFieldDesc F_point[] = {{"x", 2, 0}, {"y", 2, 4}, {}};
// Position first, then extent: w and h are a width and a height and not a second corner. The
// rectangle from 10 to 30 is given as x 10 and w 20.
const ParamDesc P387[] = {{"x", 2}, {"y", 2}, {"w", 2}, {"h", 2}, {nullptr, 0}};
const char* const N387[] = {"x", "y", "w", "h"};
const ParamDesc P388[] = {{"a", 31}, {"b", 30}, {nullptr, 0}};
const char* const N388[] = {"a", "b"};
// Destination first, source second, and the row returns void. The Clone of the vectors works the
// other way, taking one value and returning the copy. The class row receives this native in the
// same slot, so the two shapes meet there.
const ParamDesc P389[] = {{"to", 30}, {"i", 30}, {nullptr, 0}};
const char* const N389[] = {"to", "i"};
const ParamDesc P390[] = {{"i", 30}, {nullptr, 0}};
const char* const N390[] = {"i"};
const MethodDesc M_rect[] = {
    {"Init", 1, N(&zb_rect::Init), 30, nullptr, 0, nullptr},  {"Init", 1, N(&zb_rect::Init_1), 30, P387, 0, N387},
    {"Assign", 1, N(&zb_rect::Assign), 3, P388, 0, N388},     {"Clone", 1, N(&zb_rect::Clone), 3, P389, 0, N389},
    {"ToString", 1, N(&zb_rect::ToString), 0, P390, 0, N390}, {}};
// Four ints in the order of the constructor, ending at byte 16. There are no fields for the right
// or lower edge; they follow from x + w and y + h.
const ValueFieldDesc F_rect[] = {{"x", 2, 0}, {"y", 2, 4}, {"w", 2, 8}, {"h", 2, 12}, {}};
// A colour given as one int, against four floats in the next list. The property Int goes in the
// opposite direction and returns type 2.
const ParamDesc P391[] = {{"color", 2}, {nullptr, 0}};
const char* const N391[] = {"color"};
const ParamDesc P392[] = {{"r", 13}, {"g", 13}, {"b", 13}, {"a", 13}, {nullptr, 0}};
const char* const N392[] = {"r", "g", "b", "a"};
// The target is Color& (33) although it is called to, the name the two-argument Clone lists use
// for their destination. The type, not the name, shows that this is an assignment.
const ParamDesc P393[] = {{"to", 33}, {"i", 32}, {nullptr, 0}};
const char* const N393[] = {"to", "i"};
const ParamDesc P394[] = {{"i", 32}, {nullptr, 0}};
const char* const N394[] = {"i"};
const ParamDesc P395[] = {{"a", 32}, {"b", 32}, {"f", 13}, {nullptr, 0}};
// Four floats with alpha at the end. The argument called v is the third HSV component here, not a
// vector as in the lists above.
const char* const N395[] = {"a", "b", "f"};
const ParamDesc P396[] = {{"h", 13}, {"s", 13}, {"v", 13}, {"a", 13}, {nullptr, 0}};
const char* const N396[] = {"h", "s", "v", "a"};
const ParamDesc P397[] = {{"r", 32}, {nullptr, 0}};
const char* const N397[] = {"r"};
// ToHSV takes a Color and also returns a Color, so its result carries HSV numbers in fields still
// named R, G and B. Such a value must go back through FromHSV before it is used as a colour again.
// Clone returns the copy here, unlike the one of rect.
const MethodDesc M_Color[] = {{"Init", 1, N(&zb_Color::Init), 32, nullptr, 0, nullptr},
                              {"Init", 1, N(&zb_Color::Init_1), 32, P391, 0, N391},
                              {"Init", 1, N(&zb_Color::Init_2), 32, P392, 0, N392},
                              {"Assign", 1, N(&zb_Color::Assign), 3, P393, 0, N393},
                              {"Clone", 1, N(&zb_Color::Clone), 32, P394, 0, N394},
                              {"Interpolate", 1, N(&zb_Color::Interpolate), 32, P395, 0, N395},
                              {"FromHSV", 1, N(&zb_Color::FromHSV), 32, P396, 0, N396},
                              {"ToHSV", 1, N(&zb_Color::ToHSV), 32, P397, 0, N397},
                              {}};
// White and Black are values of the class, marked 1, and Int belongs to an instance, marked 0.
// With no setter on any of them, the two constants can't be replaced by a script.
const PropertyDesc R_Color[] = {{"White", 1, N(&zb_Color::F_White), nullptr, 32},
                                {"Black", 1, N(&zb_Color::F_Black), nullptr, 32},
                                {"Int", 0, N(&zb_Color::F_Int), nullptr, 2},
                                {}};
// Capital letters in the field names, while the constructor's arguments are lower case. Each
// channel is a float of four bytes, so a Color takes 16 bytes, not the 4 of its packed int form.
const ValueFieldDesc F_Color[] = {{"R", 13, 0}, {"G", 13, 4}, {"B", 13, 8}, {"A", 13, 12}, {}};
// A range is made from start and end alone. The record has a third int, stride, which no
// constructor argument sets, so it has to be written as a field.
const ParamDesc P398[] = {{"start", 2}, {"end", 2}, {nullptr, 0}};
const char* const N398[] = {"start", "end"};
const ParamDesc P399[] = {{"i", 8}, {nullptr, 0}};
const char* const N399[] = {"i"};
const ParamDesc P400[] = {{"v", 8}, {nullptr, 0}};
const char* const N400[] = {"v"};
const ParamDesc P401[] = {{"r", 8}, {nullptr, 0}};
const char* const N401[] = {"r"};
const ParamDesc P402[] = {{"r", 8}, {nullptr, 0}};
const char* const N402[] = {"r"};
const ParamDesc P403[] = {{"r", 8}, {nullptr, 0}};
const char* const N403[] = {"r"};
// The range is called _r and stands first, followed by the int to test. The two strings use the
// same name for the range in their index methods.
const ParamDesc P404[] = {{"_r", 8}, {"i", 2}, {nullptr, 0}};
const char* const N404[] = {"_r", "i"};
// A float goes in and a float comes out, although the bounds of a range are ints. Contains, by
// comparison, tests an int.
const ParamDesc P405[] = {{"r", 8}, {"f", 13}, {nullptr, 0}};
const char* const N405[] = {"r", "f"};
// ToArray and Shuffled return int[] (34), so they create an array with an entry for each element,
// which grows with the length of the range. Random returns a single int. Only the class-level flag
// 1 appears, because the range is listed as the first argument in each row that works on one.
const MethodDesc M_range[] = {{"Init", 1, N(&zb_range::Init), 8, nullptr, 0, nullptr},
                              {"Init", 1, N(&zb_range::Init_1), 8, P398, 0, N398},
                              {"Clone", 1, N(&zb_range::Clone), 8, P399, 0, N399},
                              {"ToString", 1, N(&zb_range::ToString), 0, P400, 0, N400},
                              {"ToArray", 1, N(&zb_range::ToArray), 34, P401, 0, N401},
                              {"Shuffled", 1, N(&zb_range::Shuffled), 34, P402, 0, N402},
                              {"Random", 1, N(&zb_range::Random), 2, P403, 0, N403},
                              {"Contains", 1, N(&zb_range::Contains), 7, P404, 0, N404},
                              {"Map", 1, N(&zb_range::Map), 13, P405, 0, N405},
                              {}};
const PropertyDesc R_range[] = {{"Upper", 0, N(&zb_range::F_Upper), nullptr, 2}, {}};
// Three ints, 12 bytes. The class row gives a size of 0 for range in spite of these fields, so the
// size there can't be used to reserve memory for one.
const ValueFieldDesc F_range[] = {{"start", 2, 0}, {"end", 2, 4}, {"stride", 2, 8}, {}};
// The sprite is passed by its value type 35 even for clean-up. The lists for Clone below again put
// the destination first.
const ParamDesc P406[] = {{"s", 35}, {nullptr, 0}};
const char* const N406[] = {"s"};
const ParamDesc P407[] = {{"a", 36}, {"b", 35}, {nullptr, 0}};
const char* const N407[] = {"a", "b"};
const ParamDesc P408[] = {{"to", 35}, {"i", 35}, {nullptr, 0}};
const char* const N408[] = {"to", "i"};
const ParamDesc P409[] = {{"i", 35}, {nullptr, 0}};
const char* const N409[] = {"i"};
const ParamDesc P410[] = {{"i", 35}, {nullptr, 0}};
const char* const N410[] = {"i"};
const ParamDesc P411[] = {{"i", 35}, {"path", 0}, {nullptr, 0}};
const char* const N411[] = {"i", "path"};
// A sprite owns something that has to be released, as its class row names a clean-up native beside
// clone and assign. Copying the 64 bytes by hand would leave two owners of one resource, so copies
// belong to Clone and Assign. The path is reached through two methods and not through a property.
const MethodDesc M_sprite[] = {{"CleanUp", 1, N(&zb_sprite::CleanUp), 3, P406, 0, N406},
                               {"Init", 1, N(&zb_sprite::Init), 35, nullptr, 0, nullptr},
                               {"Assign", 1, N(&zb_sprite::Assign), 3, P407, 0, N407},
                               {"Clone", 1, N(&zb_sprite::Clone), 3, P408, 0, N408},
                               {"ToString", 1, N(&zb_sprite::ToString), 0, P409, 0, N409},
                               {"GetPath", 1, N(&zb_sprite::GetPath), 0, P410, 0, N410},
                               {"SetPath", 1, N(&zb_sprite::SetPath), 3, P411, 0, N411},
                               {}};
const ParamDesc P412[] = {{"s", 37}, {nullptr, 0}};
const char* const N412[] = {"s"};
const ParamDesc P413[] = {{"a", 38}, {"b", 37}, {nullptr, 0}};
const char* const N413[] = {"a", "b"};
const ParamDesc P414[] = {{"to", 37}, {"i", 37}, {nullptr, 0}};
const char* const N414[] = {"to", "i"};
const ParamDesc P415[] = {{"i", 37}, {nullptr, 0}};
const char* const N415[] = {"i"};
// The same life cycle as for sprites: clean-up, clone with the destination first, and assign
// through a reference. There is no row that sets or reads the text itself apart from ToString, and
// no field table describes the 40 bytes.
const MethodDesc M_text[] = {
    {"CleanUp", 1, N(&zb_text::CleanUp), 3, P412, 0, N412},   {"Init", 1, N(&zb_text::Init), 37, nullptr, 0, nullptr},
    {"Assign", 1, N(&zb_text::Assign), 3, P413, 0, N413},     {"Clone", 1, N(&zb_text::Clone), 3, P414, 0, N414},
    {"ToString", 1, N(&zb_text::ToString), 0, P415, 0, N415}, {}};
const ParamDesc P416[] = {{"s", 39}, {nullptr, 0}};
const char* const N416[] = {"s"};
const ParamDesc P417[] = {{"path", 0}, {nullptr, 0}};
const char* const N417[] = {"path"};
const ParamDesc P418[] = {{"to", 39}, {"i", 39}, {nullptr, 0}};
const char* const N418[] = {"to", "i"};
const ParamDesc P419[] = {{"a", 40}, {"b", 39}, {nullptr, 0}};
const char* const N419[] = {"a", "b"};
const ParamDesc P420[] = {{"i", 39}, {nullptr, 0}};
const char* const N420[] = {"i"};
// A path can be built from a string and turned back into one, both as narrow strings of type 0.
// The class row says 24 bytes with its own clean-up, so a path held inside another record has to
// be released with it.
const MethodDesc M_path[] = {{"CleanUp", 1, N(&zb_path::CleanUp), 3, P416, 0, N416},
                             {"Init", 1, N(&zb_path::Init), 39, nullptr, 0, nullptr},
                             {"Init", 1, N(&zb_path::Init_1), 39, P417, 0, N417},
                             {"Clone", 1, N(&zb_path::Clone), 3, P418, 0, N418},
                             {"Assign", 1, N(&zb_path::Assign), 3, P419, 0, N419},
                             {"ToString", 1, N(&zb_path::ToString), 0, P420, 0, N420},
                             {}};
// Pattern and options are both strings. The options come second, and there is no shorter list, so
// a call has to give them even when none are wanted.
const ParamDesc P421[] = {{"regex", 0}, {"options", 0}, {nullptr, 0}};
const char* const N421[] = {"regex", "options"};
const ParamDesc P422[] = {{"text", 0}, {nullptr, 0}};
const char* const N422[] = {"text"};
const ParamDesc P423[] = {{"index", 2}, {nullptr, 0}};
const char* const N423[] = {"index"};
const ParamDesc P424[] = {{"index", 2}, {nullptr, 0}};
const char* const N424[] = {"index"};
// The callback is of type 42, a function taking a Regex and returning nothing. It gets the Regex
// object and not the matched text, so it has to ask that object for the groups.
const ParamDesc P425[] = {{"text", 0}, {"callback", 42}, {nullptr, 0}};
const char* const N425[] = {"text", "callback"};
const ParamDesc P426[] = {{"text", 0}, {"replace", 0}, {nullptr, 0}};
const char* const N426[] = {"text", "replace"};
// The argument is named replace like the string in the list before, but here it is type 43, a
// function from Regex to string. The row using it is Map, so the two don't compete as overloads.
const ParamDesc P427[] = {{"text", 0}, {"replace", 43}, {nullptr, 0}};
const char* const N427[] = {"text", "replace"};
const ParamDesc P428[] = {{"text", 0}, {nullptr, 0}};
const char* const N428[] = {"text"};
// Init is called on the class and the rest on an instance, hence the flag 0 and lists without a
// receiver. Group, BeforeMatch and AfterMatch take no text, so their answer can only come from
// what the object holds after a match: call Match first. They return ranges (8), while the forms
// ending in Text return strings. Using the same object for another match in between changes what
// they refer to.
const MethodDesc M_Regex[] = {{"Init", 1, N(&zb_Regex::Init), 41, P421, 0, N421},
                              {"Match", 0, N(&zb_Regex::Match), 7, P422, 0, N422},
                              {"BeforeMatch", 0, N(&zb_Regex::BeforeMatch), 8, nullptr, 0, nullptr},
                              {"AfterMatch", 0, N(&zb_Regex::AfterMatch), 8, nullptr, 0, nullptr},
                              {"Group", 0, N(&zb_Regex::Group), 8, P423, 0, N423},
                              {"BeforeMatchText", 0, N(&zb_Regex::BeforeMatchText), 0, nullptr, 0, nullptr},
                              {"AfterMatchText", 0, N(&zb_Regex::AfterMatchText), 0, nullptr, 0, nullptr},
                              {"GroupText", 0, N(&zb_Regex::GroupText), 0, P424, 0, N424},
                              {"MatchAll", 0, N(&zb_Regex::MatchAll), 3, P425, 0, N425},
                              {"Replace", 0, N(&zb_Regex::Replace), 0, P426, 0, N426},
                              {"Map", 0, N(&zb_Regex::Map), 0, P427, 0, N427},
                              {"Split", 0, N(&zb_Regex::Split), 9, P428, 0, N428},
                              {}};
// Year, then mm, then d, all ints. The native can't notice by type when day and month are
// exchanged, as in 3, 4 for 4, 3.
const ParamDesc P429[] = {{"y", 2}, {"mm", 2}, {"d", 2}, {nullptr, 0}};
const char* const N429[] = {"y", "mm", "d"};
// The names mm and m are different arguments: mm is the second and stands before d, m is the fifth
// and stands after h. Keep the two apart when reordering the names array.
const ParamDesc P430[] = {{"y", 2}, {"mm", 2}, {"d", 2}, {"h", 2}, {"m", 2}, {"s", 2}, {nullptr, 0}};
const char* const N430[] = {"y", "mm", "d", "h", "m", "s"};
const ParamDesc P431[] = {{"year", 2}, {nullptr, 0}};
const char* const N431[] = {"year"};
const ParamDesc P432[] = {{"year", 2}, {"month", 2}, {nullptr, 0}};
const char* const N432[] = {"year", "month"};
// The time is passed as a value (44) and the row returns a DateTime, so the result has to be
// stored; the variable passed in isn't a reference. The lists for months, days, hours, minutes and
// seconds follow the same shape.
const ParamDesc P433[] = {{"tt", 44}, {"years", 2}, {nullptr, 0}};
const char* const N433[] = {"tt", "years"};
const ParamDesc P434[] = {{"tt", 44}, {"months", 2}, {nullptr, 0}};
const char* const N434[] = {"tt", "months"};
const ParamDesc P435[] = {{"tt", 44}, {"days", 2}, {nullptr, 0}};
const char* const N435[] = {"tt", "days"};
const ParamDesc P436[] = {{"tt", 44}, {"hours", 2}, {nullptr, 0}};
const char* const N436[] = {"tt", "hours"};
const ParamDesc P437[] = {{"tt", 44}, {"min", 2}, {nullptr, 0}};
const char* const N437[] = {"tt", "min"};
const ParamDesc P438[] = {{"tt", 44}, {"sec", 2}, {nullptr, 0}};
const char* const N438[] = {"tt", "sec"};
const ParamDesc P439[] = {{"t", 44}, {nullptr, 0}};
const char* const N439[] = {"t"};
const ParamDesc P440[] = {{"t", 44}, {"format", 0}, {nullptr, 0}};
const char* const N440[] = {"t", "format"};
const ParamDesc P441[] = {{"date", 0}, {nullptr, 0}};
const char* const N441[] = {"date"};
const ParamDesc P442[] = {{"date", 0}, {"format", 0}, {nullptr, 0}};
const char* const N442[] = {"date", "format"};
// The last argument is DateTime& (45), the place where the parsed time is delivered, since the
// row's own result is a bool. It should be looked at only after the call returned true.
const ParamDesc P443[] = {{"date", 0}, {"format", 0}, {"ref_dateTime", 45}, {nullptr, 0}};
const char* const N443[] = {"date", "format", "ref_dateTime"};
const ParamDesc P444[] = {{"a", 44}, {"b", 44}, {nullptr, 0}};
const char* const N444[] = {"a", "b"};
// Functions on times take the time as an argument, so they carry the flag 1 like those of the
// basic types. Parse returns a DateTime directly and has no result for text it can't read, which
// is what separates it from TryParse with its bool. DaysInMonth needs the year too, because
// February depends on it. Diff returns a double.
const MethodDesc M_DateTime[] = {{"Init", 1, N(&zb_DateTime::Init), 44, nullptr, 0, nullptr},
                                 {"Init", 1, N(&zb_DateTime::Init_1), 44, P429, 0, N429},
                                 {"Init", 1, N(&zb_DateTime::Init_2), 44, P430, 0, N430},
                                 {"IsLeapYear", 1, N(&zb_DateTime::IsLeapYear), 7, P431, 0, N431},
                                 {"DaysInMonth", 1, N(&zb_DateTime::DaysInMonth), 2, P432, 0, N432},
                                 {"AddYears", 1, N(&zb_DateTime::AddYears), 44, P433, 0, N433},
                                 {"AddMonths", 1, N(&zb_DateTime::AddMonths), 44, P434, 0, N434},
                                 {"AddDays", 1, N(&zb_DateTime::AddDays), 44, P435, 0, N435},
                                 {"AddHours", 1, N(&zb_DateTime::AddHours), 44, P436, 0, N436},
                                 {"AddMinutes", 1, N(&zb_DateTime::AddMinutes), 44, P437, 0, N437},
                                 {"AddSeconds", 1, N(&zb_DateTime::AddSeconds), 44, P438, 0, N438},
                                 {"ToString", 1, N(&zb_DateTime::ToString_1), 0, P439, 0, N439},
                                 {"ToString", 1, N(&zb_DateTime::ToString_2), 0, P440, 0, N440},
                                 {"Parse", 1, N(&zb_DateTime::Parse_1), 44, P441, 0, N441},
                                 {"Parse", 1, N(&zb_DateTime::Parse_2), 44, P442, 0, N442},
                                 {"TryParse", 1, N(&zb_DateTime::TryParse), 7, P443, 0, N443},
                                 {"Diff", 1, N(&zb_DateTime::Diff), 14, P444, 0, N444},
                                 {}};
// Now and CurrentMilliseconds are read from the class, the others from a given time. Every
// component is an int without a setter, so a time is changed through the Add methods and not by
// assigning to Hours or Day.
const PropertyDesc R_DateTime[] = {{"Now", 1, N(&zb_DateTime::F_Now), nullptr, 44},
                                   {"Seconds", 0, N(&zb_DateTime::F_Seconds), nullptr, 2},
                                   {"Minutes", 0, N(&zb_DateTime::F_Minutes), nullptr, 2},
                                   {"Hours", 0, N(&zb_DateTime::F_Hours), nullptr, 2},
                                   {"Day", 0, N(&zb_DateTime::F_Day), nullptr, 2},
                                   {"WeekDay", 0, N(&zb_DateTime::F_WeekDay), nullptr, 2},
                                   {"YearDay", 0, N(&zb_DateTime::F_YearDay), nullptr, 2},
                                   {"Month", 0, N(&zb_DateTime::F_Month), nullptr, 2},
                                   {"Year", 0, N(&zb_DateTime::F_Year), nullptr, 2},
                                   {"CurrentMilliseconds", 1, N(&zb_DateTime::F_CurrentMilliseconds), nullptr, 2},
                                   {}};
// The five directory lists that take a single path are alike; the path is a string, not the path
// type 39. Rename alone has a second string.
const ParamDesc P445[] = {{"dir", 0}, {nullptr, 0}};
const char* const N445[] = {"dir"};
const ParamDesc P446[] = {{"dir", 0}, {nullptr, 0}};
const char* const N446[] = {"dir"};
const ParamDesc P447[] = {{"dir", 0}, {nullptr, 0}};
const char* const N447[] = {"dir"};
const ParamDesc P448[] = {{"dir", 0}, {nullptr, 0}};
const char* const N448[] = {"dir"};
const ParamDesc P449[] = {{"dir", 0}, {nullptr, 0}};
const char* const N449[] = {"dir"};
const ParamDesc P450[] = {{"file", 0}, {"newName", 0}, {nullptr, 0}};
const char* const N450[] = {"file", "newName"};
// Everything here is called on the class, and there is no Directory object to hold. Create, Delete
// and Rename report through a bool, so a caller that ignores the result won't notice a failure.
// The two listing methods return string[] (9).
const MethodDesc M_Directory[] = {{"Create", 1, N(&zb_Directory::Create), 7, P445, 0, N445},
                                  {"GetFiles", 1, N(&zb_Directory::GetFiles), 9, P446, 0, N446},
                                  {"GetDirectories", 1, N(&zb_Directory::GetDirectories), 9, P447, 0, N447},
                                  {"Exists", 1, N(&zb_Directory::Exists), 7, P448, 0, N448},
                                  {"Delete", 1, N(&zb_Directory::Delete), 7, P449, 0, N449},
                                  {"Rename", 1, N(&zb_Directory::Rename), 7, P450, 0, N450},
                                  {}};
// The argument called file is a file name of type string, not a File object, which is type 46. The
// lists down to the access times share this.
const ParamDesc P451[] = {{"file", 0}, {nullptr, 0}};
const char* const N451[] = {"file"};
const ParamDesc P452[] = {{"file", 0}, {nullptr, 0}};
const char* const N452[] = {"file"};
const ParamDesc P453[] = {{"file", 0}, {nullptr, 0}};
const char* const N453[] = {"file"};
const ParamDesc P454[] = {{"file", 0}, {nullptr, 0}};
const char* const N454[] = {"file"};
const ParamDesc P455[] = {{"file", 0}, {"text", 0}, {nullptr, 0}};
const char* const N455[] = {"file", "text"};
const ParamDesc P456[] = {{"file", 0}, {"text", 0}, {nullptr, 0}};
const char* const N456[] = {"file", "text"};
const ParamDesc P457[] = {{"file", 0}, {nullptr, 0}};
const char* const N457[] = {"file"};
const ParamDesc P458[] = {{"file", 0}, {nullptr, 0}};
const char* const N458[] = {"file"};
const ParamDesc P459[] = {{"file", 0}, {"newName", 0}, {nullptr, 0}};
const char* const N459[] = {"file", "newName"};
const ParamDesc P460[] = {{"file", 0}, {nullptr, 0}};
const char* const N460[] = {"file"};
const ParamDesc P461[] = {{"file", 0}, {nullptr, 0}};
const char* const N461[] = {"file"};
const ParamDesc P462[] = {{"file", 0}, {nullptr, 0}};
const char* const N462[] = {"file"};
const ParamDesc P463[] = {{"data", 0}, {nullptr, 0}};
const char* const N463[] = {"data"};
// The string comes first and the int length second. Write has no length argument, so it is the
// string that says how much is written.
const ParamDesc P464[] = {{"data", 0}, {"len", 2}, {nullptr, 0}};
const char* const N464[] = {"data", "len"};
const ParamDesc P465[] = {{"pos", 2}, {nullptr, 0}};
const char* const N465[] = {"pos"};
// The second int tells what the position is counted from. The shorter Seek leaves it out and is
// bound to a native of its own.
const ParamDesc P466[] = {{"pos", 2}, {"from", 2}, {nullptr, 0}};
const char* const N466[] = {"pos", "from"};
// Two kinds of methods in one class: rows with flag 1 take a file name and do the whole job in one
// call or open a file, and rows with flag 0 work on the opened File. The order is open, read,
// write or seek, then Close. The three opening methods return type 46; Write and Read return an
// int, Seek a bool. There is no bool from OpenRead, so success has to be tested through IsOpened.
const MethodDesc M_File[] = {{"OpenRead", 1, N(&zb_File::OpenRead), 46, P451, 0, N451},
                             {"OpenWrite", 1, N(&zb_File::OpenWrite), 46, P452, 0, N452},
                             {"OpenAppend", 1, N(&zb_File::OpenAppend), 46, P453, 0, N453},
                             {"ReadAllText", 1, N(&zb_File::ReadAllText), 0, P454, 0, N454},
                             {"WriteAllText", 1, N(&zb_File::WriteAllText), 3, P455, 0, N455},
                             {"AppendAllText", 1, N(&zb_File::AppendAllText), 3, P456, 0, N456},
                             {"Exists", 1, N(&zb_File::Exists), 7, P457, 0, N457},
                             {"Delete", 1, N(&zb_File::Delete), 7, P458, 0, N458},
                             {"Rename", 1, N(&zb_File::Rename), 7, P459, 0, N459},
                             {"GetCreationTime", 1, N(&zb_File::GetCreationTime), 44, P460, 0, N460},
                             {"GetLastAccessTime", 1, N(&zb_File::GetLastAccessTime), 44, P461, 0, N461},
                             {"GetLastWriteTime", 1, N(&zb_File::GetLastWriteTime), 44, P462, 0, N462},
                             {"Close", 0, N(&zb_File::Close), 3, nullptr, 0, nullptr},
                             {"Write", 0, N(&zb_File::Write), 2, P463, 0, N463},
                             {"Read", 0, N(&zb_File::Read), 2, P464, 0, N464},
                             {"Seek", 0, N(&zb_File::Seek), 7, P465, 0, N465},
                             {"Seek", 0, N(&zb_File::Seek_1), 7, P466, 0, N466},
                             {}};
// Length and Position are longs (15), so files beyond 2147483647 bytes can be described, while the
// position given to Seek is an int and ends there. None of the three can be assigned; moving the
// position is the task of Seek.
const PropertyDesc R_File[] = {{"Length", 0, N(&zb_File::F_Length), nullptr, 15},
                               {"Position", 0, N(&zb_File::F_Position), nullptr, 15},
                               {"IsOpened", 0, N(&zb_File::F_IsOpened), nullptr, 7},
                               {}};
const ParamDesc P467[] = {{"json", 0}, {nullptr, 0}};
const char* const N467[] = {"json"};
const ParamDesc P468[] = {{"obj", 48}, {nullptr, 0}};
const char* const N468[] = {"obj"};
const ParamDesc P469[] = {{"json", 0}, {nullptr, 0}};
const char* const N469[] = {"json"};
// Two separate ways through JSON text: Parse gives a JsonDocument to look things up in, and
// Serialize and Deserialize go between text and an object. Deserialize returns the general type
// 48, so the caller has to know which class to expect and convert.
const MethodDesc M_Json[] = {{"Parse", 1, N(&zb_Json::Parse), 47, P467, 0, N467},
                             {"Serialize", 1, N(&zb_Json::Serialize), 0, P468, 0, N468},
                             {"Deserialize", 1, N(&zb_Json::Deserialize), 48, P469, 0, N469},
                             {}};
const ParamDesc P470[] = {{"index", 2}, {nullptr, 0}};
const char* const N470[] = {"index"};
const ParamDesc P471[] = {{"name", 0}, {nullptr, 0}};
const char* const N471[] = {"name"};
const ParamDesc P472[] = {{"name", 0}, {nullptr, 0}};
const char* const N472[] = {"name"};
// Members are reached by name with one method per result type, string or int, and by number
// through IndexInt, which returns a JsonObject. That class has no methods or properties in the
// class table, so a value obtained this way can only be passed on.
const MethodDesc M_JsonDocument[] = {{"Len", 0, N(&zb_JsonDocument::Len), 2, nullptr, 0, nullptr},
                                     {"IndexInt", 0, N(&zb_JsonDocument::IndexInt), 49, P470, 0, N470},
                                     {"GetString", 0, N(&zb_JsonDocument::GetString), 0, P471, 0, N471},
                                     {"GetInt", 0, N(&zb_JsonDocument::GetInt), 2, P472, 0, N472},
                                     {}};
const ParamDesc P473[] = {{"path", 0}, {nullptr, 0}};
const char* const N473[] = {"path"};
const ParamDesc P474[] = {{"name", 0}, {nullptr, 0}};
const char* const N474[] = {"name"};
// Load is called on the class and returns the object that GetSymbol then works on. The symbol
// comes back as a bare IntPtr, with no signature attached, and the pointer is of use only while
// its library stays loaded.
const MethodDesc M_DynLib[] = {{"Load", 1, N(&zb_DynLib::Load), 50, P473, 0, N473},
                               {"GetSymbol", 0, N(&zb_DynLib::GetSymbol), 5, P474, 0, N474},
                               {}};
const ParamDesc P475[] = {{"url", 0}, {"callback", 51}, {nullptr, 0}};
const char* const N475[] = {"url", "callback"};
const ParamDesc P476[] = {{"url", 0}, {"file", 0}, {"callback", 52}, {nullptr, 0}};
const char* const N476[] = {"url", "file", "callback"};
// Both natives are pending. The callbacks differ in kind: DownloadMemory expects a function
// receiving a string, DownloadFile one without arguments, since the data goes to the named file.
// Both rows return void, so the end of a download is announced through the callback.
const MethodDesc M_Network[] = {
    {"DownloadMemory", 1, kPending, 3, P475, 0, N475}, {"DownloadFile", 1, kPending, 3, P476, 0, N476}, {}};
const ParamDesc P477[] = {{"s", 0}, {nullptr, 0}};
const char* const N477[] = {"s"};
// Two rows named Compile: with a string argument on the class, and without arguments on an
// instance. The flag after the name is what keeps them apart, and both return an int, the type by
// which the Graphics methods identify a shader.
const MethodDesc M_Shader[] = {
    {"Compile", 1, kPending, 2, P477, 0, N477}, {"Compile", 0, kPending, 2, nullptr, 0, nullptr}, {}};
// Reading back gives a byte[] (53) without any size beside it, so the reader has to remember the
// width and height passed to CreateFramebuffer.
const MethodDesc M_Framebuffer[] = {
    {"Bind", 0, kPending, 3, nullptr, 0, nullptr}, {"Read", 0, kPending, 53, nullptr, 0, nullptr}, {}};
const ParamDesc P478[] = {{"data", 54}, {nullptr, 0}};
const char* const N478[] = {"data"};
const ParamDesc P479[] = {{"data", 34}, {nullptr, 0}};
const char* const N479[] = {"data"};
// Update accepts float[] or int[] under one name, matching the two kinds of buffers Graphics can
// create. The object doesn't state its kind here, so the caller has to pass the array type that
// suits it.
const MethodDesc M_Buffer[] = {{"Bind", 0, kPending, 3, nullptr, 0, nullptr},
                               {"Update", 0, kPending, 3, P478, 0, N478},
                               {"Update", 0, kPending, 3, P479, 0, N479},
                               {}};
// Alpha is a float of its own and stands before the colour, which is an int here and not a Color.
// DrawLine in Graphics has them the other way round, colour first.
const ParamDesc P480[] = {{"alpha", 13}, {"color", 2}, {nullptr, 0}};
const char* const N480[] = {"alpha", "color"};
const ParamDesc P481[] = {{"mat", 22}, {"alpha", 13}, {"color", 2}, {nullptr, 0}};
const char* const N481[] = {"mat", "alpha", "color"};
const ParamDesc P482[] = {{"mat", 23}, {"alpha", 13}, {"color", 2}, {nullptr, 0}};
const char* const N482[] = {"mat", "alpha", "color"};
// Three Draw overloads: without a matrix, with a mat3 and with a mat4 in front. A matrix replaces
// nothing in the rest of the list, so alpha and colour are given in each of them.
const MethodDesc M_Picture[] = {{"Draw", 0, kPending, 3, P480, 0, N480},
                                {"Draw", 0, kPending, 3, P481, 0, N481},
                                {"Draw", 0, kPending, 3, P482, 0, N482},
                                {}};
// Size has a null setter and Position a pending one, so a picture is meant to be moved but not
// resized by assignment. A pending setter and no setter are different states: the first is a
// writable property waiting for its native.
const PropertyDesc R_Picture[] = {{"Size", 0, kPending, nullptr, 26}, {"Position", 0, kPending, kPending, 26}, {}};
const ParamDesc P483[] = {{"file", 0}, {nullptr, 0}};
const char* const N483[] = {"file"};
// The callback is type 52, no arguments and no result, and the int gives its place. The same
// function is what RemoveDrawFunc takes, so a script has to keep the value it registered.
const ParamDesc P484[] = {{"scope", 52}, {"position", 2}, {nullptr, 0}};
const char* const N484[] = {"scope", "position"};
const ParamDesc P485[] = {{"scope", 52}, {nullptr, 0}};
const char* const N485[] = {"scope"};
const ParamDesc P486[] = {{"width", 2}, {"height", 2}, {nullptr, 0}};
const char* const N486[] = {"width", "height"};
const ParamDesc P487[] = {{"dynamic", 7}, {"size", 2}, {nullptr, 0}};
const char* const N487[] = {"dynamic", "size"};
const ParamDesc P488[] = {{"dynamic", 7}, {"size", 2}, {nullptr, 0}};
const char* const N488[] = {"dynamic", "size"};
// First of nine ShaderUniform lists. They all start with the shader's int and the name of the
// uniform, and the types after that choose the overload. This one and the next differ only in int
// against float, so writing 1 instead of 1.0 sends an integer.
const ParamDesc P489[] = {{"shader", 2}, {"name", 0}, {"v1", 2}, {nullptr, 0}};
const char* const N489[] = {"shader", "name", "v1"};
const ParamDesc P490[] = {{"shader", 2}, {"name", 0}, {"v1", 13}, {nullptr, 0}};
const char* const N490[] = {"shader", "name", "v1"};
const ParamDesc P491[] = {{"shader", 2}, {"name", 0}, {"v1", 13}, {"v2", 13}, {nullptr, 0}};
const char* const N491[] = {"shader", "name", "v1", "v2"};
const ParamDesc P492[] = {{"shader", 2}, {"name", 0}, {"v1", 13}, {"v2", 13}, {"v3", 13}, {nullptr, 0}};
const char* const N492[] = {"shader", "name", "v1", "v2", "v3"};
const ParamDesc P493[] = {{"shader", 2}, {"name", 0}, {"v1", 13}, {"v2", 13}, {"v3", 13}, {"v4", 13}, {nullptr, 0}};
const char* const N493[] = {"shader", "name", "v1", "v2", "v3", "v4"};
const ParamDesc P494[] = {{"shader", 2}, {"name", 0}, {"v1", 23}, {nullptr, 0}};
const char* const N494[] = {"shader", "name", "v1"};
const ParamDesc P495[] = {{"shader", 2}, {"name", 0}, {"v1", 22}, {nullptr, 0}};
const char* const N495[] = {"shader", "name", "v1"};
// The texture is named by a string here and given as a Framebuffer (56) in the next list, so a
// picture from disk and the result of earlier drawing can be bound under the same method.
const ParamDesc P496[] = {{"shader", 2}, {"name", 0}, {"texture", 0}, {nullptr, 0}};
const char* const N496[] = {"shader", "name", "texture"};
const ParamDesc P497[] = {{"shader", 2}, {"name", 0}, {"texture", 56}, {nullptr, 0}};
const char* const N497[] = {"shader", "name", "texture"};
const ParamDesc P498[] = {{"shader", 2}, {"name", 0}, {nullptr, 0}};
const char* const N498[] = {"shader", "name"};
// The attribute is the int that ShaderAttrib returns. Count, stride and offset are plain ints, and
// nothing in the list states their unit.
const ParamDesc P499[] = {{"attrib", 2}, {"count", 2}, {"stride", 2}, {"offset", 2}, {nullptr, 0}};
const char* const N499[] = {"attrib", "count", "stride", "offset"};
const ParamDesc P500[] = {{"shader", 2}, {nullptr, 0}};
const char* const N500[] = {"shader"};
const ParamDesc P501[] = {{"offset", 2}, {"count", 2}, {nullptr, 0}};
const char* const N501[] = {"offset", "count"};
const ParamDesc P502[] = {{"a", 26}, {"b", 26}, {"color", 2}, {"alpha", 13}, {nullptr, 0}};
const char* const N502[] = {"a", "b", "color", "alpha"};
const ParamDesc P503[] = {{"src", 2}, {"tgt", 2}, {"src_a", 2}, {"tgt_a", 2}, {nullptr, 0}};
const char* const N503[] = {"src", "tgt", "src_a", "tgt_a"};
const ParamDesc P504[] = {{"x", 13}, {nullptr, 0}};
const char* const N504[] = {"x"};
const ParamDesc P505[] = {{"x", 13}, {"y", 13}, {nullptr, 0}};
const char* const N505[] = {"x", "y"};
// All rows are pending, and all are called on the class. The data path they describe is: create a
// buffer or framebuffer, set uniforms and offsets on a shader, then ShaderUse and DrawIndexed.
// RemoveDrawFunc without arguments stands beside the form taking one function, so forgetting the
// argument selects the other overload instead of raising an error.
const MethodDesc M_Graphics[] = {{"LoadFromFile", 1, kPending, 55, P483, 0, N483},
                                 {"AddDrawFunc", 1, kPending, 3, P484, 0, N484},
                                 {"RemoveDrawFunc", 1, kPending, 3, P485, 0, N485},
                                 {"RemoveDrawFunc", 1, kPending, 3, nullptr, 0, nullptr},
                                 {"CreateFramebuffer", 1, kPending, 56, P486, 0, N486},
                                 {"CreateBuffer", 1, kPending, 57, P487, 0, N487},
                                 {"CreateIndexBuffer", 1, kPending, 57, P488, 0, N488},
                                 {"ShaderUniform", 1, kPending, 3, P489, 0, N489},
                                 {"ShaderUniform", 1, kPending, 3, P490, 0, N490},
                                 {"ShaderUniform", 1, kPending, 3, P491, 0, N491},
                                 {"ShaderUniform", 1, kPending, 3, P492, 0, N492},
                                 {"ShaderUniform", 1, kPending, 3, P493, 0, N493},
                                 {"ShaderUniform", 1, kPending, 3, P494, 0, N494},
                                 {"ShaderUniform", 1, kPending, 3, P495, 0, N495},
                                 {"ShaderUniform", 1, kPending, 3, P496, 0, N496},
                                 {"ShaderUniform", 1, kPending, 3, P497, 0, N497},
                                 {"ShaderAttrib", 1, kPending, 2, P498, 0, N498},
                                 {"SetupOffsets", 1, kPending, 3, P499, 0, N499},
                                 {"ShaderUse", 1, kPending, 3, P500, 0, N500},
                                 {"DrawIndexed", 1, kPending, 3, P501, 0, N501},
                                 {"DrawLine", 1, kPending, 3, P502, 0, N502},
                                 {"SetBlendMode", 1, kPending, 3, P503, 0, N503},
                                 {"Noise", 1, kPending, 13, P504, 0, N504},
                                 {"Noise", 1, kPending, 13, P505, 0, N505},
                                 {}};
// All three have a setter slot filled, pending like the getter. They belong to the class, so a
// value set by one script is seen by the others; a script changing EnableCulling for one drawing
// should put it back.
const PropertyDesc R_Graphics[] = {{"EnableCulling", 1, kPending, kPending, 7},
                                   {"FontShader", 1, kPending, kPending, 2},
                                   {"FontIndizes", 1, kPending, kPending, 34},
                                   {}};
const ParamDesc P506[] = {{"s", 0}, {nullptr, 0}};
const char* const N506[] = {"s"};
const ParamDesc P507[] = {{"text", 0}, {"pos", 26}, {"alpha", 13}, {nullptr, 0}};
const char* const N507[] = {"text", "pos", "alpha"};
const MethodDesc M_Font[] = {
    {"Dimension", 0, kPending, 26, P506, 0, N506}, {"Draw", 0, kPending, 3, P507, 0, N507}, {}};
// Current is read from the class and returns a Font, and LineHeight is read from that Font.
// Neither can be assigned.
const PropertyDesc R_Font[] = {{"Current", 1, kPending, nullptr, 58}, {"LineHeight", 0, kPending, nullptr, 2}, {}};
const ParamDesc P508[] = {{"file", 0}, {nullptr, 0}};
const char* const N508[] = {"file"};
const ParamDesc P509[] = {{"x", 13}, {"y", 13}, {"w", 13}, {"h", 13}, {nullptr, 0}};
const char* const N509[] = {"x", "y", "w", "h"};
// Open returns the Movie that the other rows work on. Draw returns a bool (7) in both forms, with
// or without a target rectangle, so the caller gets an answer from each drawing that the other
// control methods don't give.
const MethodDesc M_Movie[] = {{"Open", 1, kPending, 59, P508, 0, N508},
                              {"Draw", 0, kPending, 7, nullptr, 0, nullptr},
                              {"Draw", 0, kPending, 7, P509, 0, N509},
                              {"Pause", 0, kPending, 3, nullptr, 0, nullptr},
                              {"Resume", 0, kPending, 3, nullptr, 0, nullptr},
                              {"Finish", 0, kPending, 3, nullptr, 0, nullptr},
                              {}};
// Duration is the only property here without a setter. Callback holds a function without arguments
// and is a single value, so assigning a second one replaces the first.
const PropertyDesc R_Movie[] = {{"Time", 0, kPending, kPending, 13},
                                {"Duration", 0, kPending, nullptr, 13},
                                {"Loop", 0, kPending, kPending, 7},
                                {"Blend", 0, kPending, kPending, 7},
                                {"Color", 0, kPending, kPending, 32},
                                {"Callback", 0, kPending, kPending, 52},
                                {}};
const MethodDesc M_Brn[] = {{"ExecuteObject", 1, kPending, 3, nullptr, 0, nullptr}, {}};
// The hook is tied to one ActionCommand (60) and receives a function from ActionPart to bool. In
// the function type texts the last type is the result and those before it are the arguments.
const ParamDesc P510[] = {{"command", 60}, {"callback", 61}, {nullptr, 0}};
const char* const N510[] = {"command", "callback"};
const MethodDesc M_System[] = {{"RegisterActionPartHook", 1, kPending, 3, P510, 0, N510}, {}};
const PropertyDesc R_System[] = {{"CursorPos", 1, kPending, kPending, 26}, {}};
// The function takes an ActiveAction and an ActionPart and returns a bool, type 62. The Editor
// method of the same name expects an ActionPartConfig (63) in this place, so the two registrations
// differ although both start with a name.
const ParamDesc P511[] = {{"name", 0}, {"Action", 62}, {nullptr, 0}};
const char* const N511[] = {"name", "Action"};
const MethodDesc M_Player[] = {{"RegisterActionPart", 1, kPending, 3, P511, 0, N511}, {}};
const ParamDesc P512[] = {{"title", 0}, {"message", 0}, {nullptr, 0}};
const char* const N512[] = {"title", "message"};
const ParamDesc P513[] = {{"name", 0}, {"Action", 63}, {nullptr, 0}};
const char* const N513[] = {"name", "Action"};
const ParamDesc P514[] = {{"langid", 2}, {"name", 0}, {"translation", 0}, {nullptr, 0}};
const char* const N514[] = {"langid", "name", "translation"};
// RegisterActionPart exists in Player and in Editor. A script that adds a command of its own uses
// the same name in both: Player receives the function to run and Editor the configuration to show.
const MethodDesc M_Editor[] = {{"Message", 1, kPending, 3, P512, 0, N512},
                               {"RegisterActionPart", 1, kPending, 3, P513, 0, N513},
                               {"Translation", 1, kPending, 3, P514, 0, N514},
                               {}};
// The ends come first, then the position t and the easing kind. In Math the order is the same for
// Lerp, with the fraction after the two ends.
const ParamDesc P515[] = {{"min", 13}, {"max", 13}, {"t", 13}, {"ease", 64}, {nullptr, 0}};
const char* const N515[] = {"min", "max", "t", "ease"};
const MethodDesc M_Tween[] = {{"Eval", 1, kPending, 13, P515, 0, N515}, {}};
const MethodDesc M_Action[] = {{"Start", 0, kPending, 3, nullptr, 0, nullptr},
                               {"Stop", 0, kPending, 3, nullptr, 0, nullptr},
                               {"GetActiveAction", 0, kPending, 65, nullptr, 0, nullptr},
                               {}};
const PropertyDesc R_Action[] = {{"IsRunning", 0, kPending, nullptr, 7}, {}};
const ParamDesc P516[] = {{"reversed", 7}, {nullptr, 0}};
const char* const N516[] = {"reversed"};
const MethodDesc M_Animation[] = {{"Start", 0, kPending, 3, nullptr, 0, nullptr},
                                  {"Start", 0, kPending, 3, P516, 0, N516},
                                  {"Stop", 0, kPending, 3, nullptr, 0, nullptr},
                                  {}};
// Three views of the running animation with three result types: a point for the size, a rect for
// the inner area and a sprite for the current picture. The sprite is a value with its own
// clean-up, so the copy handed out has to be released.
const MethodDesc M_ActiveAnimation[] = {{"GetSize", 0, kPending, 26, nullptr, 0, nullptr},
                                        {"GetInnerSize", 0, kPending, 30, nullptr, 0, nullptr},
                                        {"GetCurrentSprite", 0, kPending, 35, nullptr, 0, nullptr},
                                        {}};
// CurrentAnimation returns an ActiveAnimation, from which a script goes on to the sizes and the
// sprite. Neither property has a setter.
const PropertyDesc R_Character[] = {
    {"TextPosition", 0, kPending, nullptr, 26}, {"CurrentAnimation", 0, kPending, nullptr, 66}, {}};
// The path is type 39 here, while Movie.Open takes its file as a string. The other arguments are a
// bool, a float, a point and a bool, so the order is largely checked by the types, except for the
// two bools.
const ParamDesc P517[] = {{"path", 39}, {"additive", 7}, {"scale", 13}, {"offset", 26}, {"loop", 7}, {nullptr, 0}};
const char* const N517[] = {"path", "additive", "scale", "offset", "loop"};
const MethodDesc M_Object[] = {{"GetBody", 0, kPending, 67, nullptr, 0, nullptr},
                               {"StartMovie", 0, kPending, 3, P517, 0, N517},
                               {"GetEntity", 0, kPending, 2, nullptr, 0, nullptr},
                               {}};
const PropertyDesc R_Object[] = {{"Movie", 0, kPending, nullptr, 59}, {}};
const PropertyDesc R_Scene[] = {{"ActiveObjects", 0, kPending, nullptr, 68}, {}};
const ParamDesc P518[] = {{"t", 14}, {nullptr, 0}};
const char* const N518[] = {"t"};
const ParamDesc P519[] = {{"t", 14}, {nullptr, 0}};
const char* const N519[] = {"t"};
const ParamDesc P520[] = {{"t", 14}, {nullptr, 0}};
const char* const N520[] = {"t"};
// The three methods take the same double t but return a point, a double and a vec2. As a point has
// int coordinates, CurveAt moves in whole steps, while the derivative keeps its fractions.
const MethodDesc M_Curve[] = {{"CurveAt", 0, kPending, 26, P518, 0, N518},
                              {"CurveDirection", 0, kPending, 14, P519, 0, N519},
                              {"CurveDerivate", 0, kPending, 19, P520, 0, N520},
                              {}};
const MethodDesc M_Dialog[] = {{"SelectOption", 0, kPending, 3, nullptr, 0, nullptr}, {}};
// CurrentOption and ScrollPosition can be assigned and OptionCount can't. After changing the
// selection, SelectOption is the separate step that acts on it.
const PropertyDesc R_Dialog[] = {{"CurrentOption", 0, kPending, kPending, 2},
                                 {"ScrollPosition", 0, kPending, kPending, 2},
                                 {"OptionCount", 0, kPending, nullptr, 2},
                                 {}};
const MethodDesc M_MouseEvent[] = {
    {"Capture", 0, kPending, 3, nullptr, 0, nullptr}, {"Skip", 0, kPending, 3, nullptr, 0, nullptr}, {}};
// The 4-byte Type is followed directly by a point of 8 bytes, so Button starts at 4 + 8 = 12 and
// the record ends at 16, as the class row says. Adding a field in front would move all offsets.
const ValueFieldDesc F_MouseEvent[] = {{"Type", 69, 0}, {"Position", 26, 4}, {"Button", 2, 12}, {}};
// Char is a string stored inside the record: it starts at 8 and Mod at 32, so it takes 24 bytes.
// Mod ends at 36, and rounding up to a multiple of 8 gives the 40 of the class row. Because of
// this string, the bytes of a KeyEvent can't be treated as a plain copyable block.
const ValueFieldDesc F_KeyEvent[] = {{"Type", 69, 0}, {"KeyCode", 2, 4}, {"Char", 0, 8}, {"Mod", 2, 32}, {}};
// Five members of four bytes each, 20 in total. Value is the only float among them, so reading it
// as an int would give a meaningless number.
const ValueFieldDesc F_ControllerEvent[] = {{"Type", 69, 0},   {"Value", 13, 4},  {"Axis", 2, 8},
                                            {"Device", 2, 12}, {"Button", 2, 16}, {}};
const ParamDesc P521[] = {{"field", 70}, {"ptr", 71}, {nullptr, 0}};
const char* const N521[] = {"field", "ptr"};
// The 1 before the names stands on methods that a script class is expected to supply, here and in
// the other hook and behaviour tables. The pending native in such a row is thus the entry of the
// base class.
const MethodDesc M_BrennacListener[] = {{"OnEvent", 0, kPending, 3, P521, 1, N521}, {}};
// Strs and widths are arrays running side by side, one of strings and one of ints, so entry 0 of
// one belongs to entry 0 of the other. Alignment uses the TextAlignment enum.
const ParamDesc P522[] = {{"text", 72},      {"strs", 9},   {"widths", 34}, {"point", 26},
                          {"alignment", 73}, {"alpha", 13}, {nullptr, 0}};
const char* const N522[] = {"text", "strs", "widths", "point", "alignment", "alpha"};
// The hook answers with a bool, in contrast to TextTextHook, whose method returns void. An
// override without a return value would leave the caller without an answer.
const MethodDesc M_TextRenderHook[] = {{"TextRender", 0, kPending, 7, P522, 1, N522}, {}};
const ParamDesc P523[] = {{"text", 72}, {nullptr, 0}};
const char* const N523[] = {"text"};
const MethodDesc M_TextTextHook[] = {{"TextText", 0, kPending, 3, P523, 1, N523}, {}};
const ParamDesc P524[] = {{"delta", 13}, {nullptr, 0}};
const char* const N524[] = {"delta"};
const ParamDesc P525[] = {{"evt", 74}, {nullptr, 0}};
const char* const N525[] = {"evt"};
const ParamDesc P526[] = {{"evt", 75}, {nullptr, 0}};
const char* const N526[] = {"evt"};
const ParamDesc P527[] = {{"evt", 76}, {nullptr, 0}};
const char* const N527[] = {"evt"};
// The callbacks in this and the following behaviour tables are told apart by name, with lists for
// the few that pass something: a float for Update and one event record for the input callbacks.
// FixedUpdate passes no delta. An override has to repeat name and types, since a differing list
// describes another method. The event types 74, 75 and 76 aren't interchangeable.
const MethodDesc M_GameBehaviour[] = {
    {"Awake", 0, kPending, 3, nullptr, 1, nullptr},        {"OnDestroy", 0, kPending, 3, nullptr, 1, nullptr},
    {"FixedUpdate", 0, kPending, 3, nullptr, 1, nullptr},  {"Update", 0, kPending, 3, P524, 1, N524},
    {"Render", 0, kPending, 3, nullptr, 1, nullptr},       {"MouseEvent", 0, kPending, 3, P525, 1, N525},
    {"KeyboardEvent", 0, kPending, 3, P526, 1, N526},      {"ControllerEvent", 0, kPending, 3, P527, 1, N527},
    {"SceneChanged", 0, kPending, 3, nullptr, 1, nullptr}, {}};
const ParamDesc P528[] = {{"delta", 13}, {nullptr, 0}};
const char* const N528[] = {"delta"};
const ParamDesc P529[] = {{"evt", 74}, {nullptr, 0}};
const char* const N529[] = {"evt"};
// The contact (77) is a Box2D object that the world owns and may reuse after the callback. A
// script should copy what it needs from it and not keep the reference.
const ParamDesc P530[] = {{"contact", 77}, {nullptr, 0}};
const char* const N530[] = {"contact"};
const ParamDesc P531[] = {{"contact", 77}, {nullptr, 0}};
const char* const N531[] = {"contact"};
const ParamDesc P532[] = {{"callback", 78}, {nullptr, 0}};
const char* const N532[] = {"callback"};
// This overload adds an int ID before the callback, so the callback is second here and first in
// the other form.
const ParamDesc P533[] = {{"ID", 2}, {"callback", 78}, {nullptr, 0}};
const char* const N533[] = {"ID", "callback"};
// GetBehaviours differs from the rest of the table in three ways: it is called on the class, its
// native is real, and the flag before the names is 0, since it isn't a callback to override. It
// returns void and hands out its findings through a function taking an ObjectBehaviour (78).
const MethodDesc M_ObjectBehaviour[] = {{"Awake", 0, kPending, 3, nullptr, 1, nullptr},
                                        {"OnDestroy", 0, kPending, 3, nullptr, 1, nullptr},
                                        {"FixedUpdate", 0, kPending, 3, nullptr, 1, nullptr},
                                        {"Update", 0, kPending, 3, P528, 1, N528},
                                        {"Render", 0, kPending, 3, nullptr, 1, nullptr},
                                        {"MouseEvent", 0, kPending, 3, P529, 1, N529},
                                        {"OnContact", 0, kPending, 3, P530, 1, N530},
                                        {"OnContactEnd", 0, kPending, 3, P531, 1, N531},
                                        {"GetBehaviours", 1, N(&GetBehaviours), 3, P532, 0, N532},
                                        {"GetBehaviours", 1, N(&GetBehaviours_1), 3, P533, 0, N533},
                                        {}};
const PropertyDesc R_ObjectBehaviour[] = {{"Body", 0, kPending, nullptr, 67}, {}};
const ParamDesc P534[] = {{"evt", 74}, {nullptr, 0}};
const char* const N534[] = {"evt"};
const ParamDesc P535[] = {{"delta", 13}, {nullptr, 0}};
const char* const N535[] = {"delta"};
// Characters have OnStateChange, which the other behaviours lack, but no contact callbacks. Rows
// are identified by name and not by position: Render and Update stand in another order here than
// in the object table.
const MethodDesc M_CharacterBehaviour[] = {
    {"Awake", 0, kPending, 3, nullptr, 1, nullptr},         {"OnDestroy", 0, kPending, 3, nullptr, 1, nullptr},
    {"OnStateChange", 0, kPending, 3, nullptr, 1, nullptr}, {"MouseEvent", 0, kPending, 3, P534, 1, N534},
    {"Render", 0, kPending, 3, nullptr, 1, nullptr},        {"Update", 0, kPending, 3, P535, 1, N535},
    {"FixedUpdate", 0, kPending, 3, nullptr, 1, nullptr},   {}};
const ParamDesc P536[] = {{"evt", 74}, {nullptr, 0}};
const char* const N536[] = {"evt"};
const ParamDesc P537[] = {{"delta", 13}, {nullptr, 0}};
const char* const N537[] = {"delta"};
// A scene has BeginScene and EndScene where the other behaviours have Awake and OnDestroy, so a
// script moved from an object to a scene must rename its start and end methods or they won't
// match.
const MethodDesc M_SceneBehaviour[] = {{"BeginScene", 0, kPending, 3, nullptr, 1, nullptr},
                                       {"EndScene", 0, kPending, 3, nullptr, 1, nullptr},
                                       {"MouseEvent", 0, kPending, 3, P536, 1, N536},
                                       {"Render", 0, kPending, 3, nullptr, 1, nullptr},
                                       {"Update", 0, kPending, 3, P537, 1, N537},
                                       {"FixedUpdate", 0, kPending, 3, nullptr, 1, nullptr},
                                       {}};
const ParamDesc P538[] = {{"evt", 74}, {nullptr, 0}};
const char* const N538[] = {"evt"};
const ParamDesc P539[] = {{"delta", 13}, {nullptr, 0}};
const char* const N539[] = {"delta"};
const MethodDesc M_ButtonBehaviour[] = {{"Awake", 0, kPending, 3, nullptr, 1, nullptr},
                                        {"OnDestroy", 0, kPending, 3, nullptr, 1, nullptr},
                                        {"MouseEvent", 0, kPending, 3, P538, 1, N538},
                                        {"Render", 0, kPending, 3, nullptr, 1, nullptr},
                                        {"Update", 0, kPending, 3, P539, 1, N539},
                                        {"FixedUpdate", 0, kPending, 3, nullptr, 1, nullptr},
                                        {}};
const ParamDesc P540[] = {{"evt", 74}, {nullptr, 0}};
const char* const N540[] = {"evt"};
const ParamDesc P541[] = {{"delta", 13}, {nullptr, 0}};
const char* const N541[] = {"delta"};
// Equal to the button table in names, types and order. Each keeps separate parameter lists, so a
// new callback for both has to be entered twice.
const MethodDesc M_InterfaceBehaviour[] = {{"Awake", 0, kPending, 3, nullptr, 1, nullptr},
                                           {"OnDestroy", 0, kPending, 3, nullptr, 1, nullptr},
                                           {"MouseEvent", 0, kPending, 3, P540, 1, N540},
                                           {"Render", 0, kPending, 3, nullptr, 1, nullptr},
                                           {"Update", 0, kPending, 3, P541, 1, N541},
                                           {"FixedUpdate", 0, kPending, 3, nullptr, 1, nullptr},
                                           {}};
// The buffer is a float[] that the override fills, and count says how much is asked for. The row
// returns void, so there is no way to report that fewer values were written; what is left has to
// be set to zero for silence.
const ParamDesc P542[] = {{"buffer", 54}, {"count", 2}, {nullptr, 0}};
const char* const N542[] = {"buffer", "count"};
const MethodDesc M_AudioSource[] = {{"FillBuffer", 0, kPending, 3, P542, 1, N542}, {}};
// Load returns a bool and Update returns nothing. Update takes no delta here, unlike the callback
// of the same name in the behaviours.
const MethodDesc M_EditorPlugin[] = {
    {"Load", 0, kPending, 7, nullptr, 1, nullptr}, {"Update", 0, kPending, 3, nullptr, 1, nullptr}, {}};
const MethodDesc M_b2Transform[] = {{"Init", 1, kPending, 79, nullptr, 0, nullptr}, {}};
// The named fields cover 12 bytes, a vec2 of 8 and a float at 8, while the class row gives 16. The
// last four bytes belong to the record without being reachable by name, so a copy has to take the
// full size.
const ValueFieldDesc F_b2Transform[] = {{"pos", 19, 0}, {"rotation", 13, 8}, {}};
const MethodDesc M_b2FixtureDef[] = {{"Init", 1, kPending, 80, nullptr, 0, nullptr}, {}};
const MethodDesc M_b2BodyDef[] = {{"Init", 1, kPending, 81, nullptr, 0, nullptr}, {}};
// The class row gives this record 6 bytes, the size of Box2D's three 16-bit members. It has no
// field table, so a script can pass a filter around but not look into it.
const MethodDesc M_b2Filter[] = {{"Init", 1, kPending, 82, nullptr, 0, nullptr}, {}};
const MethodDesc M_userdata[] = {{"Init", 1, kPending, 83, nullptr, 0, nullptr}, {}};
const ParamDesc P543[] = {{"t", 84}, {nullptr, 0}};
const char* const N543[] = {"t"};
const ParamDesc P544[] = {{"t", 84}, {"lower", 19}, {"upper", 19}, {nullptr, 0}};
const char* const N544[] = {"t", "lower", "upper"};
const ParamDesc P545[] = {{"aabb", 84}, {nullptr, 0}};
const char* const N545[] = {"aabb"};
const ParamDesc P546[] = {{"aabb1", 84}, {"aabb2", 84}, {nullptr, 0}};
const char* const N546[] = {"aabb1", "aabb2"};
const ParamDesc P547[] = {{"aabb", 84}, {nullptr, 0}};
const char* const N547[] = {"aabb"};
// Init takes a box as its first argument and also returns type 84, in one form with the two
// corners. Contains and the shorter Combine take one further box, with the instance as the other,
// and the longer Combine takes two.
const MethodDesc M_b2AABB[] = {{"Init", 1, kPending, 84, P543, 0, N543},
                               {"Init", 1, kPending, 84, P544, 0, N544},
                               {"IsValid", 0, kPending, 7, nullptr, 0, nullptr},
                               {"GetCenter", 0, kPending, 19, nullptr, 0, nullptr},
                               {"GetExtents", 0, kPending, 19, nullptr, 0, nullptr},
                               {"GetPerimeter", 0, kPending, 13, nullptr, 0, nullptr},
                               {"Combine", 0, kPending, 3, P545, 0, N545},
                               {"Combine", 0, kPending, 3, P546, 0, N546},
                               {"Contains", 0, kPending, 7, P547, 0, N547},
                               {}};
// Two corners of 8 bytes each, lower first. A usable box has lower no greater than upper in both
// axes, which is what IsValid is there to ask.
const ValueFieldDesc F_b2AABB[] = {{"lowerBound", 19, 0}, {"upperBound", 19, 8}, {}};
const MethodDesc M_b2JointDef[] = {{"Init", 1, kPending, 85, nullptr, 0, nullptr}, {}};
// The int-sized type occupies bytes 0 to 3, and userData starts at 8 because a pointer needs
// 8-byte alignment. The two bodies are pointers as well, at 16 and 24. The bool at 32 ends the
// fields, and the record is rounded up to 40.
const ValueFieldDesc F_b2JointDef[] = {{"type", 86, 0},   {"userData", 5, 8},          {"bodyA", 67, 16},
                                       {"bodyB", 67, 24}, {"collideConnected", 7, 32}, {}};
const MethodDesc M_b2MouseJointDef[] = {{"Init", 1, kPending, 87, nullptr, 0, nullptr}, {}};
// Starts with the same five fields at the same offsets as b2JointDef, so code reading the common
// part works for both. The own fields begin at 40, the full size of the base record. From there a
// vec2 takes 8 bytes and three floats follow at 48, 52 and 56, ending at 60, rounded to 64. The
// entry at 36 names the gap before them.
const ValueFieldDesc F_b2MouseJointDef[] = {{"type", 86, 0},
                                            {"userData", 5, 8},
                                            {"bodyA", 67, 16},
                                            {"bodyB", 67, 24},
                                            {"collideConnected", 7, 32},
                                            {"_alignment", 2, 36},
                                            {"target", 19, 40},
                                            {"maxForce", 13, 48},
                                            {"frequencyHz", 13, 52},
                                            {"dampingRatio", 13, 56},
                                            {}};
const ParamDesc P548[] = {{"def", 80}, {nullptr, 0}};
const char* const N548[] = {"def"};
const ParamDesc P549[] = {{"def", 88}, {nullptr, 0}};
const char* const N549[] = {"def"};
// Position and angle are set together; the properties Position and Angle have no setter, so this
// is the way to place a body. To move it and keep its direction, pass the current angle again.
const ParamDesc P550[] = {{"position", 19}, {"angle", 13}, {nullptr, 0}};
const char* const N550[] = {"position", "angle"};
// Force is a vector and point the place where it acts, both vec2, so exchanging them is not
// caught. A force applied away from the centre of mass also turns the body; the form without a
// point avoids that.
const ParamDesc P551[] = {{"force", 19}, {"point", 19}, {"wake", 7}, {nullptr, 0}};
const char* const N551[] = {"force", "point", "wake"};
const ParamDesc P552[] = {{"force", 19}, {"wake", 7}, {nullptr, 0}};
const char* const N552[] = {"force", "wake"};
const ParamDesc P553[] = {{"torque", 13}, {"wake", 7}, {nullptr, 0}};
const char* const N553[] = {"torque", "wake"};
const ParamDesc P554[] = {{"impulse", 19}, {"point", 19}, {"wake", 7}, {nullptr, 0}};
const char* const N554[] = {"impulse", "point", "wake"};
const ParamDesc P555[] = {{"impulse", 19}, {"wake", 7}, {nullptr, 0}};
const char* const N555[] = {"impulse", "wake"};
// For a turning impulse the first argument is a float, where the linear impulses take a vec2. The
// wake flag is last in all six of these methods.
const ParamDesc P556[] = {{"impulse", 13}, {"wake", 7}, {nullptr, 0}};
const char* const N556[] = {"impulse", "wake"};
const ParamDesc P557[] = {{"localPoint", 19}, {nullptr, 0}};
const char* const N557[] = {"localPoint"};
const ParamDesc P558[] = {{"localVector", 19}, {nullptr, 0}};
const char* const N558[] = {"localVector"};
const ParamDesc P559[] = {{"worldPoint", 19}, {nullptr, 0}};
const char* const N559[] = {"worldPoint"};
const ParamDesc P560[] = {{"worldVector", 19}, {nullptr, 0}};
const char* const N560[] = {"worldVector"};
const ParamDesc P561[] = {{"worldPoint", 19}, {nullptr, 0}};
const char* const N561[] = {"worldPoint"};
const ParamDesc P562[] = {{"localPoint", 19}, {nullptr, 0}};
const char* const N562[] = {"localPoint"};
// All pending, and each called on a body. CreateFixture returns void, so the new fixture is found
// through FixtureList. The conversions come in pairs, from local to world and back, with Point for
// positions and Vector for directions: a direction is rotated but not shifted, so the two must not
// be mixed.
const MethodDesc M_b2Body[] = {{"CreateFixture", 0, kPending, 3, P548, 0, N548},
                               {"DestroyFixture", 0, kPending, 3, P549, 0, N549},
                               {"SetTransform", 0, kPending, 3, P550, 0, N550},
                               {"ApplyForce", 0, kPending, 3, P551, 0, N551},
                               {"ApplyForceToCenter", 0, kPending, 3, P552, 0, N552},
                               {"ApplyTorque", 0, kPending, 3, P553, 0, N553},
                               {"ApplyLinearImpulse", 0, kPending, 3, P554, 0, N554},
                               {"ApplyLinearImpulseToCenter", 0, kPending, 3, P555, 0, N555},
                               {"ApplyAngularImpulse", 0, kPending, 3, P556, 0, N556},
                               {"ResetMassData", 0, kPending, 3, nullptr, 0, nullptr},
                               {"GetWorldPoint", 0, kPending, 19, P557, 0, N557},
                               {"GetWorldVector", 0, kPending, 19, P558, 0, N558},
                               {"GetLocalPoint", 0, kPending, 19, P559, 0, N559},
                               {"GetLocalVector", 0, kPending, 19, P560, 0, N560},
                               {"GetLinearVelocityFromWorldPoint", 0, kPending, 19, P561, 0, N561},
                               {"GetLinearVelocityFromLocalPoint", 0, kPending, 19, P562, 0, N562},
                               {}};
// The list properties return the first element of a chain, and the next one is reached through
// Next on that element; the end is an empty reference. Quantities that follow from shape and mass,
// such as Mass, Inertia and the centres, have no setter. Velocities, dampings and the switches do.
// Prev and Next elements may change when a body is destroyed, so read the next one before
// destroying the current one.
const PropertyDesc R_b2Body[] = {{"Transform", 0, kPending, nullptr, 79},
                                 {"Position", 0, kPending, nullptr, 19},
                                 {"Angle", 0, kPending, nullptr, 13},
                                 {"WorldCenter", 0, kPending, nullptr, 19},
                                 {"LocalCenter", 0, kPending, nullptr, 19},
                                 {"LinearVelocity", 0, kPending, kPending, 19},
                                 {"AngularVelocity", 0, kPending, kPending, 13},
                                 {"Mass", 0, kPending, nullptr, 13},
                                 {"Inertia", 0, kPending, nullptr, 13},
                                 {"LinearDamping", 0, kPending, kPending, 13},
                                 {"AngularDamping", 0, kPending, kPending, 13},
                                 {"GravityScale", 0, kPending, kPending, 13},
                                 {"Type", 0, kPending, kPending, 89},
                                 {"Bullet", 0, kPending, kPending, 7},
                                 {"SleepingAllowed", 0, kPending, kPending, 7},
                                 {"Awake", 0, kPending, kPending, 7},
                                 {"Active", 0, kPending, kPending, 7},
                                 {"FixedRotation", 0, kPending, kPending, 7},
                                 {"FixtureList", 0, kPending, nullptr, 88},
                                 {"JointList", 0, kPending, nullptr, 90},
                                 {"ContactList", 0, kPending, nullptr, 91},
                                 {"Next", 0, kPending, nullptr, 67},
                                 {"EntityID", 0, kPending, nullptr, 2},
                                 {"Object", 0, kPending, nullptr, 92},
                                 {"World", 0, kPending, nullptr, 93},
                                 {}};
// One end of a joint as seen from a body: Joint is the joint itself and OtherBody the body at its
// far end. Prev and Next are edges again (90), not joints, so walking the chain stays on this
// type.
const PropertyDesc R_b2JointEdge[] = {{"OtherBody", 0, kPending, nullptr, 67},
                                      {"Joint", 0, kPending, nullptr, 94},
                                      {"Prev", 0, kPending, nullptr, 90},
                                      {"Next", 0, kPending, nullptr, 90},
                                      {}};
// Both reaction methods take inv_dt, the inverse of the time step: for 60 steps a second that is
// 60, not 1/60.
const ParamDesc P563[] = {{"inv_dt", 13}, {nullptr, 0}};
const char* const N563[] = {"inv_dt"};
const ParamDesc P564[] = {{"inv_dt", 13}, {nullptr, 0}};
const char* const N564[] = {"inv_dt"};
const MethodDesc M_b2Joint[] = {{"GetReactionForce", 0, kPending, 19, P563, 0, N563},
                                {"GetReactionTorque", 0, kPending, 13, P564, 0, N564},
                                {"IsActive", 0, kPending, 7, nullptr, 0, nullptr},
                                {"GetCollideConnected", 0, kPending, 7, nullptr, 0, nullptr},
                                {}};
// The chain here is made of joints (94), whereas the JointList of a body is made of edges (90).
// The two lists can't be walked by the same code.
const PropertyDesc R_b2Joint[] = {{"Type", 0, kPending, nullptr, 86},
                                  {"BodyA", 0, kPending, nullptr, 67},
                                  {"BodyB", 0, kPending, nullptr, 67},
                                  {"AnchorA", 0, kPending, nullptr, 19},
                                  {"AnchorB", 0, kPending, nullptr, 19},
                                  {"Next", 0, kPending, nullptr, 94},
                                  {}};
const PropertyDesc R_b2MouseJoint[] = {{"Target", 0, kPending, kPending, 19}, {}};
const ParamDesc P565[] = {{"filter", 95}, {nullptr, 0}};
const char* const N565[] = {"filter"};
const ParamDesc P566[] = {{"def", 81}, {nullptr, 0}};
const char* const N566[] = {"def"};
const ParamDesc P567[] = {{"body", 67}, {nullptr, 0}};
const char* const N567[] = {"body"};
const ParamDesc P568[] = {{"def", 85}, {nullptr, 0}};
const char* const N568[] = {"def"};
// A second list for CreateJoint, with the mouse joint definition (87) instead of the general one
// (85). The argument has the same name, so both rows share one names array and this list has none
// of its own.
const ParamDesc P568M[] = {{"def", 87}, {nullptr, 0}};
const ParamDesc P569[] = {{"joint", 94}, {nullptr, 0}};
const char* const N569[] = {"joint"};
const ParamDesc P570[] = {{"callback", 96}, {"aabb", 84}, {nullptr, 0}};
const char* const N570[] = {"callback", "aabb"};
const ParamDesc P571[] = {{"callback", 97}, {"point1", 19}, {"point2", 19}, {nullptr, 0}};
const char* const N571[] = {"callback", "point1", "point2"};
const ParamDesc P572[] = {{"newOrigin", 19}, {nullptr, 0}};
const char* const N572[] = {"newOrigin"};
// Bodies and joints are created from a definition and destroyed through the world, not through
// themselves. Both CreateJoint rows return the general b2Joint (94). After DestroyBody a script
// must drop its references to that body and to its fixtures and joints, which go with it. Box2D
// doesn't allow creating or destroying while a step is running, for instance in a contact
// callback.
const MethodDesc M_b2World[] = {
    {"SetContactFilter", 0, kPending, 3, P565, 0, N565},  {"CreateBody", 0, kPending, 67, P566, 0, N566},
    {"DestroyBody", 0, kPending, 3, P567, 0, N567},       {"CreateJoint", 0, kPending, 94, P568, 0, N568},
    {"CreateJoint", 0, kPending, 94, P568M, 0, N568},     {"DestroyJoint", 0, kPending, 3, P569, 0, N569},
    {"ClearForces", 0, kPending, 3, nullptr, 0, nullptr}, {"DrawDebugData", 0, kPending, 3, nullptr, 0, nullptr},
    {"QueryAABB", 0, kPending, 3, P570, 0, N570},         {"RayCast", 0, kPending, 3, P571, 0, N571},
    {"ShiftOrigin", 0, kPending, 3, P572, 0, N572},       {}};
// Instance is the only row read from the class, and it is the starting point for the others. The
// counts, the tree figures and Locked describe the current state and have no setter. Locked tells
// whether the world is in the middle of a step and should be asked before bodies are created or
// destroyed.
const PropertyDesc R_b2World[] = {{"Instance", 1, kPending, nullptr, 93},
                                  {"BodyList", 0, kPending, nullptr, 67},
                                  {"JointList", 0, kPending, nullptr, 94},
                                  {"ContactList", 0, kPending, nullptr, 77},
                                  {"AllowSleeping", 0, kPending, kPending, 7},
                                  {"WarmStarting", 0, kPending, kPending, 7},
                                  {"ContinuousPhysics", 0, kPending, kPending, 7},
                                  {"SubStepping", 0, kPending, kPending, 7},
                                  {"ProxyCount", 0, kPending, nullptr, 2},
                                  {"BodyCount", 0, kPending, nullptr, 2},
                                  {"JointCount", 0, kPending, nullptr, 2},
                                  {"ContactCount", 0, kPending, nullptr, 2},
                                  {"TreeHeight", 0, kPending, nullptr, 2},
                                  {"TreeBalance", 0, kPending, nullptr, 2},
                                  {"TreeQuality", 0, kPending, nullptr, 13},
                                  {"Gravity", 0, kPending, kPending, 19},
                                  {"Locked", 0, kPending, nullptr, 7},
                                  {"AutoClearForces", 0, kPending, kPending, 7},
                                  {}};
const ParamDesc P573[] = {{"p", 19}, {nullptr, 0}};
const char* const N573[] = {"p"};
// A fixture's shape may consist of several children, as a chain does with its edges, and each has
// its own box. For shapes with one child the index is 0.
const ParamDesc P574[] = {{"childIndex", 2}, {nullptr, 0}};
const char* const N574[] = {"childIndex"};
const MethodDesc M_b2Fixture[] = {{"GetType", 0, kPending, 98, nullptr, 0, nullptr},
                                  {"Refilter", 0, kPending, 3, nullptr, 0, nullptr},
                                  {"TestPoint", 0, kPending, 7, P573, 0, N573},
                                  {"GetAABB", 0, kPending, 84, P574, 0, N574},
                                  {}};
// Body and Next have no setter, since they are part of the chain kept by the body. FilterData is
// exchanged as a whole b2Filter, because that record has no fields to set one by one.
const PropertyDesc R_b2Fixture[] = {
    {"IsSensor", 0, kPending, kPending, 7},     {"FilterData", 0, kPending, kPending, 82},
    {"Body", 0, kPending, nullptr, 67},         {"Next", 0, kPending, nullptr, 88},
    {"Density", 0, kPending, kPending, 13},     {"Friction", 0, kPending, kPending, 13},
    {"Restitution", 0, kPending, kPending, 13}, {}};
const MethodDesc M_b2Contact[] = {{"ResetFriction", 0, kPending, 3, nullptr, 0, nullptr},
                                  {"ResetRestitution", 0, kPending, 3, nullptr, 0, nullptr},
                                  {}};
// A contact joins two fixtures, each with a child index for shapes made of several parts.
// Friction, Restitution and TangentSpeed can be assigned for this contact alone, and ResetFriction
// and ResetRestitution go back from such a value. Which of the two fixtures is A isn't for a
// script to assume, so test both.
const PropertyDesc R_b2Contact[] = {{"IsTouching", 0, kPending, nullptr, 7},
                                    {"Enabled", 0, kPending, kPending, 7},
                                    {"Next", 0, kPending, nullptr, 77},
                                    {"FixtureA", 0, kPending, nullptr, 88},
                                    {"ChildIndexA", 0, kPending, nullptr, 2},
                                    {"FixtureB", 0, kPending, nullptr, 88},
                                    {"ChildIndexB", 0, kPending, nullptr, 2},
                                    {"Friction", 0, kPending, kPending, 13},
                                    {"Restitution", 0, kPending, kPending, 13},
                                    {"TangentSpeed", 0, kPending, kPending, 13},
                                    {}};
const ParamDesc P575[] = {{"fixtureA", 88}, {"fixtureB", 88}, {nullptr, 0}};
const char* const N575[] = {"fixtureA", "fixtureB"};
// The answer is a bool for one pair of fixtures. An override replaces the test for the world it is
// set on through SetContactFilter.
const MethodDesc M_b2ContactFilter[] = {{"ShouldCollide", 0, kPending, 7, P575, 1, N575}, {}};
const ParamDesc P576[] = {{"fixture", 88}, {nullptr, 0}};
const char* const N576[] = {"fixture"};
// Returns a bool for each fixture reported, while the ray cast callback below returns a float
// under the same method name. An override copied from one to the other must change its return
// type.
const MethodDesc M_b2QueryCallback[] = {{"ReportFixture", 0, kPending, 7, P576, 1, N576}, {}};
// The fraction is a float between 0 and 1 along the ray from point1 to point2: 0.25 on a ray of
// length 8 means a hit 2 units from the start.
const ParamDesc P577[] = {{"fixture", 88}, {"point", 19}, {"normal", 19}, {"fraction", 13}, {nullptr, 0}};
const char* const N577[] = {"fixture", "point", "normal", "fraction"};
const MethodDesc M_b2RayCastCallback[] = {{"ReportFixture", 0, kPending, 13, P577, 1, N577}, {}};
const MethodDesc M_ActionPartConfig[] = {{"Init", 1, kPending, 63, nullptr, 0, nullptr}, {}};
// The offsets fit the sizes in the class table: Integers at 112 plus 40 gives 152 for Integer1,
// Path at 296 plus 32 gives 328 for String, and String plus 40 gives 368 for Link1Filter. Bytes 80
// to 112 and 200 to 296 have no named field. A change in size of one embedded record moves
// everything behind it, so these numbers must follow.
const ValueFieldDesc F_ActionPartConfig[] = {{"IsIf", 7, 16},        {"Group", 0, 24},        {"Link1", 99, 48},
                                             {"Integers", 100, 112}, {"Integer1", 101, 152},  {"Path", 102, 296},
                                             {"String", 103, 328},   {"Link1Filter", 9, 368}, {}};
const ParamDesc P578[] = {{"a", 99}, {"b", 99}, {nullptr, 0}};
const char* const N578[] = {"a", "b"};
const ParamDesc P579[] = {{"a", 99}, {nullptr, 0}};
const char* const N579[] = {"a"};
// The pattern of the five configuration records: create, assign and clean up, with the record's
// own type in each list. They hold strings, so a plain byte copy would share the string's memory
// between two records.
const MethodDesc M_APConfigLink[] = {{"Init", 1, kPending, 99, nullptr, 0, nullptr},
                                     {"Assign", 1, kPending, 3, P578, 0, N578},
                                     {"CleanUp", 1, kPending, 3, P579, 0, N579},
                                     {}};
// The string takes 24 bytes, so the bool is at 24; the int needs 4-byte alignment and goes to 28,
// which makes 32 in total.
const ValueFieldDesc F_APConfigLink[] = {{"Text", 0, 0}, {"Use", 7, 24}, {"Control", 2, 28}, {}};
const ParamDesc P580[] = {{"a", 100}, {"b", 100}, {nullptr, 0}};
const char* const N580[] = {"a", "b"};
const ParamDesc P581[] = {{"a", 100}, {nullptr, 0}};
const char* const N581[] = {"a"};
const MethodDesc M_APConfigIntegers[] = {{"Init", 1, kPending, 100, nullptr, 0, nullptr},
                                         {"Assign", 1, kPending, 3, P580, 0, N580},
                                         {"CleanUp", 1, kPending, 3, P581, 0, N581},
                                         {}};
// Use is an int here but a bool in APConfigLink. The bool at 4 is followed by padding up to 8,
// where the string begins; it ends at 32, and the last int brings the record to 36, rounded to 40.
const ValueFieldDesc F_APConfigIntegers[] = {
    {"Use", 2, 0}, {"UseInt3", 7, 4}, {"PointLabel", 0, 8}, {"PointDialog", 2, 32}, {}};
const ParamDesc P582[] = {{"a", 101}, {"b", 101}, {nullptr, 0}};
const char* const N582[] = {"a", "b"};
const ParamDesc P583[] = {{"a", 101}, {nullptr, 0}};
const char* const N583[] = {"a"};
const MethodDesc M_APConfigInteger[] = {{"Init", 1, kPending, 101, nullptr, 0, nullptr},
                                        {"Assign", 1, kPending, 3, P582, 0, N582},
                                        {"CleanUp", 1, kPending, 3, P583, 0, N583},
                                        {}};
// Four ints fill the bytes from 24 to 40, so the string[] starts on an 8-byte boundary without
// padding. With 48 as the record size, the array is held as one 8-byte reference.
const ValueFieldDesc F_APConfigInteger[] = {
    {"Text", 0, 0}, {"Control", 2, 24}, {"Min", 2, 28}, {"Max", 2, 32}, {"Val", 2, 36}, {"Options", 9, 40}, {}};
const ParamDesc P584[] = {{"a", 102}, {"b", 102}, {nullptr, 0}};
const char* const N584[] = {"a", "b"};
const ParamDesc P585[] = {{"a", 102}, {nullptr, 0}};
const char* const N585[] = {"a"};
const MethodDesc M_APConfigLinkP[] = {{"Init", 1, kPending, 102, nullptr, 0, nullptr},
                                      {"Assign", 1, kPending, 3, P584, 0, N584},
                                      {"CleanUp", 1, kPending, 3, P585, 0, N585},
                                      {}};
// The layout of APConfigLink with another last field: the int at 28 is Filter instead of Control.
// The types stay distinct, 102 against 99, so the two can't be exchanged in spite of equal sizes.
const ValueFieldDesc F_APConfigLinkP[] = {{"Text", 0, 0}, {"Use", 7, 24}, {"Filter", 2, 28}, {}};
const ParamDesc P586[] = {{"a", 103}, {"b", 103}, {nullptr, 0}};
const char* const N586[] = {"a", "b"};
const ParamDesc P587[] = {{"a", 103}, {nullptr, 0}};
const char* const N587[] = {"a"};
const MethodDesc M_APConfigLinkS[] = {{"Init", 1, kPending, 103, nullptr, 0, nullptr},
                                      {"Assign", 1, kPending, 3, P586, 0, N586},
                                      {"CleanUp", 1, kPending, 3, P587, 0, N587},
                                      {}};
// Use is an int of four bytes at 24, and the array reference needs an 8-byte boundary, so it
// starts at 32 and not at 28. The record is therefore 40 bytes long.
const ValueFieldDesc F_APConfigLinkS[] = {{"Text", 0, 0}, {"Use", 2, 24}, {"Options", 9, 32}, {}};
}  // namespace

// A row holds the name, the byte size, the clean-up, clone and assign natives, the method,
// property and field tables, a type name, the vtable holder and two more numbers. Too many rows
// stop the build, but too few leave empty ones at the end, so kZbClassCount has to be kept equal
// to the count. Natives pass through a function call, so the array may be filled during start-up;
// other start-up code must not read it earlier. Sizes repeat the field offsets' sums and have to
// change with them.
const ClassDesc classes[kZbClassCount] = {
    {"string", 0, N(&zb_string::CleanUp), nullptr, N(&ZbStringAssign), M_string, R_string, nullptr, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"wstring", 24, N(&zb_wstring::CleanUp), N(&zb_wstring::Clone), N(&zb_wstring::Assign), M_wstring, R_wstring,
     nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"char", 0, nullptr, nullptr, nullptr, M_char, R_char, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"int", 0, nullptr, nullptr, nullptr, M_int, R_int, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"long", 0, nullptr, nullptr, nullptr, M_long, R_long, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"float", 0, nullptr, nullptr, nullptr, M_float, R_float, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"double", 0, nullptr, nullptr, nullptr, M_double, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"bool", 0, nullptr, nullptr, nullptr, M_bool, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Math", 0, nullptr, nullptr, nullptr, M_Math, R_Math, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"mat3", 36, nullptr, N(&zb_mat3::Clone), N(&zb_mat3::Assign), M_mat3, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"mat4", 64, nullptr, N(&zb_mat4::Clone), N(&zb_mat4::Assign), M_mat4, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"vec2", 8, nullptr, N(&zb_vec<2>::Clone), N(&zb_vec<2>::Assign), M_vec2, R_vec2, F_vec2, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"vec3", 12, nullptr, N(&zb_vec<3>::Clone), N(&zb_vec<3>::Assign), M_vec3, R_vec3, F_vec3, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"vec4", 16, nullptr, N(&zb_vec<4>::Clone), N(&zb_vec<4>::Assign), M_vec4, R_vec4, F_vec4, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"point", 8, nullptr, N(&zb_point::Clone), N(&zb_point::Assign), M_point, nullptr, F_point, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"rect", 16, nullptr, N(&zb_rect::Clone), N(&zb_rect::Assign), M_rect, nullptr, F_rect, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"Color", 16, nullptr, N(&zb_Color::Clone), N(&zb_Color::Assign), M_Color, R_Color, F_Color, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"range", 0, nullptr, nullptr, nullptr, M_range, R_range, F_range, nullptr, ZbVtableHolder::None, 0, 0},
    {"sprite", 64, N(&zb_sprite::CleanUp), N(&zb_sprite::Clone), N(&zb_sprite::Assign), M_sprite, nullptr, nullptr,
     nullptr, ZbVtableHolder::None, 0, 0},
    {"text", 40, N(&zb_text::CleanUp), N(&zb_text::Clone), N(&zb_text::Assign), M_text, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"path", 24, N(&zb_path::CleanUp), N(&zb_path::Clone), N(&zb_path::Assign), M_path, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"Regex", 0, nullptr, nullptr, nullptr, M_Regex, nullptr, nullptr, "object", ZbVtableHolder::None, 0, 0},
    {"DateTime", 64, nullptr, nullptr, nullptr, M_DateTime, R_DateTime, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Directory", 0, nullptr, nullptr, nullptr, M_Directory, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"File", 0, nullptr, nullptr, nullptr, M_File, R_File, nullptr, "object", ZbVtableHolder::None, 0, 0},
    {"Json", 0, nullptr, nullptr, nullptr, M_Json, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"JsonDocument", 0, nullptr, nullptr, nullptr, M_JsonDocument, nullptr, nullptr, "object", ZbVtableHolder::None, 0,
     0},
    {"JsonObject", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "object", ZbVtableHolder::None, 0, 0},
    {"DynLib", 0, nullptr, nullptr, nullptr, M_DynLib, nullptr, nullptr, "object", ZbVtableHolder::None, 0, 0},
    {"Network", 0, nullptr, nullptr, nullptr, M_Network, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Shader", 0, nullptr, nullptr, nullptr, M_Shader, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Framebuffer", 0, nullptr, nullptr, nullptr, M_Framebuffer, nullptr, nullptr, "object", ZbVtableHolder::None, 0,
     0},
    {"Buffer", 0, nullptr, nullptr, nullptr, M_Buffer, nullptr, nullptr, "object", ZbVtableHolder::None, 0, 0},
    {"Picture", 0, nullptr, nullptr, nullptr, M_Picture, R_Picture, nullptr, "object", ZbVtableHolder::None, 0, 0},
    {"Graphics", 0, nullptr, nullptr, nullptr, M_Graphics, R_Graphics, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Font", 0, nullptr, nullptr, nullptr, M_Font, R_Font, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Movie", 0, nullptr, nullptr, nullptr, M_Movie, R_Movie, nullptr, "object", ZbVtableHolder::None, 0, 0},
    {"Brn", 0, nullptr, nullptr, nullptr, M_Brn, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"System", 0, nullptr, nullptr, nullptr, M_System, R_System, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Player", 0, nullptr, nullptr, nullptr, M_Player, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Editor", 0, nullptr, nullptr, nullptr, M_Editor, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Tween", 0, nullptr, nullptr, nullptr, M_Tween, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"H_BrnObj", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Action", 0, nullptr, nullptr, nullptr, M_Action, R_Action, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Animation", 0, nullptr, nullptr, nullptr, M_Animation, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"ActiveAnimation", 0, nullptr, nullptr, nullptr, M_ActiveAnimation, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"Character", 0, nullptr, nullptr, nullptr, nullptr, R_Character, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Object", 0, nullptr, nullptr, nullptr, M_Object, R_Object, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Scene", 0, nullptr, nullptr, nullptr, nullptr, R_Scene, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Curve", 0, nullptr, nullptr, nullptr, M_Curve, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"Dialog", 0, nullptr, nullptr, nullptr, M_Dialog, R_Dialog, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"MouseEvent", 16, nullptr, nullptr, nullptr, M_MouseEvent, nullptr, F_MouseEvent, nullptr, ZbVtableHolder::None, 0,
     0},
    {"KeyEvent", 40, nullptr, nullptr, nullptr, nullptr, nullptr, F_KeyEvent, nullptr, ZbVtableHolder::None, 0, 0},
    {"ControllerEvent", 20, nullptr, nullptr, nullptr, nullptr, nullptr, F_ControllerEvent, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"BrennacListener", 0, nullptr, nullptr, nullptr, M_BrennacListener, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"TextRenderHook", 0, nullptr, nullptr, nullptr, M_TextRenderHook, nullptr, nullptr, nullptr, ZbVtableHolder::None,
     0, 0},
    {"TextTextHook", 0, nullptr, nullptr, nullptr, M_TextTextHook, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0,
     0},
    {"GameBehaviour", 0, nullptr, nullptr, nullptr, M_GameBehaviour, nullptr, nullptr, "Game",
     ZbVtableHolder::GameBehaviour, 0, 0},
    {"ObjectBehaviour", 0, nullptr, nullptr, nullptr, M_ObjectBehaviour, R_ObjectBehaviour, nullptr, "Object",
     ZbVtableHolder::ObjectBehaviour, 0, 0},
    {"CharacterBehaviour", 0, nullptr, nullptr, nullptr, M_CharacterBehaviour, nullptr, nullptr, "Character",
     ZbVtableHolder::CharacterBehaviour, 0, 0},
    {"SceneBehaviour", 0, nullptr, nullptr, nullptr, M_SceneBehaviour, nullptr, nullptr, "Scene",
     ZbVtableHolder::SceneBehaviour, 0, 0},
    {"ButtonBehaviour", 0, nullptr, nullptr, nullptr, M_ButtonBehaviour, nullptr, nullptr, "Button",
     ZbVtableHolder::ButtonBehaviour, 0, 0},
    {"InterfaceBehaviour", 0, nullptr, nullptr, nullptr, M_InterfaceBehaviour, nullptr, nullptr, "Interface",
     ZbVtableHolder::InterfaceBehaviour, 0, 0},
    {"AudioSource", 0, nullptr, nullptr, nullptr, M_AudioSource, nullptr, nullptr, "object",
     ZbVtableHolder::AudioSource, 0, 0},
    {"EditorPlugin", 0, nullptr, nullptr, nullptr, M_EditorPlugin, nullptr, nullptr, "object",
     ZbVtableHolder::EditorPlugin, 0, 0},
    {"b2Transform", 16, nullptr, nullptr, nullptr, M_b2Transform, nullptr, F_b2Transform, nullptr, ZbVtableHolder::None,
     0, 0},
    {"b2FixtureDef", 40, nullptr, nullptr, nullptr, M_b2FixtureDef, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0,
     0},
    {"b2BodyDef", 64, nullptr, nullptr, nullptr, M_b2BodyDef, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"b2Filter", 6, nullptr, nullptr, nullptr, M_b2Filter, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"userdata", 8, nullptr, nullptr, nullptr, M_userdata, nullptr, nullptr, nullptr, ZbVtableHolder::None, 0, 0},
    {"b2AABB", 16, nullptr, nullptr, nullptr, M_b2AABB, nullptr, F_b2AABB, nullptr, ZbVtableHolder::None, 0, 0},
    {"b2JointDef", 40, nullptr, nullptr, nullptr, M_b2JointDef, nullptr, F_b2JointDef, nullptr, ZbVtableHolder::None, 0,
     0},
    {"b2MouseJointDef", 64, nullptr, nullptr, nullptr, M_b2MouseJointDef, nullptr, F_b2MouseJointDef, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"b2Body", 0, nullptr, nullptr, nullptr, M_b2Body, R_b2Body, nullptr, nullptr, ZbVtableHolder::None, 1, 0},
    {"b2JointEdge", 0, nullptr, nullptr, nullptr, nullptr, R_b2JointEdge, nullptr, nullptr, ZbVtableHolder::None, 1, 0},
    {"b2Joint", 0, nullptr, nullptr, nullptr, M_b2Joint, R_b2Joint, nullptr, nullptr, ZbVtableHolder::None, 1, 0},
    {"b2MouseJoint", 0, nullptr, nullptr, nullptr, nullptr, R_b2MouseJoint, nullptr, nullptr, ZbVtableHolder::None, 1,
     0},
    {"b2World", 0, nullptr, nullptr, nullptr, M_b2World, R_b2World, nullptr, nullptr, ZbVtableHolder::None, 1, 0},
    {"b2Fixture", 0, nullptr, nullptr, nullptr, M_b2Fixture, R_b2Fixture, nullptr, nullptr, ZbVtableHolder::None, 1, 0},
    {"b2ContactEdge", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ZbVtableHolder::None, 1, 0},
    {"b2Contact", 0, nullptr, nullptr, nullptr, M_b2Contact, R_b2Contact, nullptr, nullptr, ZbVtableHolder::None, 1, 0},
    {"b2ContactFilter", 0, nullptr, nullptr, nullptr, M_b2ContactFilter, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 1},
    {"b2QueryCallback", 0, nullptr, nullptr, nullptr, M_b2QueryCallback, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 1},
    {"b2RayCastCallback", 0, nullptr, nullptr, nullptr, M_b2RayCastCallback, nullptr, nullptr, nullptr,
     ZbVtableHolder::None, 0, 1},
    {"ActionPartConfig", 0, nullptr, nullptr, nullptr, M_ActionPartConfig, nullptr, F_ActionPartConfig, "object",
     ZbVtableHolder::None, 0, 0},
    {"APConfigLink", 32, nullptr, nullptr, nullptr, M_APConfigLink, nullptr, F_APConfigLink, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"APConfigIntegers", 40, nullptr, nullptr, nullptr, M_APConfigIntegers, nullptr, F_APConfigIntegers, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"APConfigInteger", 48, nullptr, nullptr, nullptr, M_APConfigInteger, nullptr, F_APConfigInteger, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"APConfigLinkP", 32, nullptr, nullptr, nullptr, M_APConfigLinkP, nullptr, F_APConfigLinkP, nullptr,
     ZbVtableHolder::None, 0, 0},
    {"APConfigLinkS", 40, nullptr, nullptr, nullptr, M_APConfigLinkS, nullptr, F_APConfigLinkS, nullptr,
     ZbVtableHolder::None, 0, 0}};
// Value lists end with a null name. The value can't serve as the end mark, because 0 is in use:
// StaticBody would end this list before it began.
static const EnumValueDesc E_b2BodyType[] = {{"StaticBody", 0}, {"KinematicBody", 1}, {"DynamicBody", 2}, {nullptr, 0}};
// The numbers are those Box2D uses for its joint types, so they must stay equal to the library's
// enum; the type field of a joint definition holds them directly.
static const EnumValueDesc E_b2JointType[] = {
    {"Unknown", 0}, {"Revolute", 1}, {"Prismatic", 2}, {"Distance", 3}, {"Pulley", 4}, {"Mouse", 5}, {"Gear", 6},
    {"Wheel", 7},   {"Weld", 8},     {"Friction", 9},  {"Rope", 10},    {"Motor", 11}, {nullptr, 0}};
// The order follows the shape types of Box2D. GetType of a fixture returns this enum, so a shifted
// value would report a circle as an edge.
static const EnumValueDesc E_b2ShapeType[] = {{"Circle", 0}, {"Edge", 1}, {"Poly", 2}, {"Chain", 3}, {nullptr, 0}};
static const EnumValueDesc E_TextAlignment[] = {{"Left", 0}, {"Center", 1}, {"Right", 2}, {nullptr, 0}};
// Numbered without gaps from 0 to 21. The names overlap with those of CreateEventType, but the
// numbers don't agree: WheelUp is 6 and WheelDown 7 here, the other way round there. A value of
// one enum must not be compared with the other.
static const EnumValueDesc E_EventType[] = {{"MouseOver", 0},
                                            {"MouseOut", 1},
                                            {"MouseMove", 2},
                                            {"MouseDown", 3},
                                            {"MouseUp", 4},
                                            {"MouseDouble", 5},
                                            {"WheelUp", 6},
                                            {"WheelDown", 7},
                                            {"KeyChar", 8},
                                            {"KeyDown", 9},
                                            {"KeyUp", 10},
                                            {"ControllerDown", 11},
                                            {"ControllerUp", 12},
                                            {"ControllerAxis", 13},
                                            {"TouchDown", 14},
                                            {"TouchUp", 15},
                                            {"TouchMove", 16},
                                            {"MultiGesture", 17},
                                            {"DollarGesture", 18},
                                            {"TextInput", 19},
                                            {"ControllerConnected", 20},
                                            {"ControllerDisconnected", 21},
                                            {nullptr, 0}};
// Buttons have a name of their own for press and release, where EventType has one pair for all
// buttons and keeps the button in a field. ControllerAxis is 14 here and 13 in EventType, so
// converting between the two needs a mapping by name.
static const EnumValueDesc E_CreateEventType[] = {
    {"LButtonDown", 0},        {"LButtonUp", 1},         {"MButtonDown", 2},     {"MButtonUp", 3},
    {"RButtonDown", 4},        {"RButtonUp", 5},         {"WheelDown", 6},       {"WheelUp", 7},
    {"AxisMouseMove", 8},      {"AxisCharacterMove", 9}, {"KeyboardDown", 10},   {"KeyboardUp", 11},
    {"ControllerKeyDown", 12}, {"ControllerKeyUp", 13},  {"ControllerAxis", 14}, {nullptr, 0}};
// Powers of two, so several keys fit one int: Ctrl with Shift is 2 + 4 = 6. Test a key by masking
// and not by equality, and give a further key the value 8.
static const EnumValueDesc E_KeyMod[] = {{"Alt", 1}, {"Ctrl", 2}, {"Shift", 4}, {nullptr, 0}};
// The numbers have gaps, such as the jump from 6 to 10, so a value can't be computed from the
// position in the list. Each command keeps its number when others are added or removed, and
// closing the gaps would change the meaning of numbers already in use. MaxActionpartCommand is
// 174, one above the last command, WaitonNarrationText with 173; a command added at the end takes
// that number and moves this entry up.
static const EnumValueDesc E_ActionCommand[] = {{"Empty", 0},
                                                {"Else", 5},
                                                {"Endif", 6},
                                                {"ChangeScene", 10},
                                                {"ChangeMusic", 11},
                                                {"ChangeCharacter", 12},
                                                {"StartDialog", 13},
                                                {"StopDialog", 14},
                                                {"ExitAction", 16},
                                                {"ShowHideAnimation", 19},
                                                {"WaitonAnimation", 22},
                                                {"ShowText", 23},
                                                {"PlaySound", 24},
                                                {"MakePause", 30},
                                                {"CharacterGoto", 31},
                                                {"WaitonCharacter", 32},
                                                {"SetCommand", 45},
                                                {"ShowScene", 46},
                                                {"CharacterGotoXy", 47},
                                                {"ScrollScene", 48},
                                                {"ScrollSceneXy", 49},
                                                {"SetCharacterToObject", 50},
                                                {"ChangeOutfit", 51},
                                                {"ChangeCommentset", 52},
                                                {"ChangeLanguage", 53},
                                                {"ShowCharacter", 54},
                                                {"QuitGame", 55},
                                                {"ShowHideInterface", 56},
                                                {"AlignCharacter", 58},
                                                {"SetMusic", 59},
                                                {"SetScrollcharacter", 60},
                                                {"ShowCharacteranimation", 61},
                                                {"PlayVideo", 66},
                                                {"IfValue", 69},
                                                {"SetValue", 70},
                                                {"ShowTextXy", 71},
                                                {"PlayLoopedSound", 72},
                                                {"StopSound", 73},
                                                {"ChangeSoundSettings", 77},
                                                {"Goto", 78},
                                                {"IfCharacter", 79},
                                                {"RemoveAllItemsFromCharacter", 80},
                                                {"GiveAllItemsToCharacter", 81},
                                                {"SetCharacterspeed", 82},
                                                {"SetRandomValue", 83},
                                                {"IfCharacterOnScene", 84},
                                                {"FollowCharacter", 85},
                                                {"StopFollow", 86},
                                                {"StopCharacter", 87},
                                                {"ChangeWalkingsound", 88},
                                                {"ChangeFont", 89},
                                                {"ChangeInterface", 90},
                                                {"ChangeInventory", 91},
                                                {"IfLanguage", 92},
                                                {"SetCursor", 94},
                                                {"IfCommand", 95},
                                                {"CharacterGotoXyp", 96},
                                                {"CharacterGotoP", 97},
                                                {"HideCharacter", 98},
                                                {"SaveObject", 99},
                                                {"ExecSavedobject", 100},
                                                {"IfCurrentObject", 103},
                                                {"SetActiveSprite", 105},
                                                {"ClearSavedobject", 106},
                                                {"SkipCurrentText", 107},
                                                {"SetFadeEffect", 110},
                                                {"FadeObject", 111},
                                                {"FadeInterface", 112},
                                                {"SetLightmap", 114},
                                                {"SetBrightness", 115},
                                                {"FadeCharacter", 116},
                                                {"SetPickupItem", 117},
                                                {"DeleteSavegame", 121},
                                                {"IfBookmarkExists", 122},
                                                {"IfSavegameExists", 123},
                                                {"SetCharacteranimIndex", 124},
                                                {"WaitonSound", 125},
                                                {"SetHorizontalScrollableArea", 126},
                                                {"SetVerticalScrollableArea", 127},
                                                {"SetTextOutput", 131},
                                                {"SetCharacterToPosition", 132},
                                                {"ChangeWaysystem", 133},
                                                {"SetFirstAnimationFrame", 134},
                                                {"SetLastAnimationFrame", 135},
                                                {"SetTextSpeed", 136},
                                                {"CallScript", 137},
                                                {"ExecuteScript", 138},
                                                {"SetCondition", 139},
                                                {"IfCondition", 140},
                                                {"ShowHideCursor", 141},
                                                {"ShowHideInterfaces", 142},
                                                {"StartStopEarthquake", 143},
                                                {"BeginEndCutscene", 144},
                                                {"LoadSaveBookmark", 145},
                                                {"LoadSaveGame", 146},
                                                {"SetVolume", 147},
                                                {"CallExitAction", 148},
                                                {"PreloadUnloadAnimation", 149},
                                                {"AddRemoveItem", 150},
                                                {"ScrollSavegames", 151},
                                                {"SetAnimationPosition", 152},
                                                {"ShowHideSnoopAnimations", 153},
                                                {"PreloadUnloadCharacter", 154},
                                                {"ShowObjectText", 155},
                                                {"HideObjectText", 156},
                                                {"WaitonCharacterText", 157},
                                                {"MoveObject", 158},
                                                {"MoveObjectTo", 159},
                                                {"IfCharacterIsAlignedTo", 160},
                                                {"IfCharacterHasItem", 161},
                                                {"FadeToColor", 162},
                                                {"IfLua", 163},
                                                {"WaitonValueChanged", 164},
                                                {"WaitonConditionChanged", 165},
                                                {"FadeSound", 166},
                                                {"TweenValue", 167},
                                                {"SetOutputBus", 168},
                                                {"FadeBus", 169},
                                                {"CommentAp", 170},
                                                {"IfZorbel", 171},
                                                {"ExecZorbel", 172},
                                                {"WaitonNarrationText", 173},
                                                {"MaxActionpartCommand", 174},
                                                {nullptr, 0}};
// Pairs each enum name with its list. The name has to be spelled as in the type texts, where
// b2BodyType, b2JointType, b2ShapeType, TextAlignment, EventType and ActionCommand appear as types
// of arguments, fields or results. KeyMod and CreateEventType aren't among them. As with the
// classes, missing rows would leave empty ones at the end.
const EnumDesc enums[kZbEnumCount] = {{"b2BodyType", E_b2BodyType},   {"b2JointType", E_b2JointType},
                                      {"b2ShapeType", E_b2ShapeType}, {"TextAlignment", E_TextAlignment},
                                      {"EventType", E_EventType},     {"CreateEventType", E_CreateEventType},
                                      {"KeyMod", E_KeyMod},           {"ActionCommand", E_ActionCommand}};

// The way out for the type texts, whose array has internal linkage and can't be named from other
// source files. Callers get a reference to one shared list, which they can't modify, and use a
// type index from the tables as the position in it: element 26 is point. An index must be checked
// against the size, since the subscript of a vector is not.
const std::vector<const char*>& ZbCatalogueTypeTexts() {
    // Built on the first call and kept until the program ends; the language makes this first
    // initialisation happen once even when threads race for it. The vector copies the pointers in
    // their order, so positions stay equal to the type indexes. The texts themselves are string
    // literals and outlive the vector.
    static const std::vector<const char*> texts(std::begin(kZbTypeTexts), std::end(kZbTypeTexts));
    return texts;
}
