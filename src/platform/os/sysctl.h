// System values by name, as the BSD sysctl interface gives them; only
// "kern.osrelease" (the kernel release, from uname here) is known.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Copies the value's text into buf (NUL-terminated); false for an unknown
// name, an unreadable value or a buffer too small.
bool SystemValue(const char* name, char* buf, size_t len);

// Replaces where the values come from (null: the system again); for tests.
void SetSystemValueSource(std::function<bool(const std::string& name, std::string& value)> source);
