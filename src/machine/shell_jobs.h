#pragma once
// Commands that run in the background as jobs: started by shell.start, their
// output kept (the newest 4 MiB of each stream) and read from byte offsets,
// their standard input written, the whole process tree stopped. At most
// kMaxRunningJobs run at once; a finished job is forgotten kJobKeepTime after
// it ended (by the environment's clock). Destroying the set ends every job.
// Safe from any thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/emergency_stop.h"
#include "core/environment.h"
#include "core/tool_result.h"
#include "machine/job_output.h"

namespace havrel {

inline constexpr int kMaxRunningJobs = 16;
inline constexpr std::chrono::minutes kJobKeepTime{10};
// shell.stop's wait between SIGTERM and SIGKILL (POSIX).
inline constexpr std::chrono::seconds kJobStopGrace{2};
// The longest a read may wait for output.
inline constexpr int64_t kMaxReadWaitMs = 30'000;

struct ShellJob;

// What a job has written past two offsets, and whether it still runs.
struct JobProgress {
  OutputSlice out;
  OutputSlice err;
  bool running = true;
  std::optional<int64_t> exitCode;  // once ended
  std::string endedAt;              // RFC 3339, once ended
};

class ShellJobs {
 public:
  // stop, when given, refuses new jobs while it holds; checked under the same
  // lock endAll takes, so a start racing an emergency stop is either refused
  // or ended by it.
  explicit ShellJobs(Environment& env, const EmergencyStop* stop = nullptr) : env_(env), stop_(stop) {}
  ShellJobs(const ShellJobs&) = delete;
  ShellJobs& operator=(const ShellJobs&) = delete;
  ~ShellJobs();

  // The tools. start: "command", "shell" (as shell.run), "cwd" -> "jobId",
  // "pid", "startedAt", "shell", "cwd". read: "jobId", "stdoutOffset",
  // "stderrOffset", "waitMs" -> the text past the offsets and the state.
  // write: "jobId", "input", "close" -> "bytes". stop: "jobId" ->
  // "stopped", "exitCode". list -> "jobs".
  ToolResult start(const JsonMap& args);
  ToolResult read(const JsonMap& args);
  ToolResult write(const JsonMap& args);
  ToolResult stop(const JsonMap& args);
  ToolResult list();

  // Waits up to wait for output past either offset, or for the end, then
  // tells what there is. Fails for an unknown job.
  Result<JobProgress> progress(const std::string& jobId, uint64_t stdoutOffset, uint64_t stderrOffset,
                               std::chrono::milliseconds wait);

  // Kills every running job's tree at once (the emergency stop, the quit)
  // and waits until each has ended.
  void endAll();

 private:
  std::shared_ptr<ShellJob> find(const std::string& jobId);
  void forgetOldJobs();  // needs mu_
  void readStream(const std::shared_ptr<ShellJob>& job, bool stdoutStream);
  void awaitExit(const std::shared_ptr<ShellJob>& job);
  void finishIfDone(ShellJob& job);  // needs mu_

  Environment& env_;
  const EmergencyStop* stop_;
  std::mutex mu_;
  std::condition_variable changed_;  // any job wrote, or ended
  std::map<std::string, std::shared_ptr<ShellJob>> jobs_;
  uint64_t nextId_ = 1;
};

}  // namespace havrel
