#pragma once
// Random folder trees and random calls for comparing the threaded walks of
// fs.search and fs.outline with the sequential one: nested folders whose
// names include the default ignore names and differ only in letter case,
// files with and without the words searched for, source files with outline
// symbols (a few with hundreds, so caps fall inside a file), files just over
// the smallest size limit, empty files and files of one line end.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/temp_folder.h"

namespace havrel::testing {

// Extra entries a platform can make in a folder of the tree (a link, a pipe).
using OddEntryMaker = std::function<void(const std::string& folder, std::mt19937& random)>;

struct RandomTreeShape {
  int depth = 4;
  int maxEntries = 12;  // per folder
  OddEntryMaker odd;   // called for some folders when set
};

inline std::string pick(std::mt19937& random, const std::vector<std::string>& from) {
  return from[random() % from.size()];
}

inline std::string randomContent(std::mt19937& random) {
  static const std::vector<std::string> lines = {
      "nothing to see",
      "a needle here",
      "NEEDLE in upper case",
      "ne\xC3\xA9" "dle with an accent",
      "class Finder {",
      "export default class Widget extends Base {",
      "def search(items):",
      "    async def fetch(self):",
      "func Walk(root string) error {",
      "type Node struct {",
      "  public static int count(List<String> names) {",
      "fn main() {",
      "impl<T> Walker for T {",
      "// class Hidden",
      "# def hidden():",
      "app.get('/needle', handler)",
      "if (x) {",
      "",
      "\t  ",
      "WAR\xE2\x84\xAA needle",
      "bad \xFF byte needle",
  };
  static const std::vector<std::string> ends = {"\n", "\n", "\n", "\r\n"};
  std::string content;
  switch (random() % 10) {
    case 0: return "";
    case 1: return pick(random, {"\n", "\r\n", "needle"});
    case 2: {
      // Many symbols and matches: caps fall inside this file.
      int count = 150 + static_cast<int>(random() % 300);
      for (int i = 0; i < count; ++i) content += pick(random, lines) + pick(random, ends);
      return content;
    }
    case 3:
      // Just over 1,024 bytes, the smallest maxFileBytes.
      content = std::string(1030, 'x') + "\nneedle\nclass Big {\n";
      return content;
    default: {
      int count = static_cast<int>(random() % 12);
      for (int i = 0; i < count; ++i) content += pick(random, lines) + pick(random, ends);
      if (random() % 4 == 0 && !content.empty()) content.pop_back();  // no final line end
      return content;
    }
  }
}

inline void fillRandomFolder(const TempFolder& tree, const std::string& relative, int depth,
                             const RandomTreeShape& shape, std::mt19937& random) {
  static const std::vector<std::string> stems = {
      "a", "B", "b", "needle", "Needle", "src", "lib", "zeta", "_x", "mid", "e",
      ".git", "node_modules", "dist", "build", ".next", ".cache", "coverage", "vendor", "Build", "vendored"};
  static const std::vector<std::string> extensions = {"", ".txt", ".go", ".py", ".js", ".h", ".rs",
                                                      ".php", ".java", ".md", ".TXT", ".Go"};
  int count = static_cast<int>(random() % static_cast<unsigned>(shape.maxEntries + 1));
  for (int i = 0; i < count; ++i) {
    std::string name = pick(random, stems);
    // Folders under the plain ignore names are common, so the ignore set is
    // exercised; other names get a suffix so names rarely repeat.
    bool folder = depth < shape.depth && random() % 3 == 0;
    if (!folder || random() % 2 == 0) name += std::to_string(random() % 50);
    if (!folder) name += pick(random, extensions);
    std::string path = relative.empty() ? name : relative + "/" + name;
    if (std::filesystem::exists(nativePath(tree.file(path)))) continue;
    if (folder) {
      std::filesystem::create_directories(nativePath(tree.file(path)));
      fillRandomFolder(tree, path, depth + 1, shape, random);
    } else {
      tree.write(path, randomContent(random));
    }
  }
  if (shape.odd && random() % 3 == 0) shape.odd(relative.empty() ? tree.path() : tree.file(relative), random);
}

inline void makeRandomTree(const TempFolder& tree, const RandomTreeShape& shape, std::mt19937& random) {
  fillRandomFolder(tree, "", 0, shape, random);
}

// Random arguments of fs.search over root: both modes, plain and regex,
// case-sensitive or not, globs, ignore lists, context and small and large caps.
inline JsonMap randomSearchArgs(const std::string& root, std::mt19937& random) {
  static const std::vector<std::string> nameQueries = {"a", "e", "needle", "NEEDLE", "src", "0", "nomatch-zq"};
  static const std::vector<std::string> plainQueries = {"needle", "NEEDLE", "e", "class", "k", "nomatch-zq", "x"};
  static const std::vector<std::string> regexQueries = {"^cl.ss", "needle|def ", "N[a-z]+E", "\\bfn\\b", "(", "^$"};
  static const std::vector<int64_t> caps = {1, 2, 3, 7, 17, 80, 200};
  JsonMap args{{"path", root}};
  bool content = random() % 3 != 0;
  bool regex = content && random() % 3 == 0;
  if (content) args["mode"] = "content";
  args["query"] = regex ? pick(random, regexQueries) : pick(random, content ? plainQueries : nameQueries);
  if (regex) args["regex"] = true;
  if (random() % 3 == 0) args["caseSensitive"] = true;
  args["maxResults"] = caps[random() % caps.size()];
  if (random() % 3 == 0) args["contextLines"] = static_cast<int64_t>(random() % 3);
  switch (random() % 5) {
    case 0: args["glob"] = "*.txt"; break;
    case 1: args["glob"] = ".go"; break;
    case 2: args["glob"] = "a"; break;
    default: break;
  }
  switch (random() % 4) {
    case 0: args["ignore"] = ","; break;
    case 1: args["ignore"] = "src,b,node_modules"; break;
    default: break;
  }
  if (random() % 4 == 0) args["maxFileBytes"] = 1024;
  return args;
}

// Random arguments of fs.outline over root, with caps that stop the walk
// between files, inside a file and before a folder.
inline JsonMap randomOutlineArgs(const std::string& root, std::mt19937& random) {
  static const std::vector<int64_t> fileCaps = {1, 2, 3, 5, 40, 200};
  static const std::vector<int64_t> symbolCaps = {1, 2, 4, 9, 30, 300, 1000};
  JsonMap args{{"path", root}};
  args["maxFiles"] = fileCaps[random() % fileCaps.size()];
  args["maxSymbols"] = symbolCaps[random() % symbolCaps.size()];
  switch (random() % 4) {
    case 0: args["extensions"] = "txt, go,PY"; break;
    case 1: args["ignore"] = ","; break;
    default: break;
  }
  if (random() % 4 == 0) args["maxFileBytes"] = 1024;
  return args;
}

}  // namespace havrel::testing
