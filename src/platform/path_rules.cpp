/*
 * Cleans, resolves, joins and splits path text under POSIX and Windows rules without touching the
 * file system. cleanSegments is the shared core: it drops empty and "." segments and folds ".."
 * against the segment before it. The Windows functions first set aside a drive ("C:") or
 * "\\server\share" volume, and the parent and final-element helpers find the same root through
 * windowsRootLength. The resolve functions trim the input and expand "~", then either clean an
 * absolute path or join it to the working folder. The join functions clean their result, while the
 * child-path functions only concatenate.
 */
#include "platform/path_rules.h"

#include <vector>

#include "text/plain_text.h"

namespace havrel::platform {
namespace {

// Cleans the part after a root. rooted: a leading separator was present.
std::string cleanSegments(std::string_view rest, bool rooted, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Using <= also handles the piece after the last separator, so "a/b" gives "a" and "b". A
  // trailing separator yields an empty piece, which is skipped.
  while (start <= rest.size()) {
    size_t end = rest.find(sep, start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view seg = rest.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    // ".." removes the previous real segment. Above a root it is dropped ("/.." gives "/"). In a
    // relative path it is kept, so "a/../.." gives "..".
    if (seg == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(seg);
      continue;
    }
    parts.push_back(seg);
  }
  // A rooted result starts with one separator and stays "/" even with no segments. Only an
  // unrooted empty result becomes ".".
  std::string out = rooted ? std::string(1, sep) : std::string();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    out.append(parts[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

bool isSlash(char c) { return c == '/' || c == '\\'; }

// Only an ASCII letter before the colon names a drive.
bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The tilde forms shared by both rule sets; returns the path to resolve.
std::string expandHome(std::string_view trimmed, std::string_view home,
                       std::string (*join)(std::string_view, std::string_view)) {
  if (trimmed == "~") return std::string(home);
  // "~/x" and "~\x" are expanded under both rule sets. "~user" and other tilde forms are returned
  // unchanged.
  if (trimmed.size() >= 2 && trimmed[0] == '~' && isSlash(trimmed[1])) return join(home, trimmed.substr(2));
  return std::string(trimmed);
}

// Length of the Windows root at the start of path: "C:\" 3, "C:" 2 (relative
// to that drive's folder), "\\server\share\" up to and including the
// separator after the share (all of it when there is none), a lone leading
// separator 1, else 0.
size_t windowsRootLength(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && isDriveLetter(p[0])) return p.size() >= 3 && isSlash(p[2]) ? 3 : 2;
  // A UNC root needs a non-empty server and share. "\\\x" and "\\server\" fall through to a lone
  // leading separator of length 1.
  if (p.size() > 2 && isSlash(p[0]) && isSlash(p[1]) && !isSlash(p[2])) {
    size_t server = p.find_first_of("\\/", 2);
    if (server != std::string_view::npos && server + 1 < p.size() && !isSlash(p[server + 1])) {
      size_t share = p.find_first_of("\\/", server + 1);
      return share == std::string_view::npos ? p.size() : share + 1;
    }
  }
  return !p.empty() && isSlash(p[0]) ? 1 : 0;
}

}  // namespace

std::string cleanPosixPath(std::string_view path) {
  bool rooted = !path.empty() && path[0] == '/';
  return cleanSegments(path, rooted, '/');
}

std::string cleanWindowsPath(std::string_view path) {
  std::string p(path);
  // Forward slashes become backslashes first, so every later search looks for '\\' only.
  for (char& c : p)
    if (c == '/') c = '\\';
  // Volume: "C:" or "\\server\share".
  std::string volume;
  std::string_view rest = p;
  if (p.size() >= 2 && p[1] == ':' && isDriveLetter(p[0])) {
    volume = p.substr(0, 2);
    rest.remove_prefix(2);
  } else if (p.size() > 2 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\') {
    size_t server = p.find('\\', 2);
    if (server != std::string::npos && server + 1 < p.size() && p[server + 1] != '\\') {
      size_t share = p.find('\\', server + 1);
      if (share == std::string::npos) share = p.size();
      volume = p.substr(0, share);
      rest.remove_prefix(share);
      // A bare "\\server\share" is returned as it is, with no separator added.
      if (rest.empty()) return volume;
    }
  }
  bool rooted = !rest.empty() && rest[0] == '\\';
  std::string cleaned = cleanSegments(rest, rooted, '\\');
  // A drive-relative path that cleans to nothing keeps the drive: "C:a\.." gives "C:.".
  if (cleaned == "." && !volume.empty() && volume.size() == 2) return volume + ".";
  // A relative path whose first segment now reads like a drive ("./c:x" ->
  // "c:x") keeps a leading ".\" so that cleaning never changes its meaning.
  if (volume.empty() && cleaned.size() >= 2 && cleaned[1] == ':' && isDriveLetter(cleaned[0])) return ".\\" + cleaned;
  return volume + cleaned;
}

Result<std::string> resolvePosixPath(std::string_view input, std::string_view home, std::string_view workingFolder) {
  std::string_view trimmed = trimSpace(input);
  if (trimmed.empty()) return fail("path is required");
  // With home "/h", "~/x" becomes "/h/x". A relative result is joined to the working folder, and
  // the join cleans it.
  std::string path = expandHome(trimmed, home, posixJoinPath);
  if (!path.empty() && path[0] == '/') return cleanPosixPath(path);
  if (workingFolder.empty()) return fail("getwd: working folder is not known");
  return posixJoinPath(workingFolder, path);
}

Result<std::string> resolveWindowsPath(std::string_view input, std::string_view home, std::string_view workingFolder) {
  std::string_view trimmed = trimSpace(input);
  if (trimmed.empty()) return fail("path is required");
  std::string path = expandHome(trimmed, home, windowsJoinPath);
  // A drive path is uppercased and always rooted at that drive. Separators after the colon
  // collapse, so "c:foo" and "c:\\foo" both give "C:\foo", and "c:" gives "C:\".
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) {
    char drive = path[0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    std::string_view rest = std::string_view(path).substr(2);
    while (!rest.empty() && isSlash(rest.front())) rest.remove_prefix(1);
    std::string root = std::string(1, drive) + ":\\";
    if (rest.empty()) return root;
    return cleanWindowsPath(root + std::string(rest));
  }
  if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1])) return cleanWindowsPath(path);  // UNC
  // "\x" takes the working folder's drive, or "C:" when the working folder starts with no drive.
  if (!path.empty() && isSlash(path[0])) {
    // Rooted without a drive: the working folder's drive.
    std::string drive =
        workingFolder.size() >= 2 && workingFolder[1] == ':' ? std::string(workingFolder.substr(0, 2)) : "C:";
    return cleanWindowsPath(drive + path);
  }
  if (workingFolder.empty()) return fail("getwd: working folder is not known");
  return windowsJoinPath(workingFolder, path);
}

std::string posixJoinPath(std::string_view a, std::string_view b) {
  // An empty first piece returns b cleaned on its own. Two empty pieces return "" rather than ".".
  if (a.empty()) return b.empty() ? std::string() : cleanPosixPath(b);
  std::string joined;
  joined.reserve(a.size() + 1 + b.size());
  joined.append(a).push_back('/');
  joined.append(b);
  return cleanPosixPath(joined);
}

std::string windowsJoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : cleanWindowsPath(b);
  std::string joined;
  joined.reserve(a.size() + 1 + b.size());
  joined.append(a).push_back('\\');
  joined.append(b);
  return cleanWindowsPath(joined);
}

