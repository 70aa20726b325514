/*
 * Turns argv into two lists, the options given and the operands, and answers questions from them
 * afterwards. Read has to run first: it builds a getopt_long table from the tool's options, adds
 * help and version behind them, and stops at the first bad argument with an exit code. Has, Value
 * and Number then search the stored options without going back to argv, and Read and Number both
 * report through UsageError.
 */
#include "toolCommandLine.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "brnVersion.h"

int TToolCommandLine::Read(int argc, char** argv, std::initializer_list<TToolOption> options) {
    std::vector<option> table;
    for (const TToolOption& o : options)
        table.push_back(option{o.name, o.takesValue ? required_argument : no_argument, nullptr, 0});
    // getopt_long reports a long option by its table index, so these two must match the order of
    // the rows added below: with three tool options, help is 3 and version is 4.
    const int help = static_cast<int>(table.size()), version = help + 1;
    table.push_back(option{"help", no_argument, nullptr, 0});
    table.push_back(option{"version", no_argument, nullptr, 0});
    table.push_back(option{nullptr, 0, nullptr, 0});
    // No short options; operands come back in their place (code 1), and a
    // missing value as ':' instead of a message of getopt's own.
    opterr = 0;
    optind = 1;
    for (;;) {
        int index = -1;
        optopt = 0;
        const int code = getopt_long(argc, argv, "-:", table.data(), &index);
        if (code == -1)
            break;
        if (code == 1) {
            m_operands.emplace_back(optarg);
        } else if (code == ':') {
            return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        } else if (code == '?' || index < 0) {
            // For an unknown short option, optopt holds its letter, which is needed because optind
            // may still stand on a cluster such as "-xy". For a long option it stays 0 and the
            // whole argument is quoted.
            const std::string given = optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
            return UsageError("unknown option '" + given + "'");
        } else if (index == help) {
            std::fputs(m_usage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (index == version) {
            std::printf("%s %s\n", m_program, BRN_VERSION_STRING);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else {
            m_given.push_back(Given{table[static_cast<size_t>(index)].name, optarg ? optarg : ""});
        }
    }
    // Behind "--" everything is an operand.
    for (int i = optind; i < argc; ++i)
        m_operands.emplace_back(argv[i]);
    return -1;
}

bool TToolCommandLine::Has(const char* name) const {
    for (const Given& g : m_given)
        if (g.name == name)
            return true;
    return false;
}

std::string TToolCommandLine::Value(const char* name, const std::string& fallback) const {
    std::string value = fallback;
    for (const Given& g : m_given)
        if (g.name == name)
            value = g.value;
    return value;
}

bool TToolCommandLine::Number(const char* name, long low, long high, long fallback, long& value) const {
    value = fallback;
    if (!Has(name))
        return true;
    const std::string text = Value(name);
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test: strtol then leaves end at the terminator, just as after a
    // complete number. *end catches "5x", errno a number too large for long.
    if (text.empty() || *end || errno != 0 || n < low || n > high) {
        UsageError("--" + std::string(name) + " takes a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not '" + text + "'");
        return false;
    }
    value = n;
    return true;
}

int TToolCommandLine::UsageError(const std::string& what) const {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", m_program, what.c_str(), m_program);
    return 2;
}
