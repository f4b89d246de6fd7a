/*
 * Runs shell commands in the background and keeps their output for later reads. start launches a
 * process tree and three threads per job: two drain stdout and stderr into the job's buffers, and
 * one waits for the exit code. Every job field those threads change is guarded by the single mutex
 * mu_, and changed_ wakes anyone waiting in progress, stop or endAll. A job counts as ended only
 * once it has exited and both streams have reached their end. Ended jobs are dropped from jobs_
 * lazily, whenever find, start or list runs.
 */
#include "machine/shell_jobs.h"

#include <thread>
#include <vector>

#include "core/args.h"
#include "core/time_text.h"
#include "machine/shell.h"
#include "platform/process.h"
#include "platform/process_tree.h"
#include "platform/system.h"

namespace havrel {

// Shared by jobs_ and by any caller still holding a shared_ptr from find, so a job forgotten
// mid-call stays alive until that call returns.
struct ShellJob {
  std::string id;
  std::string command;
  std::string shell;  // "cmd" or "powershell"
  std::string cwd;
  std::string startedAt;
  std::unique_ptr<platform::ProcessTree> tree;

  // Guarded by ShellJobs::mu_.
  JobOutput out;
  JobOutput err;
  bool outEnded = false;
  bool errEnded = false;
  bool exited = false;
  bool ended = false;  // exited and both streams at their end
  int64_t exitCode = 0;
  std::string endedAt;
  SteadyTime endedWhen{};

  // Two readers and the waiter; they hold only a plain pointer to the job,
  // which outlives them: it is dropped only once ended and joins them here.
  std::thread threads[3];

