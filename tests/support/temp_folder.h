#pragma once
// A fresh folder under the system's temporary folder, removed on destruction.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace havrel::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with name by the platform's rules (platform::joinPath):
  // "a/b" names the same file everywhere and comes back with the
  // platform's separator, as the product reports it.
  std::string file(const std::string& name) const;
  // Writes a file (parents created) and returns its path, file(name).
  std::string write(const std::string& name, const std::string& content) const;
  // Writes a file only its owner may read, write and run; returns its path.
  std::string writeExecutable(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

  // Re-reads the file every 10 ms, up to 10 s, until its content passes the
  // check; false when it never did (for what a detached process writes).
  bool waitUntil(const std::string& name, const std::function<bool(const std::string&)>& holds) const;
  // waitUntil the file holds the text somewhere.
  bool waitForText(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// A UTF-8 path as the standard library takes it (as char8_t, so no code
// page stands between).
std::filesystem::path nativePath(const std::string& utf8);

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder);

}  // namespace havrel::testing
