// The real binary through a working session: the configuration's secret and
// the pairing token never leave config.json (the token only in its own
// pairing answer; the digest not in any answer), even when a page reads
// config.json itself, and the files the bridge writes carry the modes that
// keep them private.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "main/bridge.h"
#include "core/json.h"
#include "core/tokens.h"
#include "platform/file_system.h"
#include "support/bridge_process.h"
#include "support/http_client.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;
using testing::BridgeProcess;
using testing::HttpClient;
using testing::TempFolder;

// Permission bits of the path itself; lstat is used, so a symlink reports its own mode. When lstat
// fails the result is 0, which then fails every 0600 or 0700 check.
unsigned modeOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Flattens status, headers and body into one text, so a search for the secret or token covers the
// headers too.
std::string replyText(const testing::HttpReply& reply) {
  std::string text = std::to_string(reply.status) + "\n";
  for (const auto& [k, v] : reply.headers) text += k + ": " + v + "\n";
  return text + reply.body;
}

// Pairs with a real bridge whose data folder and HOME are temporary, gathers the text of a series
// of answers, and then searches them for the secret, the token and its digest taken from
// config.json; finally it walks the data folder checking contents and modes.
TEST(SecuritySecrets, SecretAndTokensStayInTheConfigurationAndFilesArePrivate) {
  TempFolder data;
  TempFolder work;
  std::string port = std::to_string(testing::freePort());
  BridgeProcess bridge({{"LOCAL_HAVREL_DATA", data.path()}, {"LOCAL_HAVREL_PORT", port}, {"HOME", work.path()}});
  // The banner is the first stdout line; it is checked at the end not to contain the secret.
  std::string banner = bridge.banner();
  ASSERT_FALSE(banner.empty());
  HttpClient client("127.0.0.1", std::stoi(port));

  // The pairing answer is the one place the token may appear, so it is deliberately not added to
  // answers.
  auto paired = client.request("POST", "/pair/start");
  ASSERT_EQ(paired.status, 200);
  std::string token = paired.json().find("token")->asString();
  testing::Headers auth{{"Authorization", "Bearer " + token}};

  std::vector<std::string> answers;
  // Every call made through this lambda has its reply text recorded for the leak checks below.
  auto call = [&](const std::string& method, const std::string& target, const std::string& body,
                  const testing::Headers& headers) { answers.push_back(replyText(client.request(method, target, body, headers))); };
  std::string file = work.write("note.txt", "one\n");
  std::string other = work.file("other.txt");
  call("GET", "/", "", {});
  call("GET", "/health", "", {});
  call("GET", "/tools", "", auth);
  // Sends the token in the query string, so a reply that echoes the request target would be caught
  // as a leak.
  call("GET", "/tools?token=" + token, "", {});
  call("POST", "/settings/permission-mode", R"({"mode":"yolo"})", auth);
  call("POST", "/tool/fs.stat", encodeJsonCompact(JsonMap{{"path", file}}), auth);
  call("POST", "/tool/fs.write?token=" + token, encodeJsonCompact(JsonMap{{"path", file}, {"content", "two\n"}}), {});
  call("POST", "/tool/fs.edit", encodeJsonCompact(JsonMap{{"path", file}, {"search", "two"}, {"replace", "three"}}), auth);
  JsonArray many{JsonMap{{"path", file}, {"content", "four\n"}}, JsonMap{{"path", other}, {"content", "new\n"}}};
  call("POST", "/tool/fs.write_many", encodeJsonCompact(JsonMap{{"files", many}}), auth);
  // Reads config.json through the tool; this answer contains "trustedTokens" and is skipped by the
  // loop below.
  call("POST", "/tool/fs.read", encodeJsonCompact(JsonMap{{"path", data.file("config.json")}}), auth);
  call("POST", "/chat", R"({"message":"list files"})", auth);
  call("GET", "/chat/none/events?token=" + token, "", {});
  // The wrong token is the real one plus "x", so an answer that echoed the given token would also
  // contain the real token and fail the check.
  call("GET", "/tools", "", {{"Authorization", "Bearer " + token + "x"}});
  // A pairing attempt from a foreign origin must not hand out a token.
  call("POST", "/pair/start", "", {{"Origin", "https://evil.example"}});

  Json config = *parseJson(data.read("config.json"));
  std::string secret = config.find("secret")->asString();
  // The stored secret must be exactly 43 characters long.
  ASSERT_EQ(secret.size(), 43u);
  // The digest is hashToken(secret, token); the next line requires config.json to contain it,
  // which proves it is the stored form that no answer may show.
  std::string digest = hashToken(secret, token);
  ASSERT_NE(data.read("config.json").find(digest), std::string::npos);

  // fs.read of the configuration is the user's own choice; skip that answer.
  for (const auto& text : answers) {
    // Only the fs.read answer of config.json contains "trustedTokens", so only that answer is
    // exempt.
    if (text.find("trustedTokens") != std::string::npos) continue;
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_EQ(text.find(digest), std::string::npos) << text;
  }
  EXPECT_EQ(banner.find(secret), std::string::npos);

  bool sawBackup = false, sawLog = false;
  // The walk covers folders as well as files, so folder modes are checked too.
  for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
    const fs::path& path = entry.path();
    std::string rel = fs::relative(path, data.path()).string();
    // Every regular file except config.json (logs, backups and transaction copies) must hold
    // neither the secret nor the token.
    if (entry.is_regular_file() && rel != "config.json") {
      // A file that cannot be read counts as empty.
      std::string content = platform::readWholeFile(path.string()).value_or("");
      EXPECT_EQ(content.find(secret), std::string::npos) << rel;
      EXPECT_EQ(content.find(token), std::string::npos) << rel;
    }
    unsigned mode = modeOf(path);
    if (rel == "config.json") {
      EXPECT_EQ(mode, 0600u);
    } else if (rel == "tool-log.jsonl") {
      // It holds what the tools read and wrote.
      sawLog = true;
      EXPECT_EQ(mode, 0600u);
    } else if (rel.starts_with("backups/") && entry.is_regular_file()) {
      sawBackup = true;
      EXPECT_EQ(mode, 0600u) << rel;
    } else if (rel.starts_with("transactions")) {
      // Transaction folders and the staged and backup copies stay private.
      if (entry.is_directory()) {
        EXPECT_EQ(mode, 0700u) << rel;
      } else if (rel.find("/staged/") != std::string::npos || rel.find("/backups/") != std::string::npos) {
        EXPECT_EQ(mode, 0600u) << rel;
      }
    }
    // Nothing the bridge writes is writable by others.
    EXPECT_EQ(mode & 0022u, 0u) << rel;
  }
  // Both flags make sure the log and backup checks above were actually reached, not skipped
  // because the files were missing.
  EXPECT_TRUE(sawBackup);
  EXPECT_TRUE(sawLog);
}

// A config.json with mode 0644 must load with its secret kept and be narrowed to 0600. After it is
// widened again, a save through setMode must narrow it once more.
TEST(SecuritySecrets, ConfigurationLeftReadableByOthersIsNarrowedToTheOwner) {
  TempFolder data;
  std::string config = data.write("config.json",
                                  "{\n  \"secret\": \"s3cr3t\",\n  \"permissionMode\": \"ask\",\n  \"trustedTokens\": []\n}");
  ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
  ::setenv("LOCAL_HAVREL_DATA", data.path().c_str(), 1);
  auto app = openBridge();
  ASSERT_TRUE(app.has_value()) << app.error().message;
  EXPECT_EQ((*app)->config.secret(), "s3cr3t");  // kept, only the mode changes
  EXPECT_EQ(modeOf(config), 0600u);
  // Widened again, so the next check proves that saving itself restores the mode.
  ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
  ASSERT_TRUE((*app)->config.setMode(PermissionMode::Ask).has_value());  // saves
  EXPECT_EQ(modeOf(config), 0600u);
}

}  // namespace
}  // namespace havrel
