#pragma once
// Who may open the files and folders the bridge creates.
#include <windows.h>

#include <string>

#include "core/error.h"
#include "platform/file_system.h"
#include "platform/keep_access.h"

namespace havrel::platform {

// The security attributes for creating a file or folder with the given
// Access: null for Shared (the folder's inherited permissions apply), and for
// OwnerOnly a protected access list that lets the current user, and nobody
// else, open it (for a folder, also what is later created inside). Fails
// only when the current user's identity cannot be read; a private file is
// then not created at all.
Result<SECURITY_ATTRIBUTES*> creationSecurity(Access access, bool folder);

// keepAccessOf (keep_access.h): a file system without access lists (FAT,
// some shares) or a list the user may not read leaves the copy with its
// folder's permissions.

}  // namespace havrel::platform
