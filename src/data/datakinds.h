// The value kinds of fields and the per-kind operations on values that live
// in an object's data block. A value has no header: every operation is told
// its kind.
#pragma once

#include <cstddef>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnid.h"
#include "data/charholder.h"
#include "data/sprite.h"

class TBrennac;
class TBrennacObject;
class TProjectFileWriter;

// A fixed underlying type: numbers outside 0..20 from files stay well-defined values.
enum eTypeData : int {
    TYPE_BOOL = 0,
    TYPE_INT = 1,
    TYPE_STRING = 2,
    TYPE_PATH = 3,
    TYPE_FLOAT = 4,
    TYPE_NONE = 5,
    TYPE_VRECT = 6,
    TYPE_VSPRITE = 7,
    TYPE_VPOINT = 8,
    TYPE_VSTRING = 9,
    TYPE_VINT = 10,
    TYPE_VPATH = 11,
    TYPE_VFLOAT = 12,
    TYPE_POINT = 13,
    TYPE_RECT = 14,
    TYPE_SPRITE = 15,
    TYPE_LINK = 16,   // "t_link"
    TYPE_LINKS = 17,  // "t_links"
    TYPE_VTEXT = 18,
    TYPE_NONE2 = 19,
    TYPE_VBOOL = 20,
    TYPE_COUNT = 21
};

class TData {
public:
    // Bytes a value of the kind takes in a block; 0 for kinds 5, 19 and
    // numbers outside 0..20.
    static size_t GetDataSize(eTypeData kind);
    // Alignment a value of the kind needs in a block; 1 where the size is 0.
    static size_t GetDataAlign(eTypeData kind);

    // Constructs the created value in raw memory at place.
    static void CreateDataInstance(eTypeData kind, void* place);
    // Destroys the value at place; for link kinds keeps the owner's database
    // reverse link index in step (unless the database is being cleared).
    static void DeleteDataInstance(eTypeData kind, void* place, TBrennacObject* owner);
    // Sets the value to its cleared value.
    static void ClearDataInstance(eTypeData kind, void* place);

    // 0 when equal, -1 otherwise (never an ordering).
    static int Compare(eTypeData kind, const void* a, const void* b);
    static int CompareDataWithValue(eTypeData kind, const void* place, const void* value);
    // Copies value into place; links and link lists are not assigned here.
    static void Assign(eTypeData kind, void* place, const void* value);

    // The text form; database resolves link targets to names (may be null).
    static wxString ToString(eTypeData kind, void* place, TBrennac* database);

    // Reads a scalar value from the attribute text [begin, end); a string or
    // path goes into texts when given.
    static void SerializeParam(const char* begin, const char* end, eTypeData kind, void* place,
                               TTextStore* texts = nullptr);
    // Writes a scalar value as one attribute named by field.
    static void SerializeParam(TProjectFileWriter& writer, eTypeData kind, int field, void* place);
    // Writes a compound value as content. Always true.
    static bool SerializeContent(TProjectFileWriter& writer, eTypeData kind, int field, void* place);

    // Heap bytes held by the value, for memory statistics.
    static size_t GetSizeMemory(eTypeData kind, void* place, bool unused = false, TBrennac* database = nullptr);
    static size_t SizePath(const TCharHolder& path) { return path.size(); }
};

// Typed views of a place. A null place is logged (level 2) and answered with
// a shared scratch value of the kind.
bool& GetRefBool(const void* place);
int& GetRefInt(const void* place);
float& GetRefFloat(const void* place);
TCharHolder& GetRefString(const void* place);
TCharHolder& GetRefPath(const void* place);
wxPoint& GetRefPoint(const void* place);
wxRect& GetRefRect(const void* place);
TSprite& GetRefSprite(const void* place);
TLink& GetRefLink(const void* place);
std::vector<wxRect>& GetRefVRect(const void* place);
std::vector<TSprite>& GetRefVSprite(const void* place);
std::vector<wxPoint>& GetRefVPoint(const void* place);
std::vector<TCharHolder>& GetRefVString(const void* place);
std::vector<int>& GetRefVInt(const void* place);
std::vector<TCharHolder>& GetRefVPath(const void* place);
std::vector<float>& GetRefVFloat(const void* place);
TLinkList& GetRefLinks(const void* place);
std::vector<TTextLanguage>& GetRefVText(const void* place);
std::vector<bool>& GetRefVBool(const void* place);

// ---- attribute text helpers of the project readers ----
// True exactly for the one-byte texts "T" and "t".
bool ConvertToBool(const char* begin, const char* end);
// atof of the range (0 when it is not a number).
double ConvertToFloat(const char* begin, const char* end);
// Optional '-', then decimal digits up to the terminator, in 32 bits.
long dtol(const char* text);
// Every backslash becomes '/', in place.
void normalizepath(char* text);