  // The threads are joined when the last owner drops the job. By then each thread has finished its
  // last locked step, so joining never waits on mu_.
  ~ShellJob() {
    for (auto& thread : threads)
      if (thread.joinable()) thread.join();
  }
};

namespace {

// The size of each read from a stream. Bytes are appended as they arrive, not as whole lines.
constexpr size_t kReadChunk = 64 * 1024;

// A non-negative integer argument (default 0), or the error naming it.
Result<uint64_t> offsetArg(const JsonMap& args, std::string_view key) {
  // A missing offset reads as 0. An offset of -1 fails with "stdoutOffset must be a byte offset of
  // zero or more".
  int64_t value = intValue(arg(args, key), 0);
  if (value < 0) return fail(std::string(key) + " must be a byte offset of zero or more");
  return static_cast<uint64_t>(value);
}

// A running job reports a null code. An ended one reports its code as unsigned 32 bits, so -1
// reads as 4294967295.
Json optionalCode(bool ended, int64_t code) {
  return ended ? Json(static_cast<int64_t>(static_cast<uint32_t>(code))) : Json();
}

// endedAt stays empty until the job ends, so a running job answers null rather than "".
Json optionalText(const std::string& text) { return text.empty() ? Json() : Json(text); }

}  // namespace

// endAll runs first, so every thread is past its work. The map is swapped out under the lock but
// destroyed after the lock is released, so the jobs' destructors never join while mu_ is held.
ShellJobs::~ShellJobs() {
  endAll();
  std::map<std::string, std::shared_ptr<ShellJob>> gone;
  {
    std::lock_guard lock(mu_);
    gone.swap(jobs_);
  }
}

// Forgets old jobs before the lookup, so a job kept longer than kJobKeepTime reads as unknown even
// if nothing else ran since.
std::shared_ptr<ShellJob> ShellJobs::find(const std::string& jobId) {
  std::lock_guard lock(mu_);
  forgetOldJobs();
  auto it = jobs_.find(jobId);
  return it == jobs_.end() ? nullptr : it->second;
}

// Called with mu_ held. Running jobs are never dropped. An ended job goes once ten minutes have
// passed since endedWhen on the environment's clock.
void ShellJobs::forgetOldJobs() {
  const SteadyTime now = env_.now();
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    const ShellJob& job = *it->second;
    // The erased job's threads have all passed their last locked step, so
    // joining them here cannot wait on this lock.
    if (job.ended && now - job.endedWhen >= kJobKeepTime) {
      // This removes only the map's reference. A shared_ptr held elsewhere keeps the job until
      // that holder lets go.
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

// Needs mu_. Only the last of the three events (exit, stdout end, stderr end) sets ended, and it
// does so once. The guard on ended keeps endedAt from being stamped again.
void ShellJobs::finishIfDone(ShellJob& job) {
  if (job.ended || !job.exited || !job.outEnded || !job.errEnded) return;
  job.ended = true;
  job.endedAt = nowISO();
  job.endedWhen = env_.now();
}

void ShellJobs::readStream(const std::shared_ptr<ShellJob>& owner, bool stdoutStream) {
  ShellJob* job = owner.get();
  // Slot 0 reads stdout and slot 1 reads stderr. The read itself runs without the lock, so a
  // blocked read stalls no other job.
  job->threads[stdoutStream ? 0 : 1] = std::thread([this, job, stdoutStream] {
    auto buffer = std::make_unique<char[]>(kReadChunk);
    const auto stream = stdoutStream ? platform::OutputStream::Stdout : platform::OutputStream::Stderr;
    for (;;) {
      size_t n = job->tree->read(stream, buffer.get(), kReadChunk);
      // Any locked step a thread takes during start waits until start releases mu_. By then the
      // job is already in jobs_.
      std::lock_guard lock(mu_);
      // A read of zero bytes marks that stream's end. The thread then may end the job and stops.
      if (n == 0) {
        (stdoutStream ? job->outEnded : job->errEnded) = true;
        finishIfDone(*job);
        changed_.notify_all();
        return;
      }
      (stdoutStream ? job->out : job->err).append(buffer.get(), n);
      changed_.notify_all();
    }
  });
}

void ShellJobs::awaitExit(const std::shared_ptr<ShellJob>& owner) {
  ShellJob* job = owner.get();
  // Slot 2 blocks in wait until the process tree exits, then records the code under the lock.
  job->threads[2] = std::thread([this, job] {
    int64_t code = job->tree->wait();
    std::lock_guard lock(mu_);
    job->exited = true;
    job->exitCode = code;
    finishIfDone(*job);
    changed_.notify_all();
  });
}

ToolResult ShellJobs::start(const JsonMap& args) {
  auto shell = readShellCommand(args);
  if (!shell) return std::unexpected(shell.error());
  const std::string& command = shell->command;
  const bool commandInterpreter = shell->commandInterpreter;
  std::string folder = shell->folder;

  // The lock is held from the emergency-stop check to the insertion into jobs_. A job is therefore
  // either refused or visible to an endAll that runs after it.
  std::lock_guard lock(mu_);
  if (stop_ && stop_->engaged()) return fail(kPausedMessage);
  forgetOldJobs();
  int running = 0;
  for (const auto& [id, job] : jobs_)
    if (!job->ended) ++running;
  // Only jobs not yet ended count toward the limit. With 16 running, a 17th start fails until one
  // ends.
  if (running >= kMaxRunningJobs) return fail("too many running jobs (" + std::to_string(kMaxRunningJobs) + ")");

  auto tree = platform::startProcessTree(platform::shellArgv(commandInterpreter, command), folder);
  if (!tree) return fail(tree.error());

  auto job = std::make_shared<ShellJob>();
  // Ids are never reused within one ShellJobs: job-1, job-2, and so on.
  job->id = "job-" + std::to_string(nextId_++);
  job->command = command;
  job->shell = commandInterpreter ? "cmd" : "powershell";
  // The process already started with the empty folder. The bridge's own folder fills in cwd only
  // for reporting, and it stays empty if that lookup fails.
  if (folder.empty()) {
    auto own = platform::workingFolder();
    if (own) folder = *own;
  }
  job->cwd = folder;
  job->startedAt = nowISO();
  job->tree = std::move(*tree);
  readStream(job, true);
  readStream(job, false);
  awaitExit(job);
  jobs_.emplace(job->id, job);

  return JsonMap{{"jobId", Json(job->id)},
                 {"pid", Json(job->tree->pid())},
                 {"startedAt", Json(job->startedAt)},
                 {"shell", Json(job->shell)},
                 {"cwd", Json(job->cwd)}};
}

Result<JobProgress> ShellJobs::progress(const std::string& jobId, uint64_t stdoutOffset, uint64_t stderrOffset,
                                        std::chrono::milliseconds wait) {
  // The shared_ptr keeps the job readable even if forgetOldJobs drops it while this call waits.
  std::shared_ptr<ShellJob> job = find(jobId);
  if (!job) return fail("no job " + jobId);
  std::unique_lock lock(mu_);
  JobProgress progress;
  // The predicate counts as news any new text, any dropped bytes, or the end.
  auto look = [&] {
    progress.out = readOutput(job->out, stdoutOffset, job->outEnded);
    progress.err = readOutput(job->err, stderrOffset, job->errEnded);
    return job->ended || !progress.out.text.empty() || !progress.err.text.empty() || progress.out.dropped > 0 ||
           progress.err.dropped > 0;
  };
  // A wait of 0 checks the predicate once and does not block.
  changed_.wait_for(lock, wait, look);
  // Read once more: the last wake may have come with the time-out.
  look();
  progress.running = !job->ended;
  if (job->ended) {
    // Reads exitCode under the same lock as ended, so the code always belongs to a job that has
    // fully ended.
    progress.exitCode = static_cast<int64_t>(static_cast<uint32_t>(job->exitCode));
    progress.endedAt = job->endedAt;
  }
  return progress;
}

ToolResult ShellJobs::read(const JsonMap& args) {
  std::string jobId = stringValue(arg(args, "jobId"));
  if (jobId.empty()) return fail("jobId is required");
  auto outOffset = offsetArg(args, "stdoutOffset");
  if (!outOffset) return fail(outOffset.error());
  auto errOffset = offsetArg(args, "stderrOffset");
  if (!errOffset) return fail(errOffset.error());
  // Clamps the wait into 0..30000. For example, 60000 waits 30 s and -5 does not wait at all.
  const int64_t waitMs = clamp(intValue(arg(args, "waitMs"), 0), 0, kMaxReadWaitMs);

  auto got = progress(jobId, *outOffset, *errOffset, std::chrono::milliseconds(waitMs));
  if (!got) return fail(got.error());
  return JsonMap{{"stdout", Json(std::move(got->out.text))},
                 {"stderr", Json(std::move(got->err.text))},
                 {"nextStdoutOffset", Json(static_cast<int64_t>(got->out.next))},
                 {"nextStderrOffset", Json(static_cast<int64_t>(got->err.next))},
                 {"droppedStdoutBytes", Json(static_cast<int64_t>(got->out.dropped))},
                 {"droppedStderrBytes", Json(static_cast<int64_t>(got->err.dropped))},
                 {"running", Json(got->running)},
                 {"exitCode", got->exitCode ? Json(*got->exitCode) : Json()},
                 {"endedAt", optionalText(got->endedAt)}};
}

ToolResult ShellJobs::write(const JsonMap& args) {
  std::string jobId = stringValue(arg(args, "jobId"));
  if (jobId.empty()) return fail("jobId is required");
  const Json& input = arg(args, "input");
  // An absent input is allowed, so a call can only close stdin. A number or an object fails.
  if (!input.isNull() && !input.isString()) return fail("input must be text");
  std::string text = input.isString() ? input.asString() : std::string();
  std::shared_ptr<ShellJob> job = find(jobId);
  if (!job) return fail("no job " + jobId);
  {
    std::lock_guard lock(mu_);
    // The check is made under the lock, but the write happens after it is released. The job stays
    // alive through the shared_ptr.
    if (job->ended) return fail("job " + jobId + " has ended");
  }
  if (!text.empty())
    if (auto written = job->tree->write(text); !written) return fail(written.error());
  if (boolValue(arg(args, "close"))) job->tree->closeInput();
  // Reports the length of the input given.
  return JsonMap{{"bytes", Json(static_cast<int64_t>(text.size()))}};
}

ToolResult ShellJobs::stop(const JsonMap& args) {
  std::string jobId = stringValue(arg(args, "jobId"));
  if (jobId.empty()) return fail("jobId is required");
  std::shared_ptr<ShellJob> job = find(jobId);
  if (!job) return fail("no job " + jobId);
  bool wasRunning;
  {
    std::lock_guard lock(mu_);
    wasRunning = !job->ended;
  }
  // The tree is stopped outside mu_ because the readers and the waiter need mu_ to record the end
  // this call then waits for.
  if (wasRunning) job->tree->stop(kJobStopGrace);
  std::unique_lock lock(mu_);
  // Returns only once the process has exited and both streams are drained. A job already ended
  // answers stopped false with its earlier code.
  changed_.wait(lock, [&] { return job->ended; });
  return JsonMap{{"stopped", Json(wasRunning)}, {"exitCode", optionalCode(true, job->exitCode)}};
}

ToolResult ShellJobs::list() {
  std::lock_guard lock(mu_);
  forgetOldJobs();
  JsonArray jobs;
  // The map orders ids as text, so job-10 lists before job-2.
  for (const auto& [id, job] : jobs_) {
    JsonRecord entry;
    entry.add("jobId", job->id)
        .add("command", job->command)
        .add("shell", job->shell)
        .add("cwd", job->cwd)
        .add("pid", job->tree->pid())
        .add("running", !job->ended)
        .add("exitCode", optionalCode(job->ended, job->exitCode))
        .add("startedAt", job->startedAt)
        .add("endedAt", optionalText(job->endedAt))
        .add("stdoutBytes", static_cast<int64_t>(job->out.end()))
        .add("stderrBytes", static_cast<int64_t>(job->err.end()))
        .add("droppedStdoutBytes", static_cast<int64_t>(job->out.start()))
        .add("droppedStderrBytes", static_cast<int64_t>(job->err.start()));
    jobs.push_back(Json(std::move(entry)));
  }
  return JsonMap{{"jobs", Json(std::move(jobs))}};
}

void ShellJobs::endAll() {
  std::vector<std::shared_ptr<ShellJob>> running;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, job] : jobs_)
      if (!job->ended) running.push_back(job);
  }
  // The running jobs are gathered under the lock but stopped outside it, with no grace period.
  // Each one is then awaited in turn until it ends.
  for (const auto& job : running) job->tree->stop(std::chrono::milliseconds(0));
  std::unique_lock lock(mu_);
  for (const auto& job : running) changed_.wait(lock, [&] { return job->ended; });
}

}  // namespace havrel
