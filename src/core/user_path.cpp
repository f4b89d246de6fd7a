#include "core/user_path.h"

#include <vector>

#include "core/args.h"

namespace havrel {
namespace {

// Cleans the part after a root. rooted: a leading separator was present.
std::string cleanSegments(std::string_view rest, bool rooted, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(sep, start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view seg = rest.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(seg);
      continue;
    }
    parts.push_back(seg);
  }
  std::string out = rooted ? std::string(1, sep) : std::string();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    out.append(parts[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

bool isSlash(char c) { return c == '/' || c == '\\'; }

// The tilde forms shared by both rule sets; returns the path to resolve.
std::string expandHome(std::string_view trimmed, std::string_view home, std::string (*join)(std::string_view, std::string_view)) {
  if (trimmed == "~") return std::string(home);
  if (trimmed.size() >= 2 && trimmed[0] == '~' && isSlash(trimmed[1])) return join(home, trimmed.substr(2));
  return std::string(trimmed);
}

std::string joinPosix(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : cleanPosixPath(b);
  return cleanPosixPath(std::string(a) + "/" + std::string(b));
}

std::string joinWindows(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : cleanWindowsPath(b);
  return cleanWindowsPath(std::string(a) + "\\" + std::string(b));
}

}  // namespace

std::string cleanPosixPath(std::string_view path) {
  bool rooted = !path.empty() && path[0] == '/';
  return cleanSegments(path, rooted, '/');
}

std::string cleanWindowsPath(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  // Volume: "C:" or "\\server\share".
  std::string volume;
  std::string_view rest = p;
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    volume = p.substr(0, 2);
    rest.remove_prefix(2);
  } else if (p.size() > 2 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\') {
    size_t server = p.find('\\', 2);
    if (server != std::string::npos && server + 1 < p.size() && p[server + 1] != '\\') {
      size_t share = p.find('\\', server + 1);
      if (share == std::string::npos) share = p.size();
      volume = p.substr(0, share);
      rest.remove_prefix(share);
      if (rest.empty()) return volume;
    }
  }
  bool rooted = !rest.empty() && rest[0] == '\\';
  std::string cleaned = cleanSegments(rest, rooted, '\\');
  if (cleaned == "." && !volume.empty() && volume.size() == 2) return volume + ".";
  // A relative path whose first segment now reads like a drive ("./c:x" ->
  // "c:x") keeps a leading ".\" so that cleaning never changes its meaning.
  if (volume.empty() && cleaned.size() >= 2 && cleaned[1] == ':' &&
      ((cleaned[0] >= 'a' && cleaned[0] <= 'z') || (cleaned[0] >= 'A' && cleaned[0] <= 'Z')))
    return ".\\" + cleaned;
  return volume + cleaned;
}

Result<std::string> resolvePosixPath(std::string_view input, std::string_view home, std::string_view workingFolder) {
  std::string_view trimmed = trimSpace(input);
  if (trimmed.empty()) return fail("path is required");
  std::string path = expandHome(trimmed, home, joinPosix);
  if (!path.empty() && path[0] == '/') return cleanPosixPath(path);
  if (workingFolder.empty()) return fail("getwd: working folder is not known");
  return joinPosix(workingFolder, path);
}

Result<std::string> resolveWindowsPath(std::string_view input, std::string_view home, std::string_view workingFolder) {
  std::string_view trimmed = trimSpace(input);
  if (trimmed.empty()) return fail("path is required");
  std::string path = expandHome(trimmed, home, joinWindows);
  // Only an ASCII letter before the colon names a drive.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    char drive = path[0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    std::string_view rest = std::string_view(path).substr(2);
    while (!rest.empty() && isSlash(rest.front())) rest.remove_prefix(1);
    std::string root = std::string(1, drive) + ":\\";
    if (rest.empty()) return root;
    return cleanWindowsPath(root + std::string(rest));
  }
  if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1])) return cleanWindowsPath(path);  // UNC
  if (!path.empty() && isSlash(path[0])) {
    // Rooted without a drive: the working folder's drive.
    std::string drive = workingFolder.size() >= 2 && workingFolder[1] == ':' ? std::string(workingFolder.substr(0, 2)) : "C:";
    return cleanWindowsPath(drive + path);
  }
  if (workingFolder.empty()) return fail("getwd: working folder is not known");
  return joinWindows(workingFolder, path);
}

}  // namespace havrel
