// The XML project reader: it parses a project, savegame-state or clipboard
// document with RapidXML and walks it once with a small state machine over
// the levels root, game element, table, object, field and sprite, creating or
// finding objects and setting their fields by the numbers of the element and
// attribute names. A whole read parses and walks one object (or game field)
// at a time, in one small document used again for the next, finding each
// where it is reached; a document that does not begin as the writer begins
// it is scanned first, and read so when it is laid out regularly, else
// parsed whole.
//
// A document is refused rather than half-read: an element the interpreter
// does not know, a table whose id does not match, an object number that is
// negative or taken fail the read (the caller then discards what was read).
#pragma once

#include <functional>
#include <string>

#include "base/wxstring.h"
#include "data/brennac.h"

namespace rapidxml {
template <class Ch>
class xml_node;
}

class TPkfFile;
class TSignalSlot;
class EventHandler;
struct UserData;
struct TProjectContent;
struct TXmlLayout;

class TXMLProjectReader {
public:
    explicit TXMLProjectReader(TBrennac* database) : m_database(database) {}
    ~TXMLProjectReader() = default;
    void Clear() {}

    // Reads the document of an opened project or savegame file. rootName is
    // the expected root (33 "SaveGame" or 100 "BrennacAdventure"). A type-0
    // read keeps the parsed document in the database for the type-1 read
    // that follows; a type-1 read without it fails.
    bool ReadXMLDoc(TPkfFile& file, const wxString& password, int rootName, TLoadingTypeEnum type, int* versionOut,
                    TSignalSlot* progress, EventHandler* handler, int tableCount);
    // Reads a whole document held in a string (the clipboard's). Empty text
    // changes nothing and succeeds.
    bool ReadXMLDoc(const wxString& text);
    // Reads a document from a file's content, parsing it in place (the
    // content is taken over; a first pass keeps it for the second).
    // fromClipboard: the text is the clipboard's, which parse errors name.
    bool ReadXMLText(TProjectContent& content, bool saveGame, int rootName, TLoadingTypeEnum type, int* versionOut,
                     TSignalSlot* progress, EventHandler* handler, bool fromClipboard = false);

    // The file whose text is read, which the messages name with the line,
    // and how to read its text again as it was: only a refusal asks.
    using TOriginalText = std::function<std::string()>;
    void SetFileName(const wxString& name, TOriginalText original = {}) {
        m_fileName = name;
        m_originalText = std::move(original);
    }

    // Interprets node and its following siblings with their subtrees.
    static void parseNodes(rapidxml::xml_node<char>* node, UserData* state);

private:
    void begin(UserData& ud, bool saveGame, int rootName, TLoadingTypeEnum type, int* versionOut,
               EventHandler* handler) const;
    bool interpretLaidOut(char* text, const TXmlLayout& layout, UserData& ud, TSignalSlot* progress, bool& tryWhole);
    // A whole read, one inner element at a time, each found and parsed when
    // it is reached. tryWhole: the document does not begin as the writer
    // begins it, nothing has been read.
    bool interpretByElement(char* text, char* end, UserData& ud, TSignalSlot* progress, bool& tryWhole);
    bool interpret(void* document, bool saveGame, int rootName, TLoadingTypeEnum type, int* versionOut,
                   EventHandler* handler);

    TBrennac* m_database;
    // The name of the file being read, which the messages name.
    wxString m_fileName;
    TOriginalText m_originalText;
};

// Every backslash becomes a slash, in place (from the data model).
void normalizepath(char* text);

// Whether the elements of the text nest at most limit deep, scanned the way
// RapidXML reads markup (comments, declarations and quoted attribute values
// open nothing). Checked before parsing untrusted XML, whose parser recurses.
bool XmlNestingWithin(const char* p, const char* end, int limit);

// Whether a whole read of the text goes one inner element at a time (the
// objects of the tables, the fields of the game) rather than parsing the
// whole document first: when nothing but white space lies between the outer
// tags and no quote in a tag could be taken for part of a name.
bool XmlReadsByElement(const char* p, const char* end);
