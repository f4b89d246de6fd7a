// Keystroke notation on arbitrary text: the xdotool translation and the
// Windows script text never crash, and every step is an xdotool call.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/windows_texts/desktop_scripts.h"
#include "platform/xdotool_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  std::string_view keys(reinterpret_cast<const char*>(data), size);
  (void)platform::sendKeysScript(keys);
  auto steps = platform::xdotoolKeySteps(keys);
  if (!steps) return 0;
  for (const auto& step : *steps) {
    fuzz::check(step.size() >= 2 && step[0] == "xdotool", "every step runs xdotool");
    if (step[1] == "type") fuzz::check(step.size() == 4 && step[2] == "--", "typed text follows --");
  }
  return 0;
}
