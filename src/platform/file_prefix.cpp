// The first bytes of any readable file, through the platform's sequential
// reader, so the bound holds for devices and endless files alike.
#include <algorithm>

#include "platform/file_reading.h"

namespace havrel::platform {

Status readFilePrefix(const std::string& path, size_t maxBytes, std::string& out) {
  out.clear();
  auto file = SequentialFile::open(path);
  if (!file) return fail(file.error());
  out.resize(std::min<size_t>(65536, maxBytes + 1));
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used > maxBytes) break;
      out.resize(std::min(out.size() * 2, maxBytes + 1));
    }
    auto n = file->read(out.data() + used, out.size() - used);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    used += *n;
  }
  out.resize(used);
  return {};
}

}  // namespace havrel::platform
