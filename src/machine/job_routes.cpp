#include "machine/job_routes.h"

#include <charconv>

#include "core/front_door.h"

namespace havrel {
namespace {

// How long the stream waits for output before it looks whether its peer is
// still there; a comment line goes out after kKeepAliveRounds quiet rounds
// so that proxies and the peer see the stream alive.
constexpr std::chrono::milliseconds kPollInterval{250};
constexpr int kKeepAliveRounds = 60;

bool parseOffset(std::string_view text, uint64_t& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string eventId(uint64_t out, uint64_t err) { return std::to_string(out) + "-" + std::to_string(err); }

void appendEvent(std::string& into, std::string_view name, const std::string& id, const Json& data) {
  into += "event: ";
  into += name;
  into += "\nid: " + id + "\ndata: " + encodeJsonCompact(data) + "\n\n";
}

void streamJob(ShellJobs& jobs, const std::string& jobId, EventResume at, HttpStreamWriter& writer) {
  uint64_t out = at.stdoutOffset, err = at.stderrOffset;
  int quietRounds = 0;
  while (writer.open()) {
    auto progress = jobs.progress(jobId, out, err, kPollInterval);
    if (!progress) return;  // forgotten meanwhile
    std::string events;
    // Each event's id names where both streams stand after it.
    if (!progress->out.text.empty()) {
      uint64_t first = progress->out.next - progress->out.text.size();
      out = progress->out.next;
      appendEvent(events, "stdout", eventId(out, err),
                  JsonRecord().add("offset", static_cast<int64_t>(first)).add("text", std::move(progress->out.text)));
    }
    if (!progress->err.text.empty()) {
      uint64_t first = progress->err.next - progress->err.text.size();
      err = progress->err.next;
      appendEvent(events, "stderr", eventId(out, err),
                  JsonRecord().add("offset", static_cast<int64_t>(first)).add("text", std::move(progress->err.text)));
    }
    // Bytes dropped before they could be sent leave a gap the offsets show.
    out = std::max(out, progress->out.next);
    err = std::max(err, progress->err.next);
    const bool finished = !progress->running && events.empty();
    if (finished)
      appendEvent(events, "exit", eventId(out, err) + "-end",
                  JsonRecord().add("exitCode", progress->exitCode ? Json(*progress->exitCode) : Json()));
    if (events.empty() && ++quietRounds >= kKeepAliveRounds) events = ": keep-alive\n\n";
    if (!events.empty()) {
      quietRounds = 0;
      if (!writer.write(events)) return;
    }
    if (finished) return;
  }
}

void jobEvents(ShellJobs& jobs, const HttpRequest& req, HttpResponse& res, const std::string& jobId) {
  EventResume at = parseLastEventId(req.header("Last-Event-ID"));
  auto known = jobs.progress(jobId, at.stdoutOffset, at.stderrOffset, std::chrono::milliseconds(0));
  if (!known) return writeError(res, 404, known.error().text());
  if (at.afterExit && !known->running) {
    res.status = 204;
    return;
  }
  res.status = 200;
  res.setHeader("Content-Type", "text/event-stream; charset=utf-8");
  res.setHeader("Cache-Control", "no-cache");
  res.stream = [&jobs, jobId, at](HttpStreamWriter& writer) { streamJob(jobs, jobId, at, writer); };
}

}  // namespace

EventResume parseLastEventId(std::string_view id) {
  EventResume at;
  std::string_view rest = id;
  bool afterExit = false;
  if (rest.ends_with("-end")) {
    afterExit = true;
    rest.remove_suffix(4);
  }
  size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return at;
  uint64_t out = 0, err = 0;
  if (!parseOffset(rest.substr(0, dash), out) || !parseOffset(rest.substr(dash + 1), err)) return at;
  return EventResume{out, err, afterExit};
}

void addJobRoutes(RouteTable& routes, ShellJobs& jobs) {
  routes.add({"GET", "/jobs/{jobId}/events", RouteAccess::Paired,
              [&jobs](const HttpRequest& req, HttpResponse& res, const std::string& jobId) {
                jobEvents(jobs, req, res, jobId);
              }});
}

}  // namespace havrel
