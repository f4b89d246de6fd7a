/*
 * Runs the bridge binary as a child through fork and execve, with its stdout and stderr on pipes
 * that the parent reads. banner takes the first stdout line, and standardError drains stderr.
 * waitExit and waitStatus poll waitpid and cache both the decoded exit code and the raw status, so
 * later calls return at once. The destructor kills and reaps the child only when no exit was
 * recorded.
 */
#include "support/bridge_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace havrel::testing {

// Binds port 0 on loopback so the kernel picks a free port, reads it back with getsockname, then
// releases it. Another process may take the port before the bridge binds it.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

BridgeProcess::BridgeProcess(const std::vector<std::pair<std::string, std::string>>& env, const std::string& binary) {
  std::string program = binary.empty() ? std::string(HAVREL_BRIDGE_BINARY) : binary;
  int out[2], err[2];
  // O_CLOEXEC closes the original pipe ends on execve, while the dup2 copies on descriptors 1 and
  // 2 lack the flag and survive.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  // The child environment is built from scratch: a fixed PATH, the GUI off, the caller's HOME,
  // then the given pairs appended after them.
  std::vector<std::string> entries = {"PATH=/usr/local/bin:/usr/bin:/bin", "LOCAL_HAVREL_GUI=0"};
  if (const char* home = getenv("HOME")) entries.push_back(std::string("HOME=") + home);
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  // envp points into the strings in entries, so entries must stay alive until execve.
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    char* argv[] = {program.data(), nullptr};
    execve(program.c_str(), argv, envp.data());
    // Exit code 127 marks a failed execve; _exit leaves the forked copy without running the
    // parent's exit handlers.
    _exit(127);
  }
  // The parent closes the write ends so that its reads see end of file once the child's copies are
  // gone.
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

BridgeProcess::~BridgeProcess() {
  // status_ below zero means no exit was recorded, so the child may still be running.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

std::string BridgeProcess::banner() {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    // Polls in 100 ms steps so the deadline is rechecked; reading one byte at a time consumes
    // nothing past the newline.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    // End of file or a read error returns the partial line.
    if (read(out_, &c, 1) != 1) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

int BridgeProcess::waitExit() {
  waitStatus();
  return status_;
}

int BridgeProcess::waitStatus() {
  if (status_ >= 0) return rawStatus_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      rawStatus_ = status;
      // A child killed by SIGKILL (9) gives status_ 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return rawStatus_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On time-out status_ stays -1, so the destructor will still kill the child.
  return -1;
}

std::string BridgeProcess::standardError() {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(err_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

}  // namespace havrel::testing
