// The command line: options and switches from a table, free -KEY=VALUE pairs,
// and plain parameters.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/wxstring.h"

enum {
    wxCMD_LINE_SWITCH = 0,
    wxCMD_LINE_OPTION = 1,
    wxCMD_LINE_PARAM = 2,
    wxCMD_LINE_USAGE_TEXT = 3,
    wxCMD_LINE_NONE = 4,  // ends a table
};

enum {
    wxCMD_LINE_VAL_STRING = 0,
    wxCMD_LINE_VAL_NUMBER = 1,
};

struct wxCmdLineEntryDesc {
    int kind;
    const char* shortName;
    const char* longName;
    const char* description;
    int type;
    int flags;
};

class wxCmdLineParser {
public:
    wxCmdLineParser() = default;
    wxCmdLineParser(int argc, char** argv);
    // Copies everything but the KEY=VALUE pairs.
    wxCmdLineParser(const wxCmdLineParser& other);
    wxCmdLineParser& operator=(const wxCmdLineParser& other);
    ~wxCmdLineParser() = default;

    // Appends argv[1] .. argv[argc-1] (UTF-8) to the arguments.
    void SetCmdLine(int argc, char** argv);
    // Takes the rows of kind switch, option and parameter up to the row of kind
    // wxCMD_LINE_NONE. A null table is ignored.
    void SetDesc(const wxCmdLineEntryDesc* table);
    // Always 0.
    int Parse();

    // A switch or option typed with this short name; a row's long name is
    // accepted too and stands for that row's short name.
    bool Found(const wxString& name) const;
    bool Found(const wxString& name, wxString* value) const;
    bool Found(const wxString& name, long* value) const;
    bool Found(const wxString& name, double* value) const;

    int GetParamCount() const { return static_cast<int>(m_params.size()); }
    // The first parameter, or empty.
    wxString GetParam() const;

    // Free -KEY=VALUE arguments (UTF-8), a later pair replacing an earlier one.
    std::map<std::string, std::string> keyValues;

private:
    struct Row {
        int kind;
        wxString shortName;
        wxString longName;
    };
    const wxString* FindValue(const wxString& name) const;

    std::vector<wxString> m_args;
    std::vector<Row> m_table;
    std::vector<std::pair<wxString, wxString>> m_found;
    std::vector<wxString> m_params;
};
