#pragma once
// An environment whose parts a test replaces one at a time; a part left unset
// is the real one.
#include <functional>
#include <vector>

#include "core/environment.h"

namespace havrel::testing {

class TestEnvironment : public EnvironmentWrapper {
 public:
  TestEnvironment() : EnvironmentWrapper(defaultEnvironment()) {}

  std::function<SteadyTime()> clock;
  std::function<void(int)> exit;
  std::function<Result<std::vector<int>>()> listBridges;
  std::function<Status(int)> stop;

  SteadyTime now() override { return clock ? clock() : EnvironmentWrapper::now(); }
  void exitProcess(int code) override { exit ? exit(code) : EnvironmentWrapper::exitProcess(code); }
  Result<std::vector<int>> otherBridgeProcesses() override {
    return listBridges ? listBridges() : EnvironmentWrapper::otherBridgeProcesses();
  }
  Status stopProcess(int pid) override { return stop ? stop(pid) : EnvironmentWrapper::stopProcess(pid); }
};

}  // namespace havrel::testing
