/*
 * Turns a command line into an argument list and runs it, and hands web addresses to the desktop's
 * opener. Both wxExecute forms go through run, which splits the command, logs why a start failed
 * and reduces the outcome to 0 or -1. startDefaultBrowser turns away null and any address that is
 * not http or https before anything is launched.
 */
#include "base/wxprocess.h"

#include <cstring>

#include "base/wxlog.h"
#include "platform/os/osprocess.h"

namespace {
constexpr size_t kMaxCommandOutput = 4096;

int run(const wxString& command, std::string* output) {
    std::vector<std::string> argv = wxSplitCommand(command.mb_str());
    std::string why;
    if (!brnos::RunProcess(argv, output, kMaxCommandOutput, nullptr, &why)) {
        BRN_LOG(1, L"cannot execute %s: %s", command, why.c_str());
        return -1;
    }
    return 0;
}
}  // namespace

std::vector<std::string> wxSplitCommand(const std::string& command) {
    // Starting with one empty argument keeps args.back() valid from the first character; an empty
    // command therefore yields one empty string.
    std::vector<std::string> args(1);
    bool quoted = false;
    for (char c : command) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            args.emplace_back();
        else
            args.back().push_back(c);
    }
    return args;
}

int wxExecute(const wxString& command) { return run(command, nullptr); }

int wxExecute(const wxString& command, std::string& output, std::string&) {
    output.clear();
    return run(command, &output);
}

bool startDefaultBrowser(const char* url) {
    if (!url)
        return false;
    if (!brnos::IsWebUrl(url)) {
        BRN_LOG(1, L"not opening a link that is not an http or https URL");
        return false;
    }
    if (!brnos::OpenUrl(url)) {
        BRN_LOG(1, L"cannot start the web browser (xdg-open)");
        return false;
    }
    return true;
}

bool wxLaunchDefaultBrowser(const wxString& url) { return startDefaultBrowser(url.mb_str().c_str()); }
