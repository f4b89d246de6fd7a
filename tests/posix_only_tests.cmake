# Test files left out of the Windows suite: they check POSIX-only facts
# (fork and signals, permission bits, the X display's desktop tools) or
# drive processes with POSIX calls. Paths are relative to tests/.
set(HAVREL_POSIX_ONLY_TESTS
)
