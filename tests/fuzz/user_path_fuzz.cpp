// Both path rule sets on arbitrary input, home and working folder: no crash,
// a resolved path is already clean, and it is its parent's child.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  using namespace havrel::platform;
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
    std::string parent = posixParentFolder(*p);
    fuzz::check(cleanPosixPath(parent) == parent, "a POSIX parent is clean");
    fuzz::check(parent == *p || posixChildPath(parent, posixFinalElement(*p)) == *p,
                "a POSIX path is its parent's child");
  }
  (void)resolvePosixPath(input, home, working);
  std::string winHome = "C:\\" + std::string(home), winWorking = "D:\\" + std::string(working);
  if (auto w = resolveWindowsPath(input, winHome, winWorking)) {
    fuzz::check(!w->empty(), "a Windows result is not empty");
    fuzz::check(cleanWindowsPath(*w) == *w, "a Windows result is clean");
    std::string parent = windowsParentFolder(*w);
    fuzz::check(cleanWindowsPath(parent) == parent, "a Windows parent is clean");
    fuzz::check(parent == *w || windowsChildPath(parent, windowsFinalElement(*w)) == *w,
                "a Windows path is its parent's child");
  }
  (void)resolveWindowsPath(input, home, working);
  return 0;
}
