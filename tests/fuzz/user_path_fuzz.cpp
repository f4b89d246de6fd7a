// Both path rule sets on arbitrary input, home and working folder: no crash,
// and a resolved path is already clean.
#include <cstdint>
#include <string>

#include "core/user_path.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  auto f = fuzz::fields(data, size, 3);
  std::string_view input = f[0], home = f[1], working = f[2];

  std::string posixClean = cleanPosixPath(input);
  fuzz::check(cleanPosixPath(posixClean) == posixClean, "POSIX cleaning is idempotent");
  std::string windowsClean = cleanWindowsPath(input);
  fuzz::check(cleanWindowsPath(windowsClean) == windowsClean, "Windows cleaning is idempotent");

  std::string absHome = "/" + std::string(home), absWorking = "/" + std::string(working);
  if (auto p = resolvePosixPath(input, absHome, absWorking)) {
    fuzz::check(!p->empty() && (*p)[0] == '/', "a POSIX result is absolute");
    fuzz::check(cleanPosixPath(*p) == *p, "a POSIX result is clean");
  }
  (void)resolvePosixPath(input, home, working);
  std::string winHome = "C:\\" + std::string(home), winWorking = "D:\\" + std::string(working);
  if (auto w = resolveWindowsPath(input, winHome, winWorking)) {
    fuzz::check(!w->empty(), "a Windows result is not empty");
    fuzz::check(cleanWindowsPath(*w) == *w, "a Windows result is clean");
  }
  (void)resolveWindowsPath(input, home, working);
  return 0;
}
