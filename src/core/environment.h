#pragma once
// What the bridge asks of the world beyond its own state: the time, the end
// of the process, and the other bridge processes on the machine. Every module
// reaches these through one Environment, so a test replaces exactly the part
// it needs by wrapping the real one (EnvironmentWrapper) instead of setting
// globals.
#include <chrono>
#include <vector>

#include "core/error.h"

namespace havrel {

using SteadyTime = std::chrono::steady_clock::time_point;

class Environment {
 public:
  virtual ~Environment() = default;

  // The steady clock (approval lifetimes).
  virtual SteadyTime now();
  // Ends the process at once, without orderly shutdown (the quit route).
  virtual void exitProcess(int code);
  // The process ids of the other bridges on this machine (the repair
  // route); the error text is the whole detail of a failed listing.
  virtual Result<std::vector<int>> otherBridgeProcesses();
  // Ends the process with this id.
  virtual Status stopProcess(int pid);
};

// The real environment, shared by the whole process.
Environment& defaultEnvironment();

// Forwards every call to a target; a test overrides what it changes.
class EnvironmentWrapper : public Environment {
 public:
  explicit EnvironmentWrapper(Environment& target) : target_(target) {}
  SteadyTime now() override { return target_.now(); }
  void exitProcess(int code) override { target_.exitProcess(code); }
  Result<std::vector<int>> otherBridgeProcesses() override { return target_.otherBridgeProcesses(); }
  Status stopProcess(int pid) override { return target_.stopProcess(pid); }

 private:
  Environment& target_;
};

}  // namespace havrel
