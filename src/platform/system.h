#pragma once
// What the bridge asks of the operating system about itself and its user.
#include <string>

#include "core/error.h"

namespace havrel::platform {

// The variable's value, or empty text when unset.
std::string environmentVariable(const char* name);

// The user's home folder (HOME, else the password database).
Result<std::string> homeFolder();

// The process's current working folder.
Result<std::string> workingFolder();

int currentProcessId();

// The system's text for an errno-style error number.
std::string systemErrorText(int code);

}  // namespace havrel::platform
