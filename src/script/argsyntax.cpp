// Declaring commands and rendering their syntax.
#include "script/argsyntax.h"

#include "base/wxfile.h"
#include "base/wxlog.h"

// Builds up a command's declaration and renders it as log lines or as an HTML snippet of Lua call
// syntax. Arguments and flags have to be declared before AddArgDoc and AddFlagDoc, which attach to
// what is already there and otherwise only log a warning. Each flag is one heap record that both
// name maps point to, so a doc added under either name reaches the same data. LuaSyntaxText then
// combines the argument docs, the mandatory count and the flags in declaration order.
TArgSyntax::TArgSyntax() : m_flagsByShort(16), m_flagsByLong(16) {}

TArgSyntax::~TArgSyntax() { Clear(); }

void TArgSyntax::Clear() {
    // Both maps hold the same pointers, so the records are deleted through the short-name map
    // alone; deleting through m_flagsByLong as well would free them twice.
    for (auto& entry : m_flagsByShort)
        delete entry.second;
    m_flagsByShort.clear();
    m_flagsByLong.clear();
    m_argTypes.Clear();
    m_mandatory = 0;
}

bool TArgSyntax::AddArg(TArgType kind, bool mandatory) {
    // The kind is added before the check, so GetCount() includes it. For mandatory, optional,
    // mandatory the third call sees m_mandatory 1 and count 3: 2 >= 3 fails, and the argument
    // stays optional although the result is true.
    m_argTypes.Add(kind);
    if (!mandatory)
        return true;
    // Mandatory arguments stay a prefix of the positional ones.
    if (m_mandatory + 1 >= m_argTypes.GetCount())
        ++m_mandatory;
    else
        BRN_LOG(wxLOG_Error, L"Can't add mandatory argument after optional argument (argument added as optional).");
    return true;
}

bool TArgSyntax::AddFlag(const wxString& shortName, const wxString& longName, TArgType kind, bool mandatory) {
    if (shortName.empty() || longName.empty()) {
        BRN_LOG(wxLOG_Error, L"You must specify both short and long name for the flag.");
        return false;
    }
    // The lengths keep short and long names apart, which lets AddFlagDoc pick the map from the
    // length alone: 3 characters is still short, 4 is long.
    if (shortName.length() > 3 || longName.length() <= 3) {
        BRN_LOG(wxLOG_Error, L"Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang sein.");
        return false;
    }
    if (m_flagsByShort.find(shortName) != m_flagsByShort.end()) {
        BRN_LOG(wxLOG_Error, L"The flag \"%s\" already exists.", longName);
        return false;
    }
    auto* flag = new TArgFlagSyntax;
    // Read before the insertion, so the first flag gets 0.
    flag->order = static_cast<int>(m_flagsByShort.size());
    flag->shortName = shortName;
    flag->longName = longName;
    flag->mandatory = mandatory;
    flag->type = kind;
    m_flagOrder.push_back(shortName);
    m_flagsByShort.put(shortName, flag);
    m_flagsByLong.put(longName, flag);
    return true;
}

void TArgSyntax::AddArgDoc(const wchar_t* name, const wchar_t* text) {
    // Docs pair with arguments by index, so each one needs an argument declared beforehand.
    if (m_argDocs.GetCount() >= m_argTypes.GetCount()) {
        BRN_LOG(wxLOG_Warning, L"Can't add doc, no undocumented arguments present");
        return;
    }
    m_argDocs.Add(TSyntaxDoc(name, text));
}

void TArgSyntax::AddFlagDoc(const wxString& name, const wchar_t* text, const wchar_t* valueSyntax,
                            const wchar_t* further) {
    const FlagMap& map = name.length() > 3 ? m_flagsByLong : m_flagsByShort;
    TArgFlagSyntax* flag = nullptr;
    if (!map.get(name, &flag) || !flag) {
        BRN_LOG(wxLOG_Warning, L"Can't add doc, no flag \"%s\" present", name);
        return;
    }
    flag->docName = wxString::Format(L"%s/%s", flag->shortName, flag->longName);
    flag->docText = text ? text : L"";
    flag->valueSyntax = valueSyntax ? valueSyntax : L"";
    flag->further = further ? further : L"";
}

void TArgSyntax::AddBoolRetDoc(const wchar_t* trueText, const wchar_t* falseText) {
    AddReturnDoc(L"true", trueText);
    AddReturnDoc(L"false", falseText);
}

// The parameter is both key and result: it goes in as the short name and is left unchanged when
// the lookup fails.
bool TArgSyntax::GetLongFlagName(wxString& name) const {
    TArgFlagSyntax* flag = nullptr;
    if (!m_flagsByShort.get(name, &flag) || !flag)
        return false;
    name = flag->longName;
    return true;
}

bool TArgSyntax::GetShortFlagName(wxString& name) const {
    TArgFlagSyntax* flag = nullptr;
    if (!m_flagsByLong.get(name, &flag) || !flag)
        return false;
    name = flag->shortName;
    return true;
}

wxString TArgSyntax::GetArgTypeAsLuaSyntax(TArgType kind) const { return wxString(ArgTypeLuaSyntax(kind)); }

void TArgSyntax::Dump() {
    if (wxLog::loglevel < wxLOG_Info)
        return;
    wxLog::log(wxLOG_Info, L"command-syntax:");
    for (const auto& entry : m_flagsByShort) {
        const TArgFlagSyntax* f = entry.second;
        // strArgType ends at eArgTable, so a kind outside 0 to 22 is shown as entry 0 instead of
        // reading past the table.
        const int type = f->type >= 0 && f->type <= eArgTable ? f->type : 0;
        wxLog::log(wxLOG_Info, L" Flag: %s\t%s\ttype: %s", f->shortName, f->longName, strArgType[type]);
    }
    for (int i = 0; i < m_argTypes.GetCount(); ++i) {
        const int type = m_argTypes.Item(i) >= 0 && m_argTypes.Item(i) <= eArgTable ? m_argTypes.Item(i) : 0;
        wxLog::log(wxLOG_Info, L" Arg[%d]: %s", i, strArgType[type]);
    }
}

wxString TArgSyntax::LuaSyntaxText(const wxString& name) const {
    wxString text(L"<pre class=\"command-syntax\">");
    text += name;
    text += L"(";
    const int m = m_mandatory;
    const int n = m_argDocs.GetCount();
    if (n > 0) {
        if (m == 0)
            text += L" [";
        text += m_argDocs.Item(0).name;
        for (int i = 1; i < n; ++i) {
            // The bracket opens in front of the first optional argument: docs a, b, c with m = 1
            // give "a [, b, c]". With m = 0 it was already opened before a.
            if (i == m)
                text += L" [";
            text += L", ";
            text += m_argDocs.Item(i).name;
        }
        if (m < n)
            text += L"]";
    }
    if (!m_flagsByShort.empty()) {
        if (n > 0)
            text += L", ";
        text += L"{flags=1";
        for (const wxString& shortName : m_flagOrder) {
            TArgFlagSyntax* f = nullptr;
            // m_flagOrder survives Clear and can therefore name flags whose records are gone.
            if (!m_flagsByShort.get(shortName, &f) || !f)
                continue;
            text += L", \n    ";
            text += f->longName;
            text += L" = ";
            text += f->valueSyntax.empty() ? GetArgTypeAsLuaSyntax(f->type) : f->valueSyntax;
        }
        text += L"}";
    }
    text += L")</pre>\n";
    return text;
}

void TArgSyntax::DumpLuaSyntax(const wxString& name, wxFile& file) { file.Write(LuaSyntaxText(name)); }
