// Raw bytes into the real HTTP server on loopback, answered by `route` over
// a temporary data folder. Every "@T@" in the input becomes a paired token
// so that protected routes are reached too, and every "@H@" the server's
// own host and port, so that a Host header can name it.
//
// Nothing here may act on the machine: repair and quit are answered by the
// harness, only reading tools are let through, tool and chat bodies may not
// name a path outside the temporary folder, and every request starts in
// mode "ask" without the emergency stop.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/front_door.h"
#include "core/http_server.h"
#include "main/bridge.h"

namespace {

using namespace havrel;

// Never lets a quit end the fuzzing process.
class NoExit : public EnvironmentWrapper {
 public:
  NoExit() : EnvironmentWrapper(defaultEnvironment()) {}
  void exitProcess(int) override {}
};

NoExit gEnvironment;
Bridge* gApp = nullptr;
int gPort = 0;
std::string gToken;

bool isReadingTool(const std::string& name) {
  for (const char* allowed : {"fs.stat", "fs.read", "fs.read_many", "fs.list", "fs.tree", "fs.search",
                              "fs.outline", "fs.diff", "fs.diff_many", "project.detect"})
    if (name == allowed) return true;
  return false;
}

bool safeToServe(const HttpRequest& req) {
  const std::string& p = req.path;
  if (p == "/control/repair" || p == "/control/quit") return false;
  bool carriesArguments = p.starts_with("/tool/") || p == "/chat" || p.starts_with("/approval/");
  if (p.starts_with("/tool/")) {
    std::string name;
    if (!percentDecode(std::string_view(p).substr(6), false, name) || !isReadingTool(name)) return false;
  }
  if (carriesArguments && (req.body.find_first_of("/\\") != std::string::npos ||
                           req.body.find("..") != std::string::npos))
    return false;
  return true;
}

void serve(const HttpRequest& req, HttpResponse& res) {
  if (!safeToServe(req)) {
    res.status = 418;
    return;
  }
  gApp->config.setModeTextUnsaved("ask");
  gApp->stop.release();
  route(gApp->door, req, res);
}

void startBridge() {
  char pattern[] = "/tmp/havrel-fuzz-XXXXXX";
  const char* folder = ::mkdtemp(pattern);
  if (!folder) std::abort();
  std::string root = folder;
  std::filesystem::create_directories(root + "/home");
  ::setenv("LOCAL_HAVREL_DATA", (root + "/data").c_str(), 1);
  ::setenv("LOCAL_HAVREL_HOST", "127.0.0.1", 1);
  ::setenv("LOCAL_HAVREL_PORT", "0", 1);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  std::filesystem::current_path(root + "/home");
  auto app = openBridge(gEnvironment);
  if (!app) std::abort();
  gApp = app->release();
  auto listener = listenTcp(gApp->settings.host, gApp->settings.port);
  if (!listener) std::abort();
  gPort = boundPort(**listener);
  gApp->settings.port = std::to_string(gPort);
  std::thread([l = *listener] { (void)serveHttp(l, serve); }).detach();

  HttpRequest pairing;
  pairing.method = "POST";
  pairing.path = "/pair/start";
  pairing.remoteAddress = "127.0.0.1:1";
  HttpResponse answer;
  route(gApp->door, pairing, answer);
  auto body = parseJson(answer.body);
  if (!body || !body->find("token")) std::abort();
  gToken = body->find("token")->asString();
}

// Sends the bytes, closes the sending side, reads until the server closes.
void exchange(const std::string& bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) std::abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(gPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may close early on a malformed head
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char buffer[16384];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
}

void replaceAll(std::string& bytes, std::string_view marker, const std::string& with) {
  for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + with.size()))
    bytes.replace(at, marker.size(), with);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gApp) startBridge();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  replaceAll(bytes, "@T@", gToken);
  replaceAll(bytes, "@H@", "127.0.0.1:" + std::to_string(gPort));
  exchange(bytes);
  return 0;
}
