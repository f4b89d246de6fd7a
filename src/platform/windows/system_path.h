#pragma once
// UTF-8 paths in the form the wide (W) file APIs take.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel::platform {

// The UTF-16 form of path with suffix appended (e.g. L"\\*" for a listing).
// Fails as a NotFound file error of op when the path is not well-formed
// UTF-8 or holds a NUL: no file has such a name, and a converted or cut name
// would reach another file. An absolute path of 248 UTF-16 units or more
// ("C:\..." or "\\server\share\...") is written with the \\?\ prefix so that
// it works beyond the classic 260-unit limit, when it can be without changing
// its meaning (no ".." elements; "." elements and repeated separators go).
Result<std::wstring> systemPath(std::string_view op, std::string_view path, std::wstring_view suffix = {});

// The \\?\ form of an absolute wide path of 248 units or more, as above;
// any other path as it is.
std::wstring longPathForm(std::wstring path);

}  // namespace havrel::platform
