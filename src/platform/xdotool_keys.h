#pragma once
// Keystrokes in SendKeys notation turned into xdotool steps: "+" shift, "^"
// control, "%" alt, "~" Enter, "{NAME}" and "{NAME n}" keys, braced literals
// such as "{+}", and parentheses holding a modifier over several keys. Plain
// text is typed literally. Pure text, built and tested everywhere.
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// Each step is one xdotool argument vector ("xdotool key ..." or
// "xdotool type -- TEXT"). Malformed notation (an unclosed brace or group, an
// unknown key name, a modifier with no key) is an error.
Result<std::vector<std::vector<std::string>>> xdotoolKeySteps(std::string_view keys);

}  // namespace havrel::platform
