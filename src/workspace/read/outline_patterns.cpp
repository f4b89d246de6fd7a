// The outline rule table. Built during static initialisation, before any
// request can arrive; read-only afterwards.
#include <re2/re2.h>

#include "workspace/read/outline.h"

namespace havrel {
namespace {

// One row a rule: the language, the kind of entry, the expression and the
// capture group that holds the name. A language's rules are tried in the
// order listed.
struct RuleText {
  // Key of the table built below. Rows of one language need not sit together, since rules are
  // grouped by this name and kept in the order they appear in kRules.
  const char* language;
  const char* kind;
  // RE2 syntax. It is used alone for one line and also spliced into the language's joined finder,
  // so it must be valid on its own.
  const char* pattern;
  // Most rows use 1. The route row uses 2 because its group 1 captures the HTTP verb (get, post,
  // ...) and group 2 the path text.
  int group;
};

// clang-format off
const RuleText kRules[] = {
    {"javascript", "class", R"re(^\s*(?:export\s+default\s+|export\s+)?class\s+([A-Za-z_$][\w$]*))re", 1},
    {"javascript", "type", R"re(^\s*(?:export\s+)?(?:interface|type|enum)\s+([A-Za-z_$][\w$]*))re", 1},
    {"javascript", "function", R"re(^\s*(?:export\s+)?(?:async\s+)?function\s+([A-Za-z_$][\w$]*))re", 1},
    {"javascript", "function", R"re(^\s*(?:export\s+)?(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*(?:async\s*)?(?:\([^)]*\)|[A-Za-z_$][\w$]*)\s*=>)re", 1},
    {"javascript", "method", R"re(^\s*(?:async\s+)?([A-Za-z_$][\w$]*)\s*\([^)]*\)\s*\{)re", 1},
    {"javascript", "route", R"re(\b(?:app|router|server)\.(get|post|put|patch|delete|use)\s*\(\s*['"`]([^'"`]+))re", 2},
    {"go", "function", R"re(^\s*func\s+(?:\([^)]*\)\s*)?([A-Za-z_]\w*)\s*\()re", 1},
    {"go", "type", R"re(^\s*type\s+([A-Za-z_]\w*)\s+(?:struct|interface|func|\w+))re", 1},
    {"go", "var", R"re(^\s*(?:var|const)\s+([A-Za-z_]\w*)\b)re", 1},
    {"python", "class", R"re(^\s*class\s+([A-Za-z_]\w*))re", 1},
    {"python", "function", R"re(^\s*(?:async\s+)?def\s+([A-Za-z_]\w*)\s*\()re", 1},
    {"java", "class", R"re(^\s*(?:public|private|protected|abstract|final|static|\s)*\s*(?:class|interface|enum|record)\s+([A-Za-z_]\w*))re", 1},
    {"java", "method", R"re(^\s*(?:public|private|protected|static|final|abstract|synchronized|async|\s)+[\w<>\[\], ?]+\s+([A-Za-z_]\w*)\s*\()re", 1},
    {"rust", "function", R"re(^\s*(?:pub\s+)?(?:async\s+)?fn\s+([A-Za-z_]\w*)\s*\()re", 1},
    {"rust", "type", R"re(^\s*(?:pub\s+)?(?:struct|enum|trait)\s+([A-Za-z_]\w*))re", 1},
    {"rust", "impl", R"re(^\s*impl(?:<[^>]+>)?\s+([A-Za-z_]\w*))re", 1},
    {"php", "class", R"re(^\s*(?:abstract\s+|final\s+)?(?:class|interface|trait)\s+([A-Za-z_]\w*))re", 1},
    {"php", "function", R"re(^\s*(?:public|private|protected|static|\s)*function\s+([A-Za-z_]\w*)\s*\()re", 1},
    {"generic", "class", R"re(^\s*(?:class|interface|type|struct|enum)\s+([A-Za-z_]\w*))re", 1},
    {"generic", "function", R"re(^\s*(?:function|fn|def)\s+([A-Za-z_]\w*)\s*\()re", 1},
};
// clang-format on

std::map<std::string, OutlineRules, std::less<>> buildTable() {
  std::map<std::string, OutlineRules, std::less<>> table;
  // table[...] creates an empty rule list the first time a language is met. push_back keeps kRules
  // order, which is the order rules are tried. std::less<> lets callers look up by string_view.
  for (const auto& rule : kRules)
    table[rule.language].push_back(OutlinePattern{rule.kind, std::make_shared<const RE2>(rule.pattern), rule.group});
  return table;
}

// Each language's rules as one alternation in multi-line mode.
std::map<std::string, std::shared_ptr<const RE2>, std::less<>> buildFinders() {
  std::map<std::string, std::string, std::less<>> texts;
  for (const auto& rule : kRules) {
    std::string& text = texts[rule.language];
    // The first rule of a language opens the text with the multi-line flag, and each later one
    // adds "|(?:...)". Python thus becomes "(?m)(?:<class rule>)|(?:<def rule>)". Wrapping each
    // rule keeps its own alternations inside it, but group numbers shift in the joined text, so
    // OutlinePattern::group applies only to the single-rule expressions.
    text += text.empty() ? "(?m)(?:" : "|(?:";
    text += rule.pattern;
    text += ")";
  }
  std::map<std::string, std::shared_ptr<const RE2>, std::less<>> finders;
  for (const auto& [language, text] : texts) finders[language] = std::make_shared<const RE2>(text);
  return finders;
}

// Both tables depend only on kRules, a constant-initialised array of literals, so the order in
// which these two are initialised does not matter.
const std::map<std::string, OutlineRules, std::less<>> kTable = buildTable();
const std::map<std::string, std::shared_ptr<const RE2>, std::less<>> kFinders = buildFinders();

}  // namespace

const std::map<std::string, OutlineRules, std::less<>>& outlinePatterns() { return kTable; }

// The language must be a key of kFinders, meaning one of the names in kRules. There is no
// fallback, and find is dereferenced as is.
const re2::RE2& outlineLineFinder(std::string_view language) { return *kFinders.find(language)->second; }

}  // namespace havrel
