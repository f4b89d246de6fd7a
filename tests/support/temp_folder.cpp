#include "support/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/tokens.h"

namespace havrel::testing {

TempFolder::TempFolder() {
  path_ = (std::filesystem::temp_directory_path() / ("havrel-test-" + randomId(12))).string();
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Folders made read-only by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                           std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::write(const std::string& name, const std::string& content) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::string TempFolder::writeExecutable(const std::string& name, const std::string& content) const {
  std::string p = write(name, content);
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);  // throws when it cannot
  return p;
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempFolder::waitUntil(const std::string& name, const std::function<bool(const std::string&)>& holds) const {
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