// No cleaning is done: a separator is added only when folder lacks a trailing one, so "/" and "a"
// give "/a".
std::string posixChildPath(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string windowsChildPath(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (out.empty() || !isSlash(out.back())) out.push_back('\\');
  out.append(name);
  return out;
}

// The text before the last '/'. "a" gives ".", "/a" gives "/". Input is expected to be clean,
// since "a/" gives "a".
std::string posixParentFolder(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string windowsParentFolder(std::string_view path) {
  // The root is kept whole and trailing separators are ignored: "C:\a\b" has root 3 and rest
  // "a\b", giving "C:\a". "C:\a" has no separator in its rest, so it gives "C:\".
  const size_t root = windowsRootLength(path);
  std::string_view rest = path.substr(root);
  while (!rest.empty() && isSlash(rest.back())) rest.remove_suffix(1);
  size_t sep = rest.find_last_of("\\/");
  if (sep == std::string_view::npos) return root ? std::string(path.substr(0, root)) : std::string(".");
  while (sep > 0 && isSlash(rest[sep - 1])) --sep;
  return std::string(path.substr(0, root + sep));
}

std::string_view posixFinalElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view windowsFinalElement(std::string_view path) {
  const size_t root = windowsRootLength(path);
  std::string_view rest = path.substr(root);
  while (!rest.empty() && isSlash(rest.back())) rest.remove_suffix(1);
  // A path that is only a root returns that root, e.g. "C:\" or "\\srv\share\".
  if (rest.empty()) return path.substr(0, root);
  size_t sep = rest.find_last_of("\\/");
  return sep == std::string_view::npos ? rest : rest.substr(sep + 1);
}

}  // namespace havrel::platform
