#pragma once
// A private Xvfb display for tests of the desktop tools (POSIX only: listed
// with its users in posix_only_tests.cmake).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/scoped_env.h"

extern char** environ;

namespace havrel::testing {

// A private Xvfb display, named in DISPLAY for the object's life; the
// desktop tools capture and drive it. Empty error() when it runs;
// kNotInstalled when Xvfb is missing.
class PrivateDisplay {
 public:
  static constexpr const char* kNotInstalled = "Xvfb is not installed";

  PrivateDisplay() {
    if (!platform::findProgram("Xvfb")) {
      error_ = kNotInstalled;
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      error_ = "pipe failed";
      return;
    }
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                                     "-nolisten", "tcp"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && ::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not report its display";
      return;
    }
    display_.emplace("DISPLAY", ":" + number);
  }
  ~PrivateDisplay() {
    display_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string error_;
  std::optional<ScopedEnv> display_;
};

}  // namespace havrel::testing
