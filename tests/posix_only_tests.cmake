# Test files left out of the Windows suite: they check POSIX-only facts
# (fork and signals, permission bits, the X display's desktop tools) or
# drive processes with POSIX calls. Paths are relative to tests/.
set(HAVREL_POSIX_ONLY_TESTS
  # Starts the built binary with fork, exec and pipes; the black-box run in
  # tests/windows/ covers the Windows executable's banner, exits, repair and quit.
  support/bridge_process.cpp
  # The binary's banner, second instance and exit codes through bridge_process.
  main/bridge_process_test.cpp
  # Real bridges killed by SIGKILL mid-transaction and started again, through bridge_process.
  main/transaction_recovery_process_test.cpp
  # Real bridges stopped by SIGKILL and a quit's wait status, through bridge_process.
  control/repair_posix_test.cpp
  # xdg-open handing the status page to a $BROWSER shell script.
  control/control_window_posix_test.cpp
  # Permission bits of the configuration.
  main/open_bridge_posix_test.cpp
  # The real binary through bridge_process, and the 0600/0700 modes of what it writes.
  security/secrets_and_modes_test.cpp
  # Background jobs under /bin/sh: process groups, signals, /proc, the emergency stop and the quit.
  machine/shell_jobs_posix_test.cpp
  # The job event stream read over a socket from jobs running /bin/sh commands.
  machine/job_events_posix_test.cpp
  # The POSIX process runner: signals as 128 + N, process groups, /proc, zombies, inherited descriptors.
  platform/process_test.cpp
  # Screen, mouse and keys on an Xvfb display through xdotool, ImageMagick and xdg-open.
  machine/desktop_tools_test.cpp
  # Commits killed at random moments by fork and SIGKILL.
  workspace/change/crash_test.cpp
  # Named pipes, symbolic links and the mode of a new file under the single-file tools.
  workspace/change/single_file_edits_posix_test.cpp
  # Modes of the backup records.
  workspace/change/backup_posix_test.cpp
  # Symbolic links written through, permission bits, named pipes, devices and
  # sockets under a fork with a memory limit, and a full tmpfs (mount).
  workspace/change/atomic_writes_posix_test.cpp
  # The real binary through bridge_process, killed by SIGKILL while it writes.
  workspace/change/write_kill_posix_test.cpp
  # Modes of the transaction folders and copies, and of rewritten targets.
  workspace/change/transaction_posix_test.cpp
  # A symbolic link as the target of a transaction recovered at start.
  workspace/change/transaction_recovery_posix_test.cpp
  # Letter-case twins, symbolic links, named pipes, devices and permission bits under the reading tools.
  workspace/read/reading_tools_posix_test.cpp
  # The mode new folders get.
  workspace/change/make_folder_posix_test.cpp
  # Names that are not UTF-8, named pipes, link loops and unlistable folders under search.
  workspace/read/search_posix_test.cpp
  # Links, named pipes, paths too long to open and locked folders under the threaded walks.
  workspace/read/parallel_walk_posix_test.cpp
  # A dangling symbolic link as an unreadable project file.
  project/project_detect_posix_test.cpp
  # Real repositories need the git program (none runs under Wine); the stand-ins are shell scripts.
  project/git_posix_test.cpp
  # /bin/sh facts: signals as 128 + N, raw bytes, closed streams, background jobs, the pwsh fallback.
  machine/shell_posix_test.cpp
  # strerror's words for file errors.
  platform/file_error_texts_posix_test.cpp
  # The binary through bridge_process under a descriptor limit a /bin/sh wrapper
  # sets, read back from /proc.
  core/http_server_posix_test.cpp
  # Permission bits of the tool log and its older generation.
  tools/tool_log_posix_test.cpp
  # The reference's curl examples run through /bin/sh and curl.
  docs/api_examples_test.cpp
)
