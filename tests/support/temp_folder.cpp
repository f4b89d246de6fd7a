/*
 * Creates a uniquely named folder under the system temp directory and removes it with everything
 * inside when destroyed. Helpers build paths in it, write and read files in binary mode, and poll
 * a file until its content meets a condition. Paths are kept as UTF-8 strings and converted
 * through a u8string whenever the standard filesystem library handles them, so the bytes are read
 * as UTF-8 rather than in the narrow locale encoding.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/tokens.h"
#include "platform/paths.h"

namespace havrel::testing {

// Building from a u8string makes the library treat the bytes as UTF-8.
std::filesystem::path nativePath(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

// Returns file names only, sorted, so the result does not depend on directory order.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(nativePath(folder)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string utf8Path(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TempFolder::TempFolder() {
  // Cleaned by the platform's own rules, so the product reports this path
  // back exactly as it is written here.
  path_ = platform::joinPath(utf8Path(std::filesystem::temp_directory_path()), "havrel-test-" + randomId(12));
  std::filesystem::create_directories(nativePath(path_));
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Folders made read-only by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(nativePath(path_), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
  }
  // A failure to remove is ignored.
  std::filesystem::remove_all(nativePath(path_), ec);
}

std::string TempFolder::file(const std::string& name) const { return platform::joinPath(path_, name); }

std::string TempFolder::write(const std::string& name, const std::string& content) const {
  std::string path = file(name);
  // Parent folders are created, so names such as "a/b.txt" work.
  std::filesystem::create_directories(nativePath(path).parent_path());
  // Binary mode writes newlines unchanged; the temporary stream is flushed and closed at the end
  // of the statement.
  std::ofstream(nativePath(path), std::ios::binary) << content;
  return path;
}

std::string TempFolder::writeExecutable(const std::string& name, const std::string& content) const {
  std::string path = write(name, content);
  // Sets the permissions to exactly owner read, write and execute (0700), replacing the old ones.
  std::filesystem::permissions(nativePath(path), std::filesystem::perms::owner_all);  // throws when it cannot
  return path;
}

// A missing or unreadable file gives "".
std::string TempFolder::read(const std::string& name) const {
  std::ifstream in(nativePath(file(name)), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempFolder::waitUntil(const std::string& name, const std::function<bool(const std::string&)>& holds) const {
  // Up to 1000 tries 10 ms apart, about 10 s plus the time of the reads.
  for (int i = 0; i < 1000; ++i) {
    if (holds(read(name))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool TempFolder::waitForText(const std::string& name, const std::string& text) const {
  return waitUntil(name, [&](const std::string& content) { return content.find(text) != std::string::npos; });
}

}  // namespace havrel::testing
