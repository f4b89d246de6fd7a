#pragma once
// The startup log and the startup error page, both in the data folder.
#include <string>

#include "core/error.h"

namespace havrel {

// Appends "<RFC 3339 time> <message>\n" to bridge-startup.log. Blank dataDir:
// nothing. Failures are swallowed.
void writeStartupLog(const std::string& dataDir, const std::string& message);

// Writes bridge-startup-error.html; returns its path, or empty text when the
// write failed.
std::string writeStartupErrorPage(const std::string& dataDir, const std::string& statusURL, const Error& startupErr);

}  // namespace havrel
