#pragma once
// Which reparse points the bridge treats as links.
#include <windows.h>

namespace havrel::platform {

// Symbolic links and junctions (mount points) are links: listings and
// entryInfo report them as such, so that a walk over a tree does not follow
// a junction back into its own parent (the user profile holds such loops).
// Other reparse points (cloud placeholders, deduplicated files) are what
// their attributes say.
inline bool isLinkReparsePoint(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace havrel::platform
