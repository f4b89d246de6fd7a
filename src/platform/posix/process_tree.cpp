// Process trees on POSIX: the root leads a process group of its own, so a
// signal to the group reaches everything it started (unless a process left
// the group on purpose). A wake pipe lets stop() end reads that would
// otherwise wait for a process outside the group still holding the output.
#include "platform/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/posix/errors.h"
#include "platform/posix/spawn.h"
#include "platform/process.h"

namespace havrel::platform {

struct ProcessTree::Impl {
  pid_t pid = -1;
  Fd input, output, error;
  Fd wakeRead, wakeWrite;  // written once by stop(): reads drain and end
  std::mutex inputMu;      // guards input

  std::mutex waitMu;  // held by the one thread that reaps the root
  std::atomic<bool> reaped{false};
  int64_t exitCode = 0;     // set once reaped
  std::atomic<bool> groupGone{false};  // no process of the group is left
};

namespace {

constexpr int kInputWaitMs = 10'000;  // a job that reads none of its input for this long fails the write

// Whether a process of the group still runs. A killed process whose parent
// died waits as a zombie until the system's first process reaps it (some
// container init processes take their time), and a zombie keeps the group
// alive for kill(); so /proc is asked when kill() still finds the group.
bool liveMemberInProc(pid_t group) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return true;
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    FILE* file = std::fopen(path, "r");
    if (!file) continue;
    char line[512];
    size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
    const char* close = std::strrchr(line, ')');
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (close && std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group && state != 'Z') {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

bool groupAlive(ProcessTree::Impl& impl) {
  if (impl.groupGone) return false;
  if ((::kill(-impl.pid, 0) != 0 && errno == ESRCH) || !liveMemberInProc(impl.pid)) impl.groupGone = true;
  return !impl.groupGone;
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the
// bridge: keep it blocked on this thread and take it away if it came.
ssize_t writeWithoutSigpipe(int fd, const char* bytes, size_t size) {
  sigset_t pipeOnly, old;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  ssize_t n = ::write(fd, bytes, size);
  int saved = errno;
  if (n < 0 && saved == EPIPE) {
    timespec none{0, 0};
    while (::sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

}  // namespace

ProcessTree::ProcessTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ProcessTree::~ProcessTree() {
  stop(std::chrono::milliseconds(0));
  wait();
}

int64_t ProcessTree::pid() const { return impl_->pid; }

size_t ProcessTree::read(OutputStream stream, char* into, size_t size) {
  const int fd = (stream == OutputStream::Stdout ? impl_->output : impl_->error).fd;
  bool woken = false;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {impl_->wakeRead.fd, POLLIN, 0}};
    // Once woken, only what is already in the pipe is still read.
    int ready = ::poll(fds, woken ? 1 : 2, woken ? 0 : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return 0;
    if (!woken && (fds[1].revents & POLLIN)) woken = true;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(fd, into, size);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return n > 0 ? static_cast<size_t>(n) : 0;
    }
    if (woken && ready == 0) return 0;
  }
}

Status ProcessTree::write(std::string_view bytes) {
  std::lock_guard lock(impl_->inputMu);
  if (impl_->input.fd < 0) return fail("the job's standard input is closed");
  size_t done = 0;
  while (done < bytes.size()) {
    pollfd fd{impl_->input.fd, POLLOUT, 0};
    int ready = ::poll(&fd, 1, kInputWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0)
      return fail("the job read none of its input for " + std::to_string(kInputWaitMs / 1000) + " s (" +
                  std::to_string(done) + " of " + std::to_string(bytes.size()) + " bytes written)");
    ssize_t n = writeWithoutSigpipe(impl_->input.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      if (errno == EPIPE) return fail("the job no longer reads its standard input");
      return fail("write to the job: " + systemErrorText(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

void ProcessTree::closeInput() {
  std::lock_guard lock(impl_->inputMu);
  impl_->input.reset();
}

int64_t ProcessTree::wait() {
  std::lock_guard lock(impl_->waitMu);
  if (!impl_->reaped) {
    impl_->exitCode = waitChild(impl_->pid);
    impl_->reaped = true;
  }
  return impl_->exitCode;
}

void ProcessTree::stop(std::chrono::milliseconds grace) {
  using Clock = std::chrono::steady_clock;
  if (groupAlive(*impl_)) {
    if (grace.count() > 0) {
      ::kill(-impl_->pid, SIGTERM);
      // The root stays a zombie (and the group alive) until its waiter
      // reaps it, so the wait also ends when only the reaped root is left.
      const auto deadline = Clock::now() + grace;
      while (Clock::now() < deadline && groupAlive(*impl_))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (groupAlive(*impl_)) {
      ::kill(-impl_->pid, SIGKILL);
      // A killed process is gone a moment later; wait for that, briefly, so
      // that a caller who stops everything before exiting leaves nothing.
      const auto deadline = Clock::now() + std::chrono::seconds(1);
      while (Clock::now() < deadline && groupAlive(*impl_))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  char byte = 1;
  ssize_t ignored = ::write(impl_->wakeWrite.fd, &byte, 1);
  (void)ignored;
}

Result<std::unique_ptr<ProcessTree>> startProcessTree(const std::vector<std::string>& argv, const std::string& folder) {
  if (argv.empty()) return fail("start: no program given");
  auto program = findProgram(argv[0]);
  if (!program) return fail(program.error());

  auto impl = std::make_unique<ProcessTree::Impl>();
  Fd inRead, outWrite, errWrite;
  if (auto s = makePipe(inRead, impl->input); !s) return fail(s.error());
  if (auto s = makePipe(impl->output, outWrite); !s) return fail(s.error());
  if (auto s = makePipe(impl->error, errWrite); !s) return fail(s.error());
  if (auto s = makePipe(impl->wakeRead, impl->wakeWrite); !s) return fail(s.error());
  // Writes poll for room, so a job that stops reading never blocks a call.
  ::fcntl(impl->input.fd, F_SETFL, ::fcntl(impl->input.fd, F_GETFL) | O_NONBLOCK);

  auto pid = spawnInGroup(*program, argv, folder, inRead.fd, outWrite.fd, errWrite.fd);
  if (!pid) return fail(pid.error());
  impl->pid = *pid;
  return std::make_unique<ProcessTree>(std::move(impl));
}

}  // namespace havrel::platform
