#pragma once
// The bridge's fixed settings: where it listens, where it keeps its files and
// which origins it trusts. Read once from the environment at start and never
// changed while requests are served, so every module reads them without a
// lock.
#include <set>
#include <string>
#include <vector>

#include "core/address.h"

namespace havrel {

inline constexpr const char* kVersion = HAVREL_VERSION;

struct Settings {
  std::string host;        // LOCAL_HAVREL_HOST, "127.0.0.1" when unset
  std::string port;        // LOCAL_HAVREL_PORT, "43117" when unset; the bound port once listening
  std::string dataDir;     // LOCAL_HAVREL_DATA, else the platform's data folder
  std::string configPath;  // <dataDir>/config.json
  std::string logPath;     // <dataDir>/tool-log.jsonl
  // The built-in origins of the hosted front-end and LOCAL_HAVREL_ALLOWED_ORIGINS.
  std::set<std::string, std::less<>> trustedOrigins;
};

// The settings the environment gives; creates nothing.
Settings settingsFromEnvironment();

// The variable's value with surrounding white space removed, or fallback.
std::string envDefault(const char* name, const std::string& fallback);

// The built-in trusted origins of the hosted front-end.
std::vector<std::string> builtInTrustedOrigins();

}  // namespace havrel
