/*
 * Lists the other bridge processes through the environment and stops each one. It counts the
 * successes and joins one detail entry per id with "; ". If the listing fails, the report has zero
 * stopped and the listing's message as its detail.
 */
#include "control/repair.h"

namespace havrel {

CleanupReport stopOtherBridgeProcesses(Environment& env) {
  auto ids = env.otherBridgeProcesses();
  if (!ids) return {0, ids.error().message};
  CleanupReport report;
  for (int id : *ids) {
    if (!report.detail.empty()) report.detail += "; ";
    auto killed = env.stopProcess(id);
    if (killed) {
      ++report.stopped;
      report.detail += "pid " + std::to_string(id) + " stopped";
    } else {
      report.detail += "pid " + std::to_string(id) + " kill failed: " + killed.error().message;
    }
  }
  if (report.detail.empty()) report.detail = "no other bridge process found";
  return report;
}

}  // namespace havrel
