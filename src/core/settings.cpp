#include "core/settings.h"

#include "text/plain_text.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace havrel {

std::string envDefault(const char* name, const std::string& fallback) {
  std::string value(trimSpace(platform::environmentVariable(name)));
  return value.empty() ? fallback : value;
}

std::vector<std::string> builtInTrustedOrigins() {
  std::vector<std::string> origins;
  for (const char* host : {HAVREL_ORIGIN_DOMAIN, HAVREL_ORIGIN_IP1, HAVREL_ORIGIN_IP2}) {
    origins.push_back(std::string("http://") + host);
    origins.push_back(std::string("https://") + host);
  }
  return origins;
}

Settings settingsFromEnvironment() {
  Settings settings;
  std::string home = platform::homeFolder().value_or("");
  std::string data = platform::environmentVariable("LOCAL_HAVREL_DATA");
  settings.dataDir = data.empty() ? platform::defaultDataFolder(home) : data;
  settings.host = envDefault("LOCAL_HAVREL_HOST", "127.0.0.1");
  settings.port = envDefault("LOCAL_HAVREL_PORT", "43117");
  settings.configPath = platform::joinPath(settings.dataDir, "config.json");
  settings.logPath = platform::joinPath(settings.dataDir, "tool-log.jsonl");
  for (const auto& origin : builtInTrustedOrigins()) settings.trustedOrigins.insert(origin);
  std::string extra = platform::environmentVariable("LOCAL_HAVREL_ALLOWED_ORIGINS");
  for (std::string_view origin : commaSeparated(extra)) settings.trustedOrigins.insert(std::string(origin));
  return settings;
}

}  // namespace havrel
