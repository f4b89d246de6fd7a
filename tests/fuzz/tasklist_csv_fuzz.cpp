// The process lister's CSV on arbitrary text: every record has the first
// record's width, and the ids picked out are positive and never our own.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/windows_texts/tasklist_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto records = platform::parseCsvRecords(text);
  if (!records) return 0;
  for (const auto& r : *records) fuzz::check(r.size() == records->front().size(), "records share one width");
  for (int pid : platform::processIdsNamed(*records, "havrel-bridge.exe", 4242))
    fuzz::check(pid > 0 && pid != 4242, "a picked id is positive and not our own");
  return 0;
}
