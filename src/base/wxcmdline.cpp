/*
 * Sorts command-line arguments into switches and options, free pairs and plain parameters, and
 * answers lookups by name. Arguments and table must both be supplied before parsing, which matches
 * one against the other. Both accumulate over repeated calls, while each parse starts the found
 * entries and parameters afresh; free pairs from an earlier parse stay unless replaced.
 */
#include "base/wxcmdline.h"

wxCmdLineParser::wxCmdLineParser(int argc, char** argv) { SetCmdLine(argc, argv); }

wxCmdLineParser::wxCmdLineParser(const wxCmdLineParser& other)
    : m_args(other.m_args), m_table(other.m_table), m_found(other.m_found), m_params(other.m_params) {}

wxCmdLineParser& wxCmdLineParser::operator=(const wxCmdLineParser& other) {
    if (this != &other) {
        m_args = other.m_args;
        m_table = other.m_table;
        m_found = other.m_found;
        m_params = other.m_params;
        // The target drops its own pairs as well, so none from its former command line outlive the
        // assignment.
        keyValues.clear();
    }
    return *this;
}

void wxCmdLineParser::SetCmdLine(int argc, char** argv) {
    if (!argv)
        return;
    // Starts at 1 to leave out the program's name. A null entry becomes an empty argument.
    for (int i = 1; i < argc; ++i) {
        m_args.push_back(argv[i] ? wxString(argv[i]) : wxString());
    }
}

void wxCmdLineParser::SetDesc(const wxCmdLineEntryDesc* table) {
    if (!table)
        return;
    for (const wxCmdLineEntryDesc* row = table; row->kind != wxCMD_LINE_NONE; ++row) {
        // Rows of other kinds are skipped without ending the table. Only a wxCMD_LINE_NONE row
        // stops the loop, so each table must have one.
        if (row->kind < wxCMD_LINE_SWITCH || row->kind > wxCMD_LINE_PARAM)
            continue;
        m_table.push_back(Row{row->kind, row->shortName ? wxString(row->shortName) : wxString(),
                              row->longName ? wxString(row->longName) : wxString()});
    }
}

int wxCmdLineParser::Parse() {
    m_found.clear();
    m_params.clear();
    for (size_t i = 0; i < m_args.size(); ++i) {
        const wxString& arg = m_args[i];
        // Drops arguments with text after a double dash. A bare -- has size 2 and goes on below as
        // the name "-".
        if (arg.size() >= 3 && arg[0] == L'-' && arg[1] == L'-')
            continue;
        // An empty argument and a lone - count as parameters too.
        if (arg.size() < 2 || arg[0] != L'-') {
            m_params.push_back(arg);
            continue;
        }
        wxString name = arg.substr(1);
        bool handled = false;
        for (const Row& row : m_table) {
            // The whole rest of the argument must equal the short name, so switches cannot be
            // joined: -ab does not stand for -a and -b.
            if ((row.kind != wxCMD_LINE_SWITCH && row.kind != wxCMD_LINE_OPTION) || row.shortName != name)
                continue;
            if (row.kind == wxCMD_LINE_SWITCH) {
                m_found.emplace_back(name, wxString());
                handled = true;
            } else if (i + 1 < m_args.size()) {
                // The next argument is the value, whatever it looks like.
                m_found.emplace_back(name, m_args[++i]);
                handled = true;
            }
            // The first row with this name decides. An option that ends the command line has no
            // value to take, so it stays unhandled and is not recorded as found.
            break;
        }
        if (handled)
            continue;
        std::string text = name.mb_str();
        // Splits at the first equals sign: -A=b=c stores b=c under A. A name without one is
        // dropped silently.
        size_t eq = text.find('=');
        if (eq != std::string::npos)
            keyValues[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return 0;
}

const wxString* wxCmdLineParser::FindValue(const wxString& name) const {
    // The first occurrence wins when an option is repeated. The pointer returned leads into
    // m_found, so it holds only until that list changes.
    for (const auto& f : m_found) {
        if (f.first == name)
            return &f.second;
    }
    // The start-up code asks for some options by their long names; those stand
    // for the short name typed on the command line.
    if (name.empty())
        return nullptr;
    // An empty name has been turned away by now, as it would match each row that has no long name.
    for (const Row& row : m_table) {
        if (row.longName != name || row.shortName.empty())
            continue;
        for (const auto& f : m_found) {
            if (f.first == row.shortName)
                return &f.second;
        }
    }
    return nullptr;
}

bool wxCmdLineParser::Found(const wxString& name) const { return FindValue(name) != nullptr; }

bool wxCmdLineParser::Found(const wxString& name, wxString* value) const {
    const wxString* v = FindValue(name);
    if (!v)
        return false;
    if (value)
        *value = *v;
    return true;
}

// True says that the option was typed, not that its text is a number; the outcome of the
// conversion is not reported.
bool wxCmdLineParser::Found(const wxString& name, long* value) const {
    const wxString* v = FindValue(name);
    if (!v)
        return false;
    if (value)
        v->ToLong(value, 10);
    return true;
}

bool wxCmdLineParser::Found(const wxString& name, double* value) const {
    const wxString* v = FindValue(name);
    if (!v)
        return false;
    if (value)
        v->ToDouble(value);
    return true;
}

wxString wxCmdLineParser::GetParam() const { return m_params.empty() ? wxString() : m_params.front(); }
