#pragma once
// The permission bits of Access on POSIX systems (the umask still applies).
#include <sys/types.h>

#include "platform/file_system.h"

namespace havrel::platform {

inline mode_t fileModeOf(Access access) { return access == Access::OwnerOnly ? 0600 : 0644; }
inline mode_t folderModeOf(Access access) { return access == Access::OwnerOnly ? 0700 : 0755; }

}  // namespace havrel::platform
