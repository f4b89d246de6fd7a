#pragma once
// UTF-8 text above the platform layer, UTF-16 at the Win32 boundary.
#include <string>
#include <string_view>

namespace havrel::platform {

// Both conversions are total: an ill-formed sequence (invalid UTF-8, an
// unpaired surrogate) becomes U+FFFD. Use them for texts, not for names of
// files, which must not change on the way (see system_path.h).
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace havrel::platform
