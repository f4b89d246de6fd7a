#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/bounded_append.h"
#include "platform/posix/errors.h"
#include "platform/posix/open_file_limit.h"
#include "platform/posix/spawn.h"
#include "platform/running_processes.h"
#include "platform/system.h"

extern char** environ;

namespace havrel::platform {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<std::string> findProgram(const std::string& name) {
  if (name.empty()) return fail("start: empty program name");
  if (name.find('/') != std::string::npos) return name;
  std::string path = environmentVariable("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return fail("start \"" + name + "\": executable file not found in PATH");
}

namespace {

// What the child reports through the error pipe when it cannot become the
// program: which step failed and errno.
struct ChildFailure {
  int step;  // 1: chdir, 2: exec, 3: set up descriptors
  int err;
};

[[noreturn]] void reportFailure(int errorFd, int step) {
  ChildFailure failure{step, errno};
  ssize_t ignored = ::write(errorFd, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeProgram(const char* program, char* const* argv, const char* folder, int stdinFd,
                                int stdoutFd, int stderrFd, int errorFd, bool newSession) {
  if (newSession) {
    ::setsid();
  } else {
    ::setpgid(0, 0);
  }
  // The bridge may ignore SIGPIPE or block signals; a shell command expects
  // the defaults.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  restoreStartingOpenFileLimit();

  if (::dup2(stdinFd, 0) < 0 || ::dup2(stdoutFd, 1) < 0 || ::dup2(stderrFd, 2) < 0) reportFailure(errorFd, 3);
  // Descriptors some other thread opened without close-on-exec must not leak
  // into the program.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (folder && ::chdir(folder) != 0) reportFailure(errorFd, 1);
  ::execve(program, argv, environ);
  reportFailure(errorFd, 2);
}

std::string failureText(const ChildFailure& failure, const std::string& program, const std::string& folder) {
  if (failure.step == 1) return "chdir " + folder + ": " + systemErrorText(failure.err);
  return "start " + program + ": " + systemErrorText(failure.err);
}

// Reads the error pipe until the child has exec'd (end of file) or reported a
// failure.
bool readChildFailure(int errorFd, ChildFailure& failure) {
  size_t got = 0;
  char* bytes = reinterpret_cast<char*>(&failure);
  while (got < sizeof failure) {
    ssize_t n = ::read(errorFd, bytes + got, sizeof failure - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got == sizeof failure;
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

void Fd::reset() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int waitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return exitCodeOf(status);
}

Status makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + systemErrorText(errno));
  readEnd.fd = fds[0];
  writeEnd.fd = fds[1];
  return {};
}

Status openNullDevice(Fd& fd, int flags) {
  fd.fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd.fd < 0) return fail("open /dev/null: " + systemErrorText(errno));
  return {};
}

Result<pid_t> spawnInGroup(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workingFolder, int stdinFd, int stdoutFd, int stderrFd) {
  Fd failRead, failWrite;
  if (auto s = makePipe(failRead, failWrite); !s) return fail(s.error());
  std::vector<char*> argv = argvPointers(args);
  const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

  pid_t pid = ::fork();
  if (pid < 0) return fail("fork: " + systemErrorText(errno));
  if (pid == 0) becomeProgram(program.c_str(), argv.data(), folder, stdinFd, stdoutFd, stderrFd, failWrite.fd, false);

  // Also set in the parent so a kill right after fork reaches the group.
  ::setpgid(pid, pid);
  failWrite.reset();
  ChildFailure failure{};
  if (readChildFailure(failRead.fd, failure)) {
    waitChild(pid);
    return fail(failureText(failure, program, workingFolder));
  }
  return pid;
}

Result<ProcessOutcome> runProcess(const ProcessOptions& options) {
  using Clock = std::chrono::steady_clock;
  // Beyond a century the deadline would overflow the clock; treat it as none.
  const bool hasDeadline = options.timeout.count() > 0 && options.timeout < std::chrono::hours(24 * 365 * 100);
  const Clock::time_point deadline = hasDeadline ? Clock::now() + options.timeout : Clock::time_point::max();

  if (options.argv.empty()) return fail("start: no program given");
  if (newProcessesHeld()) return fail(kProcessesHeldMessage);
  auto program = findProgram(options.argv[0]);
  if (!program) return fail(program.error());

  Fd nullIn, outRead, outWrite, errRead, errWrite;
  if (auto s = openNullDevice(nullIn, O_RDONLY); !s) return fail(s.error());
  if (auto s = makePipe(outRead, outWrite); !s) return fail(s.error());
  if (auto s = makePipe(errRead, errWrite); !s) return fail(s.error());

  auto spawned = spawnInGroup(*program, options.argv, options.workingFolder, nullIn.fd, outWrite.fd, errWrite.fd);
  if (!spawned) return fail(spawned.error());
  const pid_t pid = *spawned;
  nullIn.reset();
  outWrite.reset();
  errWrite.reset();
  // The emergency stop may end the group while it runs; the loop below then
  // sees the child end like any other.
  addRunningGroup(pid);
  struct Unregister {
    pid_t group;
    ~Unregister() { removeRunningGroup(group); }
  } unregister{pid};

  // A descriptor that becomes readable when the child ends; without it the
  // loop looks at the child every few milliseconds.
  Fd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  ProcessOutcome outcome;
  bool exited = false;
  int status = 0;
  char buffer[65536];

  while (outRead.fd >= 0 || errRead.fd >= 0 || !exited) {
    pollfd fds[3];
    int count = 0;
    int outIndex = -1, errIndex = -1, exitIndex = -1;
    if (outRead.fd >= 0) { outIndex = count; fds[count++] = {outRead.fd, POLLIN, 0}; }
    if (errRead.fd >= 0) { errIndex = count; fds[count++] = {errRead.fd, POLLIN, 0}; }
    if (!exited && exitFd.fd >= 0) { exitIndex = count; fds[count++] = {exitFd.fd, POLLIN, 0}; }

    int waitMs = -1;
    if (hasDeadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMs = left > 0 ? static_cast<int>(std::min<long long>(left + 1, 1 << 30)) : 0;
    }
    if (!exited && exitFd.fd < 0 && (waitMs < 0 || waitMs > 10)) waitMs = 10;

    int ready = ::poll(fds, static_cast<nfds_t>(count), waitMs);
    if (ready < 0 && errno != EINTR) break;

    // Past the limit the stream is still read to its end, so the child
    // never blocks on a full pipe.
    auto drain = [&](int index, Fd& fd, std::string& into, bool& truncated) {
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
      if (n > 0) {
        appendWithin(into, buffer, static_cast<size_t>(n), options.outputLimit, truncated);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
      }
    };
    if (ready > 0) {
      drain(outIndex, outRead, outcome.stdoutText, outcome.stdoutTruncated);
      drain(errIndex, errRead, outcome.stderrText, outcome.stderrTruncated);
    }
    if (!exited && (exitFd.fd < 0 || (exitIndex >= 0 && fds[exitIndex].revents))) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) exited = true;
    }
    if (hasDeadline && Clock::now() >= deadline && (outRead.fd >= 0 || errRead.fd >= 0 || !exited)) {
      // Kill the whole group: children of the program may hold the pipes.
      // Then stop reading at once, in case one escaped the group.
      ::kill(-pid, SIGKILL);
      if (!exited) {
        outcome.exitCode = waitChild(pid);
        exited = true;
      } else {
        outcome.exitCode = exitCodeOf(status);
      }
      outcome.timedOut = true;
      return outcome;
    }
  }
  // Only a failing poll leaves the loop early; the child is still reaped.
  outcome.exitCode = exited ? exitCodeOf(status) : waitChild(pid);
  return outcome;
}

Status startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("start: no program given");
  auto program = findProgram(argv[0]);
  if (!program) return fail(program.error());

  Fd nullIn, nullOut, failRead, failWrite;
  if (auto s = openNullDevice(nullIn, O_RDONLY); !s) return s;
  if (auto s = openNullDevice(nullOut, O_WRONLY); !s) return s;
  if (auto s = makePipe(failRead, failWrite); !s) return s;
  std::vector<char*> args = argvPointers(argv);

  // Fork twice so the program is nobody's child here and leaves no zombie.
  pid_t pid = ::fork();
  if (pid < 0) return fail("fork: " + systemErrorText(errno));
  if (pid == 0) {
    pid_t inner = ::fork();
    if (inner == 0)
      becomeProgram(program->c_str(), args.data(), nullptr, nullIn.fd, nullOut.fd, nullOut.fd, failWrite.fd, true);
    ::_exit(inner < 0 ? 1 : 0);
  }
  failWrite.reset();
  int intermediate = waitChild(pid);
  ChildFailure failure{};
  if (readChildFailure(failRead.fd, failure)) return fail(failureText(failure, *program, ""));
  if (intermediate != 0) return fail("fork: " + systemErrorText(EAGAIN));
  return {};
}

}  // namespace havrel::platform
