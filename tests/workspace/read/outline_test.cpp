/*
 * Checks how outlines are built, from single lines to whole folders. outlineLanguage picks a rule
 * set from outlinePatterns by file extension, and outlineLine tries those rules on one line,
 * giving a symbol with kind, name, line and preview, or nothing. fsOutline, called through
 * callTool, walks a file or folder, filters it by extension and ignore list, applies the file,
 * symbol and byte caps, and reports whether work was left. The random test at the end checks that
 * a file's outline matches referenceOutline, which tries each line on its own.
 */
#include "workspace/read/outline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include "support/system_texts.h"
#include "support/temp_folder.h"
#include <random>

#include "core/json.h"
#include "text/lines.h"
#include "text/plain_text.h"
#include "workspace/read/tool_call.h"

namespace havrel {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using testing::callTool;
using testing::errorOf;
using testing::listAt;
using testing::number;
using testing::relativePath;
using testing::TempFolder;
using testing::text;
using testing::texts;

TEST(OutlineLine, RulesPerLanguage) {
  struct {
    std::string file, line, kind, name;  // empty kind: no symbol
  } cases[] = {
      {"a.h", "class Widget : public Base {", "class", "Widget"},
      {"a.cpp", "  public static int count(int a) {", "method", "count"},
      {"a.js", "if (ready) {", "", ""},
      {"a.js", "  while (x) {", "", ""},
      {"a.js", "export default class App extends Base {", "class", "App"},
      {"a.ts", "export interface Props {", "type", "Props"},
      {"a.mjs", "export async function load() {", "function", "load"},
      {"a.jsx", "const onClick = async (e) => {", "function", "onClick"},
      {"a.vue", "  render(h) {", "method", "render"},
      {"a.js", "module.exports = () => app.get('/users/:id', handler)", "route", "/users/:id"},
      {"a.js", "router.post(`/items`, save)", "route", "/items"},
      {"a.js", "// function hidden() {", "", ""},
      {"a.js", " * function inDocComment() {", "", ""},
      {"a.js", "/* function afterOpening() {", "", ""},
      {"a.py", "    # def hidden():", "", ""},
      {"a.py", "    async def run(self):", "function", "run"},
      {"a.PY", "class Model(Base):", "class", "Model"},
      {"a.go", "func (s *Server) Serve(l net.Listener) error {", "function", "Serve"},
      {"a.go", "type Config struct {", "type", "Config"},
      {"a.go", "const Version = 3", "var", "Version"},
      {"a.rs", "pub async fn main() {", "function", "main"},
      {"a.rs", "impl<T: Clone> Stack {", "impl", "Stack"},
      {"a.php", "  public static function make($x) {", "function", "make"},
      {"a.txt", "def helper(x):", "function", "helper"},
      {"a.txt", "struct Point {", "class", "Point"},
      {"noext", "   ", "", ""},
  };
  // at() throws if a file maps to a language missing from the table, so every case here also
  // checks that its language has rules; "noext" and ".txt" both land on "generic".
  for (const auto& c : cases) {
    const auto& rules = outlinePatterns().at(outlineLanguage(c.file));
    // The 7 is an arbitrary line number, passed in only so it can be read back unchanged from the
    // symbol's "line" field.
    auto symbol = outlineLine(c.line, 7, rules);
    if (c.kind.empty()) {
      EXPECT_FALSE(symbol.has_value()) << c.file << ": " << c.line;
      continue;
    }
    ASSERT_TRUE(symbol.has_value()) << c.file << ": " << c.line;
    EXPECT_EQ(text(*symbol, "kind"), c.kind) << c.line;
    EXPECT_EQ(text(*symbol, "name"), c.name) << c.line;
    EXPECT_EQ(number(*symbol, "line"), 7);
    // The preview is the line with its surrounding white space trimmed, so "  render(h) {"
    // previews as "render(h) {".
    EXPECT_EQ(text(*symbol, "preview"), std::string(trimSpace(c.line)));
  }
}

TEST(OutlineLine, EveryRuleCompiledWithItsGroup) {
  for (const auto& [language, rules] : outlinePatterns()) {
    EXPECT_FALSE(rules.empty()) << language;
    for (const auto& rule : rules) {
      // A rule whose pattern fails to compile would quietly match nothing, so the compile error is
      // printed beside the language and kind.
      EXPECT_TRUE(rule.re->ok()) << language << " " << rule.kind << ": " << rule.re->error();
      // group selects which capture becomes the name, so it may not exceed the number of capturing
      // groups the pattern has.
      EXPECT_LE(rule.group, rule.re->NumberOfCapturingGroups()) << language << " " << rule.kind;
    }
  }
}

TEST(OutlineLine, LongPreviewIsCut) {
  // Six characters of "def f(" plus 300 x's make 306, well past the preview limit.
  std::string line = "def f(" + std::string(300, 'x');
  auto symbol = outlineLine(line, 1, outlinePatterns().at("python"));
  ASSERT_TRUE(symbol.has_value());
  // The preview keeps the first 180 characters and adds a line end and "..." to mark the cut.
  EXPECT_EQ(text(*symbol, "preview"), line.substr(0, 180) + "\n...");
}

TEST(OutlineHelpers, LanguagesAndExtensionFilters) {
  struct {
    std::string path, language;
  } languages[] = {{"/a/x.TSX", "javascript"}, {"x.svelte", "javascript"}, {"x.pyw", "python"}, {"x.kts", "java"},
                   {"x.cs", "java"},           {"x.hpp", "java"},          {"x.rs", "rust"},    {"x.php", "php"},
                   {"x.go", "go"},             {"x.txt", "generic"},       {"Makefile", "generic"},
                   {"dir.go/file", "generic"}};
  // Matching ignores case, and only the last path component counts: "dir.go/file" has no extension
  // and falls back to "generic".
  for (const auto& c : languages) EXPECT_EQ(outlineLanguage(c.path), c.language) << c.path;

  // Entries are trimmed and lower-cased and get a leading dot, so "go, PY" yields .go and .py.
  EXPECT_EQ(outlineExtensions("go, PY"), (ExtensionSet{".go", ".py"}));
  // Empty pieces are dropped and ".TS" and "ts" collapse into the single entry .ts.
  EXPECT_EQ(outlineExtensions(" .TS ,,ts,"), (ExtensionSet{".ts"}));
  // A blank list gives the default set, which holds source extensions such as .pyw and .kts but
  // not .txt.
  ExtensionSet defaults = outlineExtensions("  ");
  for (auto ext : {".js", ".svelte", ".pyw", ".kts", ".cxx", ".hpp", ".rs", ".php"}) EXPECT_TRUE(defaults.contains(ext));
  EXPECT_FALSE(defaults.contains(".txt"));
}

TEST(FsOutline, FolderWalkFiltersAndPaths) {
  TempFolder dir;
  dir.write("b/main.go", "package main\n\nfunc main() {\n}\n");
  dir.write("a/tool.py", "class Tool:\n    def run(self):\n        pass\n");
  dir.write("a/gui.pyw", "def show():\n");
  dir.write("notes.txt", "def hidden():\n");
  dir.write("vendor/lib.go", "func Lib() {}\n");
  dir.write("empty.js", "");
  dir.write("with-zero-byte.js", std::string("function f() {}\n\0", 17));
  dir.write("plain.c", "int x;\n");

  // With default settings, notes.txt is left out by extension, vendor/lib.go by the ignore list,
  // and empty.js, plain.c and with-zero-byte.js are absent too; the remaining symbols are show,
  // Tool, run and main, so the total is 4.
  JsonMap all = callTool(fsOutline, {{"path", dir.path()}});
  EXPECT_THAT(texts(listAt(all, "files"), "relativePath"),
              ElementsAre(relativePath("a/gui.pyw"), relativePath("a/tool.py"), relativePath("b/main.go")));
  const Json& tool = listAt(all, "files")[1];
  EXPECT_EQ(text(tool, "path"), dir.file("a/tool.py"));
  EXPECT_EQ(text(tool, "language"), "python");
  EXPECT_EQ(number(tool, "total"), 2);
  EXPECT_THAT(texts(tool.find("symbols")->asArray(), "name"), ElementsAre("Tool", "run"));
  EXPECT_EQ(number(all, "totalFiles"), 3);
  EXPECT_EQ(number(all, "totalSymbols"), 4);
  EXPECT_FALSE(all.at("truncated").asBool());
  EXPECT_EQ(number(all, "maxFiles"), 40);
  EXPECT_EQ(number(all, "maxSymbols"), 300);
  EXPECT_EQ(number(all, "maxFileBytes"), 524288);

  // An ignore value of "," clears the ignore list, bringing back vendor/lib.go, while the
  // extension filter drops gui.pyw because .pyw is not in it.
  JsonMap filtered = callTool(fsOutline, {{"path", dir.path()}, {"extensions", "go, PY"}, {"ignore", ","}});
  EXPECT_THAT(texts(listAt(filtered, "files"), "relativePath"),
              ElementsAre(relativePath("a/tool.py"), relativePath("b/main.go"), relativePath("vendor/lib.go")));
  std::vector<std::string> extensions;
  for (const auto& ext : listAt(filtered, "extensions")) extensions.push_back(ext.asString());
  EXPECT_THAT(extensions, UnorderedElementsAre(".go", ".py"));

  // A file given directly is outlined whatever its extension.
  JsonMap single = callTool(fsOutline, {{"path", dir.file("notes.txt")}});
  // A lone file is listed with relativePath "." and outlined with the generic rules, which take
  // "def hidden():" as one symbol.
  ASSERT_EQ(number(single, "totalFiles"), 1);
  EXPECT_EQ(text(listAt(single, "files")[0], "relativePath"), ".");
  EXPECT_EQ(text(listAt(single, "files")[0], "language"), "generic");
  EXPECT_EQ(number(single, "totalSymbols"), 1);

  // With the zero byte present the file yields no entry, even though its first line would match a
  // function rule.
  EXPECT_EQ(number(callTool(fsOutline, {{"path", dir.file("with-zero-byte.js")}}), "totalFiles"), 0);
  EXPECT_THAT(errorOf(fsOutline, {{"path", dir.file("missing")}}),
              ::testing::HasSubstr(testing::notFoundText(dir.file("missing"))));
}

TEST(FsOutline, CapsSetTruncatedOnlyWhenWorkRemains) {
  TempFolder dir;
  std::string last = dir.write("last.py", "x = 1\ndef only():\n");
  std::string more = dir.write("more.py", "x = 1\ndef only():\ny = 2\n");
  struct {
    std::string path;
    int64_t maxSymbols;
    bool truncated;
  } cases[] = {{last, 1, false}, {more, 1, true}, {more, 2, false}};
  for (const auto& c : cases) {
    JsonMap result = callTool(fsOutline, {{"path", c.path}, {"maxSymbols", c.maxSymbols}});
    EXPECT_EQ(number(result, "totalSymbols"), 1) << c.path;
    EXPECT_EQ(result.at("truncated").asBool(), c.truncated) << c.path << " " << c.maxSymbols;
  }

  // The folder walk reaches the cap inside last.py, which sorts first, and more.py is left unread,
  // so the result is one file, one symbol and truncated.
  JsonMap folder = callTool(fsOutline, {{"path", dir.path()}, {"maxSymbols", 1}});
  EXPECT_EQ(number(folder, "totalFiles"), 1);
  EXPECT_EQ(number(folder, "totalSymbols"), 1);
  EXPECT_TRUE(folder.at("truncated").asBool());

  JsonMap oneFile = callTool(fsOutline, {{"path", dir.path()}, {"maxFiles", 1}});
  EXPECT_EQ(number(oneFile, "totalFiles"), 1);
  EXPECT_TRUE(oneFile.at("truncated").asBool());
}

TEST(FsOutline, FileSizeLimit) {
  TempFolder dir;
  // "def big():\n" is 11 bytes, so padding to 600000 puts the file above the default limit of
  // 524288 but under the raised limit of 1000000.
  std::string body = "def big():\n" + std::string(600000 - 11, '#');
  ASSERT_EQ(body.size(), 600000u);
  dir.write("big.py", body);
  EXPECT_EQ(number(callTool(fsOutline, {{"path", dir.path()}}), "totalFiles"), 0);
  EXPECT_EQ(number(callTool(fsOutline, {{"path", dir.path()}, {"maxFileBytes", 1000000}}), "totalFiles"), 1);
}

// The reference outline of one file: every line tried with outlineLine, up
// to maxSymbols symbols; truncated when a line remains after the last one.
JsonMap referenceOutline(const std::string& path, const std::string& content, int64_t maxSymbols) {
  std::string language = outlineLanguage(path);
  const auto& table = outlinePatterns();
  // Languages without their own entry fall back to the "generic" rules, matching how a single file
  // of any extension is outlined.
  const OutlineRules& rules = table.at(table.contains(language) ? language : "generic");
  JsonArray symbols;
  bool truncated = false;
  // Content that hasNoLines reports as empty gives no lines at all, instead of whatever splitLines
  // would return for it.
  std::vector<std::string> lines = hasNoLines(content) ? std::vector<std::string>{} : splitLines(content);
  for (size_t i = 0; i < lines.size(); ++i) {
    // The cap is checked before a line is tried, so truncated is set only when a line remains
    // after the cap is reached.
    if (static_cast<int64_t>(symbols.size()) >= maxSymbols) {
      truncated = true;
      break;
    }
    // Symbol line numbers start at 1.
    if (auto symbol = outlineLine(lines[i], static_cast<int64_t>(i) + 1, rules)) symbols.emplace_back(*symbol);
  }
  return JsonMap{{"symbols", symbols}, {"truncated", truncated}};
}

TEST(FsOutline, FileOutlineEqualsEveryLineTriedOnItsOwn) {
  // Random files built from pieces of the rules: keywords, names, brackets,
  // quotes, comment starts, blank lines and runs of white space that let a
  // match reach across line ends, CR LF and lone CR.
  const std::vector<std::string> pieces = {
      "class ", "def ", "func ", "fn ", "impl", "<T> ", "type ", "struct ", "interface ", "enum ", "record ",
      "export ", "default ", "async ", "function ", "const ", "let ", "var ", "public ", "static ", "private ",
      "abstract ", "final ", "pub ", "trait ", "app.", "router.", "get", "post", "use", "(", ")", " {", "}",
      " => ", "= ", "'", "\"", "`", "/x", "Name", "run", "if", "while", "_a1", "$b", "//", "#", "*", "/*",
      " ", "  ", "\t", "\n", "\n", "\n", "\n\n", "\r\n", "\r", ", ", "[]", "?", "\xC3\xA9", "\xFF",
      // Whole declarations, so that symbols are common.
      "\nclass Name {", "\n  def run(self):", "\nfunc (s *T) Run(x int) {", "\n  public static int f(int a) {",
      "\nexport default class App", "\nconst go = async (e) => {", "\napp.get('/path', h)", "\npub fn main() {",
      "\n    async def fetch(", "\ntype T struct {", "\n  render(h) {", "\n  if (x) {"};
  const std::vector<std::string> files = {"a.js", "a.go", "a.py", "a.h", "a.rs", "a.php", "a.txt", "Makefile"};
  // A fixed seed keeps each run's contents the same, so a failing round can be reproduced from its
  // number.
  std::mt19937 random(23);
  TempFolder dir;
  int withSymbols = 0;
  for (int round = 0; round < 120; ++round) {
    std::string content;
    // Every tenth round builds a 20000-byte file, large enough to span many lines; the others
    // build 40 to 439 bytes, and the last piece may overshoot the target.
    size_t target = round % 10 == 0 ? 20000 : 40 + random() % 400;
    while (content.size() < target) content += pieces[random() % pieces.size()];
    // The file names repeat every eight rounds, so later rounds overwrite earlier files of the
    // same name.
    std::string path = dir.write(files[round % files.size()], content);
    for (int64_t maxSymbols : {int64_t{1}, int64_t{3}, int64_t{1000}}) {
      JsonMap expected = referenceOutline(path, content, maxSymbols);
      JsonMap found = callTool(fsOutline, {{"path", path}, {"maxSymbols", maxSymbols}});
      const JsonArray& files = listAt(found, "files");
      // A file that gives no symbol may be missing from "files", which counts as an empty symbol
      // list.
      JsonArray symbols = files.empty() ? JsonArray{} : files[0].find("symbols")->asArray();
      // Comparing compact JSON encodings checks kinds, names, line numbers and previews together,
      // and prints the exact content when they differ.
      ASSERT_EQ(encodeJsonCompact(Json(symbols)), encodeJsonCompact(expected.at("symbols")))
          << "round " << round << ", " << path << ", maxSymbols " << maxSymbols << ", content:\n"
          << encodeJsonCompact(Json(content));
      EXPECT_EQ(found.at("truncated").asBool(), expected.at("truncated").asBool()) << "round " << round;
      if (maxSymbols == 1000 && !symbols.empty()) ++withSymbols;
    }
  }
  // Over half of the 120 rounds must find symbols, so that the equality above is not shown only on
  // empty outlines.
  EXPECT_GT(withSymbols, 60);
}

}  // namespace
}  // namespace havrel
