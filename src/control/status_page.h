#pragma once
// The status page's pairing texts.
#include <string>

namespace havrel {

// "paired" or "not paired".
std::string pairedText(bool paired);

// "warn" when not paired, else empty: the pairing pill's extra class.
std::string pairedClass(bool paired);

}  // namespace havrel
