#pragma once
// A command the bridge keeps running in the background: a program started as
// the root of a process tree that can be ended as a whole (its own process
// group on POSIX, a job object on Windows), standard input a pipe the bridge
// writes, standard output and error pipes the bridge reads. Reading, writing
// and waiting block; each may run on a thread of its own, and stop() may be
// called from any thread at any time, also while others block.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

enum class OutputStream { Stdout, Stderr };

class ProcessTree {
 public:
  struct Impl;
  explicit ProcessTree(std::unique_ptr<Impl> impl);
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;
  // Ends whatever of the tree still runs and waits for the root.
  ~ProcessTree();

  int64_t pid() const;

  // Up to size bytes of the stream as they come; 0 once every writer of the
  // stream is gone (or the stream failed). Windows: output that is not valid
  // UTF-8 is converted from the console's OEM code page, characters kept
  // whole across reads.
  size_t read(OutputStream stream, char* into, size_t size);

  // Writes all the bytes to standard input; fails once it is closed or the
  // tree no longer reads it.
  Status write(std::string_view bytes);
  void closeInput();

  // Blocks until the root program ended; its exit code (POSIX: killed by
  // signal N is 128 + N).
  int64_t wait();

  // Ends the whole tree. POSIX: SIGTERM to the group, then SIGKILL to what
  // is left after grace; Windows: TerminateJobObject at once. Returns once
  // nothing of the tree runs (or the kill was sent).
  void stop(std::chrono::milliseconds grace);

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts argv (argv[0] looked up as findProgram does) in folder (empty: the
// bridge's own). Fails with the same texts as runProcess.
Result<std::unique_ptr<ProcessTree>> startProcessTree(const std::vector<std::string>& argv, const std::string& folder);

}  // namespace havrel::platform
