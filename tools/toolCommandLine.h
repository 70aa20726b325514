// The command line of our tools, read the way Linux tools read theirs
// (getopt_long): long options with two dashes, a value as the next argument
// or after "=", options and operands in any order, "--" ends the options
// and a lone "-" is an operand. "--help" prints the usage on standard
// output and "--version" the version, both ending the tool with 0; an
// unknown option or a missing value is said on standard error and ends it
// with 2, before the tool has done anything (so no file is ever named after
// an option).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct TToolOption {
    const char* name;  // without the dashes
    bool takesValue;
};

class TToolCommandLine {
public:
    // usage: the whole usage text, its first line "usage: ...".
    TToolCommandLine(const char* program, const char* usage) : m_program(program), m_usage(usage) {}

    // Reads the arguments: -1 when the tool goes on, else the exit code to
    // end with (0 after --help or --version, 2 after a usage error).
    int Read(int argc, char** argv, std::initializer_list<TToolOption> options);

    bool Has(const char* name) const;
    // The option's last value, or fallback when it was not given.
    std::string Value(const char* name, const std::string& fallback = std::string()) const;
    // The option's value as a whole number from low to high, or fallback
    // when it was not given: false (said as a usage error, see UsageError)
    // when the value is no such number.
    bool Number(const char* name, long low, long high, long fallback, long& value) const;
    const std::vector<std::string>& Operands() const { return m_operands; }

    // Says what is wrong and how to get help, on standard error; 2.
    int UsageError(const std::string& what) const;

private:
    struct Given {
        std::string name, value;
    };
    const char* m_program;
    const char* m_usage;
    std::vector<Given> m_given;
    std::vector<std::string> m_operands;
};
