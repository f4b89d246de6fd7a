#pragma once
// GET /jobs/{jobId}/events: a job's output as a live event stream, for
// paired pages (the token in the Authorization header or ?token=). Events:
// "stdout" and "stderr" with data {"offset", "text"} (offset: the byte
// position of the text's first byte in its stream), and at the end "exit"
// with {"exitCode"}; then the stream closes. Each output event's id is
// "STDOUT_END-STDERR_END", the offsets the next event starts from, so a
// reconnect with Last-Event-ID resumes both streams with no repeats; the exit
// event's id is "STDOUT_END-STDERR_END-end", and a reconnect with it is
// answered 204 (an EventSource stops there). Unknown job: 404.
#include <string>
#include <string_view>

#include "core/routes.h"
#include "machine/shell_jobs.h"

namespace havrel {

// Where a stream resumes: the two offsets of a Last-Event-ID, and whether it
// named the exit event. Absent or malformed: from the start.
struct EventResume {
  uint64_t stdoutOffset = 0;
  uint64_t stderrOffset = 0;
  bool afterExit = false;
};
EventResume parseLastEventId(std::string_view id);

void addJobRoutes(RouteTable& routes, ShellJobs& jobs);

}  // namespace havrel
