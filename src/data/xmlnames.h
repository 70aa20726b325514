// The process-wide registry of XML-name numbers. Tables, fields and the
// structural elements of project files are numbers everywhere in the
// engine; the XML formats spell them as element and attribute names and the
// binary format stores the numbers as tags.
//
// Ranges: 1-58 internal names of the file structure, 59-99 the placeholder
// "DSunused", 100-952 the schema names registered by the game database.
// Numbers are dense: a name can only be registered under the next number.
// The registry is filled on the main thread at start-up and only read
// afterwards; it takes no lock.
#pragma once

#include <cstddef>
#include <span>

#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "data/datakinds.h"  // ConvertToBool, ConvertToFloat

// The internal names.
enum eXMLNamesIntern : int {
    XML_x = 1,
    XML_y = 2,
    XML_top = 3,
    XML_left = 4,
    XML_bottom = 5,
    XML_right = 6,
    XML_path = 7,
    XML_position = 8,
    XML_cutting = 9,
    XML_transparent = 10,
    XML_areaInFront = 11,
    XML_name = 12,
    XML_id = 13,
    XML_order = 14,
    XML_Link = 15,
    XML_Links = 16,
    XML_version = 17,
    XML_newId = 18,
    XML_tableId = 19,
    XML_field = 20,
    XML_parentLink = 21,
    XML_rect = 22,
    XML_motiv = 23,
    XML_point = 24,
    XML_string = 25,
    XML_text = 26,
    XML_int = 27,
    XML_standing = 28,
    XML_sprite = 29,
    XML_spritepart = 30,
    XML_spriteparts = 31,
    XML_pause = 32,
    XML_SaveGame = 33,
    XML_float = 34,
    XML_SavedObject = 35,
    XML_LinkAny = 36,
    XML_Clipboard = 37,
    XML_ClipboardObjects = 38,
    XML_type = 39,
    XML_Structures = 40,
    XML_Structure = 41,
    XML_Attribute = 42,
    XML_Field = 43,
    XML_value = 44,
    XML_ValidLinks = 45,
    XML_tablecount = 46,
    XML_ObjFilter = 47,
    XML_ObjFilterPair = 48,
    XML_ObjFilterArray = 49,
    XML_Transparency = 50,
    XML_TranspColor = 51,
    XML_versionedId = 52,
    XML_projectType = 53,
    XML_revision = 54,
    XML_lastModified = 55,
    XML_ClipboardParentTable = 56,
    XML_ClipboardParentField = 57,
    XML_Text = 58,
    XML_InternLast = 58,
    XML_DSunused = 99,
};

// The bounds of the schema names.
enum eXMLNamesBrennac : int {
    XML_BrennacAdventure = 100,
    XML_BrennacAdventureMax = 952,
};

// One schema name and its id.
struct TSchemaXMLName {
    int id;
    const char* name;
};
// The 853 schema names, ids 100 to 952 in ascending order without a gap.
std::span<const TSchemaXMLName> brnSchemaXMLNames();

class TXMLNames {
public:
    // Registers name under nr, which must be one more than the number of
    // registered names; otherwise logs "AddXMLName failed: %s" and refuses.
    // The pointer is kept: names must live as long as the process (literals).
    // The third argument is not used.
    static bool AddXMLName(const char* name, int nr, bool unused = true);
    // Registers 1-99; only the first call does anything. Also makes the
    // registry the data model's source of field names for log lines.
    static void InitXMLNamesIntern();

    // The name of nr; empty for 0, negative numbers and numbers past the last
    // registered one.
    static const char* GetStringUtf8(int nr);
    static wxString GetString(int nr);
    // The number of a registered name; -1 when there is none.
    static int GetNr(const wxString& name);
    // The number of a UTF-8 name of len bytes (no terminator needed). A name
    // of at least 3 bytes that is "T" followed by decimal digits only is read
    // as the number itself, without a lookup, when that number lies in 1-952;
    // any other "T<digit>..." name of that length gives -1.
    static int GetNrByUtf8Name(const char* name, unsigned long len);
    // How many numbers are registered (the last registered number).
    static int GetCount();
    // The registry lives until the process ends; nothing to do.
    static void CleanUp() {}
};

// ---- attribute converters over the text span [begin, end) ----
// ConvertToBool and ConvertToFloat are the data model's (datakinds.h).
// The decimal integer at the start: leading white space, optional sign,
// digits up to the first other character; 0 when there are none.
int ConvertToInt(const char* begin, const char* end);
// The span decoded from UTF-8.
wxString ConvertToString(const char* begin, const char* end);
// The span decoded from UTF-8 with every backslash turned into a slash.
wxFileName ConvertToFileName(const char* begin, const char* end);
