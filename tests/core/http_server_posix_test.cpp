// The built binary under a low descriptor limit, set by a small shell
// wrapper before it starts: a thousand idle connections cannot take /health
// from others, and the soft limit is raised to the hard one at start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/bridge_process.h"
#include "support/http_client.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::BridgeProcess;
using testing::TempFolder;

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// GET /health on a fresh connection; the whole answer, or what came before
// the server closed or 10 s passed.
std::string health(int port) {
  int fd = connectTo(port);
  if (fd < 0) return "connect failed";
  std::string request =
      "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

// "Max open files" of a process: its soft and hard limit.
std::pair<std::string, std::string> openFileLimits(int pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (!line.starts_with("Max open files")) continue;
    std::istringstream fields(line.substr(std::string("Max open files").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

size_t threadCount(int pid) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
    ++n;
  return n;
}

// The bridge started through /bin/sh after `ulimitArguments` (e.g. "-n 256").
struct LimitedBridge {
  LimitedBridge(const std::string& ulimitArguments)
      : port(testing::freePort()),
        wrapper(scripts.writeExecutable("limited-bridge", "#!/bin/sh\nulimit " + ulimitArguments +
                                                              " || exit 97\nexec '" HAVREL_BRIDGE_BINARY "'\n")),
        bridge({{"LOCAL_HAVREL_DATA", data.path()},
                {"LOCAL_HAVREL_HOST", "127.0.0.1"},
                {"LOCAL_HAVREL_PORT", std::to_string(port)}},
               wrapper) {}
  TempFolder scripts, data;
  int port;
  std::string wrapper;
  BridgeProcess bridge;
};

TEST(HttpServerProcess, AThousandIdleConnectionsUnder256DescriptorsLeaveHealthAnswered) {
  // This test process needs a descriptor for each of its own connections.
  platform::raiseOpenFileLimit();
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_cur < 1100) GTEST_SKIP() << "this process may open only " << own.rlim_cur << " descriptors";

  LimitedBridge limited("-n 256");  // soft and hard: the bridge cannot raise it
  ASSERT_NE(limited.bridge.banner().find("listening at"), std::string::npos) << limited.bridge.standardError();
  int pid = limited.bridge.pid();
  EXPECT_EQ(openFileLimits(pid), std::make_pair(std::string("256"), std::string("256")));
  ASSERT_NE(health(limited.port).find("200 OK"), std::string::npos);
  size_t threadsBefore = threadCount(pid);

  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i) {
    int fd = connectTo(limited.port);
    if (fd >= 0) idle.push_back(fd);
  }
  EXPECT_EQ(idle.size(), 1000u);
  // Idle connections hold no thread.
  EXPECT_LE(threadCount(pid), threadsBefore);
  std::string answer = health(limited.port);
  EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"ok\""), std::string::npos) << answer;

  for (int fd : idle) ::close(fd);
  EXPECT_NE(health(limited.port).find("200 OK"), std::string::npos);
}

TEST(HttpServerProcess, TheSoftDescriptorLimitIsRaisedToTheHardOneAtStart) {
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max != RLIM_INFINITY && own.rlim_max <= 256) GTEST_SKIP() << "the hard limit is already 256 or less";
  LimitedBridge limited("-S -n 256");
  ASSERT_NE(limited.bridge.banner().find("listening at"), std::string::npos) << limited.bridge.standardError();
  auto [soft, hard] = openFileLimits(limited.bridge.pid());
  EXPECT_NE(soft, "256");
  EXPECT_EQ(soft, hard);

  // The programs it starts get the limit it started with.
  testing::HttpClient client("127.0.0.1", limited.port);
  Json paired = client.request("POST", "/pair/start").json();
  const Json* token = paired.find("token");
  ASSERT_TRUE(token && token->isString());
  testing::Headers auth{{"Authorization", "Bearer " + token->asString()}};
  ASSERT_EQ(client.request("POST", "/settings/permission-mode", R"({"mode":"yolo"})", auth).status, 200);
  auto run = client.request("POST", "/tool/shell.run", R"({"command":"ulimit -S -n"})", auth);
  Json ran = run.json();
  const Json* result = ran.find("result");
  const Json* out = result ? result->find("stdout") : nullptr;
  ASSERT_TRUE(out && out->isString()) << run.body;
  EXPECT_EQ(out->asString(), "256\n");
}

}  // namespace
}  // namespace havrel
