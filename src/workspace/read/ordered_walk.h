#pragma once
// A depth-first folder walk in name order whose folder listings and file
// reads run on worker threads, while the calling thread receives every entry
// in exactly the order of the sequential walk: a folder's own entry before
// its contents, the findings of a file after those of the files before it.
// The caller's rules decide when the walk is over; work not yet taken is then
// dropped and the workers stop after the item in their hands.
//
// Work is handed out as folder listings and as groups of up to
// kWalkFilesPerGroup files of one folder, listings first, each kind in walk
// order. Bounds: each thread reuses one ScanSpace (its read buffers) for every
// file; a thread starts a listing or a group only while fewer than `window`
// of that kind are under way or done ahead of the caller, so the findings
// held do not grow with the tree. A folder the caller has entered keeps its
// listing until it leaves it, as in the sequential walk.
//
// Folders are listed with platform::listFolder; links are never entered
// (platform::entryIsFolder).
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "platform/file_reading.h"
#include "workspace/read/walk_threads.h"

namespace havrel {

inline constexpr size_t kWalkFilesPerGroup = 8;

// Buffers that one thread reuses from file to file.
struct ScanSpace {
  platform::FileBytes file;
  std::string scratch;
  std::string lineScratch;
};

// What one file yielded: its items in line order, and whether any line
// follows the line of the last item (false when there is no item).
struct FileFindings {
  JsonArray items;
  bool lineAfterLast = false;
};

// What the files before a file in its group yielded. They come before it in
// walk order, so a file needs at most what its caps leave after them.
struct FindingsBefore {
  size_t items = 0;            // items of the earlier files in the group
  size_t filesWithItems = 0;   // earlier files in the group with one or more items
};

// What the walk does with one listed entry; all false skips it.
struct EntryPlan {
  bool enter = false;     // a folder to walk into
  bool scan = false;      // a file whose content is read with WalkRules::scan
  bool reported = false;  // the entry itself is a result
};

class WalkRules {
 public:
  virtual ~WalkRules() = default;

  // On worker threads, concurrently with each other and with the calls
  // below: they may only read what the rules share, and write to space.
  virtual EntryPlan plan(std::string_view name, bool isFolder, ScanSpace& space) const = 0;
  // before: what the earlier files of the file's group found, which the
  // caller takes before this file's findings (a file scanned while the
  // caller walks alone has none before it).
  virtual FileFindings scan(const std::string& path, const FindingsBefore& before, ScanSpace& space) const = 0;

  // On the calling thread, in walk order. finished is asked before each
  // folder is listed and before each entry; once it answers true the walk
  // ends, so it must keep answering true.
  virtual bool finished() = 0;
  virtual void listingFailed(const std::string& folder, const Error& error) = 0;
  virtual void reported(const std::string& path, bool isFolder) = 0;
  virtual void scanned(const std::string& path, FileFindings& findings) = 0;
};

// Walks root on threads.workers threads, the caller's among them: once it
// has walked alone for threads.aloneMicros, it starts threads.workers - 1
// more (fewer when the system refuses; then the caller does their share).
// Alone, it plans each entry only when it gets to it, as the sequential
// walk does, so a walk its caps end early costs no more than that walk.
// An exception thrown by the rules on any thread reaches the caller once the
// walk gets to the listing or group of files that raised it; everything
// before that has been handed over.
void walkInOrder(const std::string& root, WalkRules& rules, WalkThreads threads);

}  // namespace havrel
