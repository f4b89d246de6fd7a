#pragma once
// The descriptor limit the bridge started with. The bridge raises its own
// soft limit to serve many connections; the programs it starts get the
// limit they would have had, since older ones still use select().

namespace havrel::platform {

// Puts the soft RLIMIT_NOFILE back to its value before the raise (nothing
// when it was never raised). Async-signal-safe: called between fork and exec.
void restoreStartingOpenFileLimit();

}  // namespace havrel::platform
