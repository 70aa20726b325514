// The declaration of one script command: its positional argument kinds, how
// many of them are mandatory, its named flags and its documentation.
#pragma once

#include <stdexcept>
#include <vector>

#include "base/hashmap.h"
#include "base/wxstring.h"
#include "script/argument.h"

// Holds what a script command accepts and how it is documented, for code that checks calls and
// code that prints help. Positional arguments are an array of kinds whose first m_mandatory
// entries are required; flags are shared records reachable by short or long name. Documentation
// sits in separate arrays that are matched to the arguments by index. A declaration is filled
// through the Add methods and then read through the const accessors, which return references into
// the object.
class wxFile;

// A growable array whose Item hands out copies; an index outside it is a
// programming error (std::out_of_range).
template <class T>
class TBrnArray {
public:
    void Add(const T& element) { m_items.push_back(element); }
    // at() is called only for its bounds check: it throws before erase could receive an invalid
    // iterator. A negative index becomes a huge size_t and throws too.
    void RemoveAt(int i) {
        (void)m_items.at(static_cast<size_t>(i));
        m_items.erase(m_items.begin() + i);
    }
    bool IsEmpty() const { return m_items.empty(); }
    T Item(int i) const { return m_items.at(static_cast<size_t>(i)); }
    // Unlike the const overload this returns a reference into the vector, which a later Add or
    // RemoveAt can invalidate.
    T& Item(int i) { return m_items.at(static_cast<size_t>(i)); }
    void Clear() { m_items.clear(); }
    int GetCount() const { return static_cast<int>(m_items.size()); }

private:
    std::vector<T> m_items;
};

// Null pointers become empty strings, so callers may leave out either part.
struct TSyntaxDoc {
    TSyntaxDoc(const wchar_t* name_, const wchar_t* text_) : name(name_ ? name_ : L""), text(text_ ? text_ : L"") {}
    wxString name;
    wxString text;
};

struct TExampleDoc {
    TExampleDoc(const wchar_t* title_, const wchar_t* code_)
        : title(title_ ? title_ : L""), code(code_ ? code_ : L"") {}
    wxString title;
    wxString code;
};

using TSyntaxDocArray = TBrnArray<TSyntaxDoc>;
using TExampleDocArray = TBrnArray<TExampleDoc>;
using TArgTypeArray = TBrnArray<TArgType>;

// One record per flag, reached through both name maps; the doc fields stay empty until AddFlagDoc
// fills them.
struct TArgFlagSyntax {
    int order = 0;
    wxString shortName;
    wxString longName;
    bool mandatory = false;
    TArgType type = eArgNone;
    wxString docName;
    wxString docText;
    wxString valueSyntax;  // shown instead of the kind's syntax when set
    wxString further;
};

class TArgSyntax {
public:
    using FlagMap = StringHashMap<wxString, TArgFlagSyntax*>;

    TArgSyntax();
    ~TArgSyntax();
    // The flag records are owned through raw pointers, so a member-wise copy would delete them a
    // second time.
    TArgSyntax(const TArgSyntax&) = delete;
    TArgSyntax& operator=(const TArgSyntax&) = delete;

    // Deletes the flags and the positional kinds; order and docs stay.
    void Clear();

    // Returns true even when a mandatory argument had to be taken as optional; MandatoryCount()
    // shows what was really stored.
    bool AddArg(TArgType kind, bool mandatory);
    bool AddFlag(const wxString& shortName, const wxString& longName, TArgType kind, bool mandatory);
    void SetMinVersion(const wxString& version) { m_minVersion = version; }
    void AddBriefDoc(const wchar_t* text) { m_brief = text ? text : L""; }
    void AddDoc(const wchar_t* text) { m_description = text ? text : L""; }
    void AddArgDoc(const wchar_t* name, const wchar_t* text);
    void AddFlagDoc(const wxString& name, const wchar_t* text, const wchar_t* valueSyntax, const wchar_t* further);
    // Takes any number of entries, as return values have no declared kinds to be counted against.
    void AddReturnDoc(const wchar_t* name, const wchar_t* text) { m_returnDocs.Add(TSyntaxDoc(name, text)); }
    void AddBoolRetDoc(const wchar_t* trueText, const wchar_t* falseText);
    void AddExampleDoc(const wchar_t* title, const wchar_t* code) { m_examples.Add(TExampleDoc(title, code)); }

    bool GetLongFlagName(wxString& name) const;
    bool GetShortFlagName(wxString& name) const;

    wxString GetArgTypeAsLuaSyntax(TArgType kind) const;
    void Dump();
    void DumpLuaSyntax(const wxString& name, wxFile& file);
    // The line DumpLuaSyntax writes, without the file's line end.
    wxString LuaSyntaxText(const wxString& name) const;
    void DumpWiki(const wxString& name, const wxString& category) {
        (void)name;
        (void)category;
    }

    const TArgTypeArray& ArgTypes() const { return m_argTypes; }
    int MandatoryCount() const { return m_mandatory; }
    const FlagMap& FlagsByShortName() const { return m_flagsByShort; }
    const FlagMap& FlagsByLongName() const { return m_flagsByLong; }
    // Short names in the order of the AddFlag calls. After Clear they remain here without records,
    // so look each one up before use.
    const std::vector<wxString>& FlagOrder() const { return m_flagOrder; }
    const TSyntaxDocArray& ArgDocs() const { return m_argDocs; }
    const TSyntaxDocArray& ReturnDocs() const { return m_returnDocs; }
    const TExampleDocArray& Examples() const { return m_examples; }
    const wxString& MinVersion() const { return m_minVersion; }
    const wxString& Brief() const { return m_brief; }
    const wxString& Description() const { return m_description; }

private:
    std::vector<wxString> m_flagOrder;
    FlagMap m_flagsByShort;  // owns the records
    // The same pointers as in m_flagsByShort, for lookup only.
    FlagMap m_flagsByLong;
    TArgTypeArray m_argTypes;
    // Length of the required prefix: with 2, positions 0 and 1 must be given.
    int m_mandatory = 0;
    wxString m_minVersion;
    wxString m_brief;
    wxString m_description;
    // Entry i describes m_argTypes entry i; AddArgDoc refuses to let it grow longer than that
    // array.
    TSyntaxDocArray m_argDocs;
    TSyntaxDocArray m_returnDocs;
    TExampleDocArray m_examples;
};
