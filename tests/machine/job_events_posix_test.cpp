// GET /jobs/{jobId}/events read over a real socket: output arrives while the
// job runs, the stream ends with the exit, Last-Event-ID resumes without
// repeats, a resume after the exit is 204, and a client that goes away ends
// the stream.
#include "machine/job_routes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "chat/event_stream_reader.h"
#include "core/args.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using namespace std::chrono_literals;
using testing::TestBridge;

// One GET on a connection of its own, read as it arrives.
class StreamClient {
 public:
  StreamClient(int port, const std::string& target, const std::string& extraHeaders = "") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                          extraHeaders + "\r\n";
    if (::send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
      throw std::runtime_error("send");
  }
  ~StreamClient() { closeNow(); }
  void closeNow() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Reads until the received bytes hold `text` or the peer closes (or 10 s
  // pass); true when they hold it.
  bool readUntil(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (received_.find(text) == std::string::npos) {
      if (closed_ || std::chrono::steady_clock::now() > deadline) return false;
      readSome();
    }
    return true;
  }
  // Reads until the server closes; false after 10 s.
  bool readToEnd() {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!closed_) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      readSome();
    }
    return true;
  }
  const std::string& received() const { return received_; }
  std::string body() const {
    size_t end = received_.find("\r\n\r\n");
    return end == std::string::npos ? "" : received_.substr(end + 4);
  }

 private:
  void readSome() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) return;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    received_.append(buffer, static_cast<size_t>(n));
  }
  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
};

// A member of an event's JSON data; null when absent.
Json field(const testing::ReceivedEvent& event, const std::string& key) {
  const Json* value = event.json.find(key);
  return value ? *value : Json();
}

struct Started {
  std::string jobId;
  int64_t pid;
};

Started start(TestBridge& bridge, const std::string& command) {
  auto reply = bridge.callTool("shell.start", JsonMap{{"command", Json(command)}});
  if (reply.status != 200) throw std::runtime_error(reply.body);
  const Json answer = reply.json();
  const Json& result = *answer.find("result");
  return {result.find("jobId")->asString(), intValue(*result.find("pid"), -1)};
}

TEST(JobEvents, LiveOutputThenExitAndResumeWithoutRepeats) {
  TestBridge bridge;
  std::string token = bridge.pair();
  bridge.setMode("yolo");
  // The job waits for input between its lines, so each must reach the
  // stream while it runs.
  Started job = start(bridge, "echo one; read x; echo warn $x >&2; read y; echo two $y; exit 3");
  StreamClient live(bridge.port(), "/jobs/" + job.jobId + "/events?token=" + token);
  auto send = [&](const char* input) {
    auto written = bridge.callTool("shell.write", JsonMap{{"jobId", Json(job.jobId)}, {"input", Json(input)}});
    ASSERT_EQ(written.status, 200) << written.body;
  };
  ASSERT_TRUE(live.readUntil("one")) << live.received();
  EXPECT_NE(live.received().find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(live.received().find("text/event-stream"), std::string::npos);
  send("a\n");
  ASSERT_TRUE(live.readUntil("warn")) << live.received();
  send("go\n");
  ASSERT_TRUE(live.readToEnd()) << live.received();

  auto stream = testing::readEventStream(live.body());
  EXPECT_FALSE(stream.unterminated);
  ASSERT_EQ(testing::typesOf(stream), (std::vector<std::string>{"stdout", "stderr", "stdout", "exit"}))
      << live.body();
  EXPECT_EQ(field(stream.events[0], "text"), Json("one\n"));
  EXPECT_EQ(intValue(field(stream.events[0], "offset"), -1), 0);
  EXPECT_EQ(field(stream.events[1], "text"), Json("warn a\n"));
  EXPECT_EQ(field(stream.events[2], "text"), Json("two go\n"));
  EXPECT_EQ(intValue(field(stream.events[2], "offset"), -1), 4);
  EXPECT_EQ(intValue(field(stream.events[3], "exitCode"), -1), 3);
  // The ids as sent: where both streams stand after each event.
  for (const char* id : {"id: 4-0\n", "id: 4-7\n", "id: 11-7\n", "id: 11-7-end\n"})
    EXPECT_NE(live.body().find(id), std::string::npos) << id;

  // Resuming after the first event gives the rest, once.
  StreamClient resumed(bridge.port(), "/jobs/" + job.jobId + "/events",
                       "Authorization: Bearer " + token + "\r\nLast-Event-ID: 4-0\r\n");
  ASSERT_TRUE(resumed.readToEnd());
  auto rest = testing::readEventStream(resumed.body());
  // (Both streams had something past the id: stdout goes first.)
  ASSERT_EQ(testing::typesOf(rest), (std::vector<std::string>{"stdout", "stderr", "exit"})) << resumed.body();
  EXPECT_EQ(field(rest.events[0], "text"), Json("two go\n"));
  EXPECT_EQ(field(rest.events[1], "text"), Json("warn a\n"));

  // After the exit event: nothing more (an EventSource stops on 204).
  StreamClient after(bridge.port(), "/jobs/" + job.jobId + "/events?token=" + token, "Last-Event-ID: 11-7-end\r\n");
  EXPECT_TRUE(after.readUntil("HTTP/1.1 204")) << after.received();
}

TEST(JobEvents, RefusedWithoutTokenAndForUnknownJobs) {
  TestBridge bridge;
  std::string token = bridge.pair();
  EXPECT_EQ(bridge.get("/jobs/job-1/events").status, 401);
  auto unknown = bridge.get("/jobs/job-77/events?token=" + token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.error(), "no job job-77");
}

// A client that goes away ends its stream: the handler's thread returns, so
// stopping the server (which waits for every handler) finishes.
TEST(JobEvents, AClientThatLeavesEndsTheStream) {
  TestBridge bridge;
  std::string token = bridge.pair();
  bridge.setMode("yolo");
  Started job = start(bridge, "while :; do echo tick; sleep 0.2; done");
  {
    StreamClient client(bridge.port(), "/jobs/" + job.jobId + "/events?token=" + token);
    ASSERT_TRUE(client.readUntil("tick"));
  }
  // The bridge keeps serving others meanwhile.
  EXPECT_EQ(bridge.get("/health").status, 200);
  auto stopped = bridge.callTool("shell.stop", JsonMap{{"jobId", Json(job.jobId)}});
  EXPECT_EQ(stopped.status, 200) << stopped.body;
}

TEST(JobEvents, LastEventIdForms) {
  struct Case {
    std::string id;
    uint64_t out, err;
    bool afterExit;
  } cases[] = {
      {"", 0, 0, false},         {"12-7", 12, 7, false}, {"12-7-end", 12, 7, true}, {"12", 0, 0, false},
      {"a-b", 0, 0, false},      {"-1-2", 0, 0, false},  {"1-2-3", 0, 0, false},     {"18446744073709551616-0", 0, 0, false},
  };
  for (const auto& c : cases) {
    EventResume at = parseLastEventId(c.id);
    EXPECT_EQ(at.stdoutOffset, c.out) << c.id;
    EXPECT_EQ(at.stderrOffset, c.err) << c.id;
    EXPECT_EQ(at.afterExit, c.afterExit) << c.id;
  }
}

}  // namespace
}  // namespace havrel
