#pragma once
// Environment variables set (or removed) for the life of the object; the old
// values come back in the destructor, so a failed assertion leaks nothing
// into later tests. Read and written through the platform, as the product
// does (on Windows the C library's copy of the environment never sees a
// change). As for the product, an empty variable counts as unset: one found
// empty is restored unset.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace havrel::testing {

class ScopedEnv {
 public:
  // A value of nullopt removes the variable.
  using Values = std::vector<std::pair<std::string, std::optional<std::string>>>;

  explicit ScopedEnv(const Values& values) {
    for (const auto& [name, value] : values) {
      std::string old = platform::environmentVariable(name.c_str());
      saved_.push_back({name, old.empty() ? std::nullopt : std::optional<std::string>(old)});
      put(name, value);
    }
  }
  ScopedEnv(const std::string& name, const std::optional<std::string>& value) : ScopedEnv(Values{{name, value}}) {}
  ~ScopedEnv() {
    // Backwards, so a name given twice ends with its first saved value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void put(const std::string& name, const std::optional<std::string>& value) {
    platform::setEnvironmentVariable(name, value);
  }

  Values saved_;
};

}  // namespace havrel::testing
