/*
 * Builds the App from the environment and loads or creates its configuration. newApp derives the
 * data, session, config and log paths, seeds the trusted origins from built-in hosts plus a
 * comma-separated variable, creates the session folder, then calls loadConfig. loadConfig replaces
 * an unreadable, undecodable or secretless file with a fresh secret and ask mode, and rewrites a
 * stored mode that normalizes differently. Both of its saves take app.mu, while saveConfigLocked
 * expects the caller to hold it.
 */
#include "core/app.h"

#include <filesystem>

#include "core/tokens.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "text/plain_text.h"

namespace havrel {

std::string envDefault(const char* name, const std::string& fallback) {
  std::string value(trimSpace(platform::environmentVariable(name)));
  // Whitespace-only values count as unset.
  return value.empty() ? fallback : value;
}

std::string normalizePermissionMode(std::string_view text) {
  std::string mode = asciiLower(trimSpace(text));
  std::string dashed = mode;
  for (char& c : dashed)
    if (c == ' ' || c == '_') c = '-';
  // The dashed form is searched by substring, so "Full Access" and "full_access" both become yolo;
  // the lowercased text is also searched for the Chinese phrase.
  if (mode == "yolo" || mode == "full" || mode.find("完全访问") != std::string::npos ||
      dashed.find("full-access") != std::string::npos || mode.find("unrestricted") != std::string::npos)
    return "yolo";
  if (mode == "ask" || mode == "manual" || mode == "prompt" || mode == "confirm") return "ask";
  if (mode == "auto" || mode == "automatic") return "auto";
  // Unrecognized text gives empty, which normalizePermissionModeOrAsk turns into "ask".
  return "";
}

std::string normalizePermissionModeOrAsk(std::string_view text) {
  std::string mode = normalizePermissionMode(text);
  return mode.empty() ? "ask" : mode;
}

std::string listenAddress(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

std::string statusURL(const std::string& host, const std::string& port) {
  return "http://" + listenAddress(host, port) + "/";
}

std::vector<std::string> builtInTrustedOrigins() {
  std::vector<std::string> origins;
  // Each of the three built-in hosts is allowed over both http and https, giving six origins.
  for (const char* host : {HAVREL_ORIGIN_DOMAIN, HAVREL_ORIGIN_IP1, HAVREL_ORIGIN_IP2}) {
    origins.push_back(std::string("http://") + host);
    origins.push_back(std::string("https://") + host);
  }
  return origins;
}

namespace {

Status saveUnderLock(App& app) {
  std::lock_guard lock(app.mu);
  return saveConfigLocked(app);
}

}  // namespace

namespace {

// The configuration holds the secret: an existing file keeps the mode it was
// created with, so narrow it to the owner whenever the bridge loads or saves it.
void keepOwnerOnly(const std::string& path) {
  std::error_code ec;
  // Errors land in ec and are ignored; loading and saving go on either way.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
}

}  // namespace

Status saveConfigLocked(App& app) {
  // The folder must exist before the write, and the file is narrowed only after a successful
  // write.
  if (auto made = platform::makeFolders(app.dataDir, platform::Access::Shared); !made) return made;
  auto written = platform::writeWholeFile(app.configPath, encodeConfig(app.config), platform::Access::OwnerOnly);
  if (written) keepOwnerOnly(app.configPath);
  return written;
}

Status loadConfig(App& app) {
  Config loaded;
  auto text = platform::readWholeFile(app.configPath);
  // A missing or damaged file, or a blank secret, starts over with a new secret, ask mode and an
  // empty third field, replacing the previous contents.
  if (!text || !decodeConfig(*text, loaded) || loaded.Secret.empty()) {
    auto secret = randomToken();
    if (!secret) return std::unexpected(secret.error());
    app.config = Config{*secret, "ask", {}};
    return saveUnderLock(app);
  }
  app.config = std::move(loaded);
  keepOwnerOnly(app.configPath);
  std::string mode = normalizePermissionModeOrAsk(app.config.PermissionMode);
  // An already normalized mode needs no save; for example, a stored "Manual" becomes "ask" and is
  // written back.
  if (mode == app.config.PermissionMode) return {};
  app.config.PermissionMode = mode;
  return saveUnderLock(app);
}

Result<std::unique_ptr<App>> newApp() {
  auto app = std::make_unique<App>();
  // A missing home folder becomes empty text handed to defaultDataFolder.
  std::string home = platform::homeFolder().value_or("");
  std::string data = platform::environmentVariable("LOCAL_HAVREL_DATA");
  app->dataDir = data.empty() ? platform::defaultDataFolder(home) : data;
  app->host = envDefault("LOCAL_HAVREL_HOST", "127.0.0.1");
  app->port = envDefault("LOCAL_HAVREL_PORT", "43117");
  app->configPath = platform::joinPath(app->dataDir, "config.json");
  app->sessionDir = platform::joinPath(app->dataDir, "sessions");
  app->logPath = platform::joinPath(app->dataDir, "tool-log.jsonl");
  for (const auto& origin : builtInTrustedOrigins()) app->trusted[origin] = true;
  std::string extra = platform::environmentVariable("LOCAL_HAVREL_ALLOWED_ORIGINS");
  // Extra origins only add entries; a duplicate just sets the same entry to true again.
  for (std::string_view origin : commaSeparated(extra)) app->trusted[std::string(origin)] = true;
  // A folder failure aborts before any configuration is read or written.
  if (auto made = platform::makeFolders(app->sessionDir, platform::Access::Shared); !made)
    return std::unexpected(made.error());
  if (auto loaded = loadConfig(*app); !loaded) return std::unexpected(loaded.error());
  return app;
}

}  // namespace havrel
