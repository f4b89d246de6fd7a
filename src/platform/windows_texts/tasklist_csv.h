#pragma once
// The Windows process lister's CSV output and the command lines of the lister
// and terminator. Pure text handling, built and tested everywhere.
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// Comma-separated records with double-quoted fields ("" inside is one quote;
// a quoted field may hold commas and line breaks). Blank lines are skipped;
// every record must have as many fields as the first.
Result<std::vector<std::vector<std::string>>> parseCsvRecords(std::string_view text);

// Ids of the records naming the image (first field, trimmed, compared
// without letter case) whose second field is a positive decimal id other than
// ownPid, in record order. Records with fewer than two fields (the lister's
// "no tasks" line) are passed over.
std::vector<int> processIdsNamed(const std::vector<std::vector<std::string>>& records, std::string_view imageName,
                                 int ownPid);

// tasklist /FI "IMAGENAME eq NAME" /FO CSV /NH
std::vector<std::string> tasklistArgv(const std::string& imageName);
// taskkill /PID ID /F
std::vector<std::string> taskkillArgv(int pid);

}  // namespace havrel::platform
