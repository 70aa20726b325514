// Child processes and the user's web browser. Commands run without a shell.
#pragma once

#include <string>
#include <vector>

#include "base/wxstring.h"

// Splits a command at blanks outside double quotes; quotes are dropped, there
// is no escape character, and two blanks in a row give an empty argument.
std::vector<std::string> wxSplitCommand(const std::string& command);

// Runs the command and waits for it. 0 once it has ended (its exit status is
// not reported); -1 when no process could be made or the program could not be
// started.
int wxExecute(const wxString& command);
// The same; `output` gets the first 4096 bytes the command wrote to its
// standard output and standard error together; `errors` is left alone.
int wxExecute(const wxString& command, std::string& output, std::string& errors);

// Opens an http or https URL (UTF-8) with the user's default browser through
// xdg-open. False for any other URL or when the opener could not be started.
bool startDefaultBrowser(const char* url);
bool wxLaunchDefaultBrowser(const wxString& url);
