#include "platform/xdotool_keys.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>

namespace havrel::platform {
namespace {

// Named keys of the notation and their X key names.
const std::map<std::string, std::string, std::less<>>& namedKeys() {
  static const std::map<std::string, std::string, std::less<>> keys = [] {
    std::map<std::string, std::string, std::less<>> m = {
        {"BACKSPACE", "BackSpace"}, {"BS", "BackSpace"},    {"BKSP", "BackSpace"},   {"BREAK", "Break"},
        {"CAPSLOCK", "Caps_Lock"},  {"DELETE", "Delete"},   {"DEL", "Delete"},       {"DOWN", "Down"},
        {"END", "End"},             {"ENTER", "Return"},    {"ESC", "Escape"},       {"HELP", "Help"},
        {"HOME", "Home"},           {"INSERT", "Insert"},   {"INS", "Insert"},       {"LEFT", "Left"},
        {"NUMLOCK", "Num_Lock"},    {"PGDN", "Next"},       {"PGUP", "Prior"},       {"PRTSC", "Print"},
        {"RIGHT", "Right"},         {"SCROLLLOCK", "Scroll_Lock"}, {"TAB", "Tab"},   {"UP", "Up"},
        {"ADD", "KP_Add"},          {"SUBTRACT", "KP_Subtract"}, {"MULTIPLY", "KP_Multiply"},
        {"DIVIDE", "KP_Divide"},
    };
    for (int i = 1; i <= 24; ++i) m["F" + std::to_string(i)] = "F" + std::to_string(i);
    return m;
  }();
  return keys;
}

// The X key name of one character, for use with modifiers.
std::string keyNameOf(std::string_view ch) {
  static const std::map<char, const char*> punctuation = {
      {' ', "space"},       {'!', "exclam"},      {'"', "quotedbl"},     {'#', "numbersign"}, {'$', "dollar"},
      {'%', "percent"},     {'&', "ampersand"},   {'\'', "apostrophe"},  {'(', "parenleft"},  {')', "parenright"},
      {'*', "asterisk"},    {'+', "plus"},        {',', "comma"},        {'-', "minus"},      {'.', "period"},
      {'/', "slash"},       {':', "colon"},       {';', "semicolon"},    {'<', "less"},       {'=', "equal"},
      {'>', "greater"},     {'?', "question"},    {'@', "at"},           {'[', "bracketleft"},
      {'\\', "backslash"},  {']', "bracketright"}, {'^', "asciicircum"}, {'_', "underscore"}, {'`', "grave"},
      {'{', "braceleft"},   {'|', "bar"},         {'}', "braceright"},   {'~', "asciitilde"}, {'\t', "Tab"},
  };
  if (ch.size() == 1) {
    if (auto it = punctuation.find(ch[0]); it != punctuation.end()) return it->second;
    return std::string(ch);
  }
  // Any other character by its code point (UTF-8 decoded).
  unsigned cp = 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(ch[i]); };
  if (ch.size() == 2) cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (ch.size() == 3) cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  if (ch.size() == 4) cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  char name[16];
  std::snprintf(name, sizeof name, "U%04X", cp);
  return name;
}

// Length of the UTF-8 sequence starting with this byte (1 for stray bytes).
size_t charLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Repeat counts beyond this are refused rather than building a huge command.
constexpr int kMaxRepeat = 10000;

class Translator {
 public:
  explicit Translator(std::string_view keys) : keys_(keys) {}

  Result<std::vector<std::vector<std::string>>> run() {
    if (auto s = sequence(false); !s) return std::unexpected(s.error());
    flushText();
    return std::move(steps_);
  }

 private:
  // One key press with the modifiers held; text without modifiers is typed.
  void press(const std::string& key, const std::string& modifiers) {
    flushText();
    if (steps_.empty() || steps_.back()[1] != "key") steps_.push_back({"xdotool", "key", "--"});
    steps_.back().push_back(modifiers + key);
  }
  void typeText(std::string_view text) { pendingText_ += text; }
  void flushText() {
    if (pendingText_.empty()) return;
    steps_.push_back({"xdotool", "type", "--", pendingText_});
    pendingText_.clear();
  }

  // A character, literal or as a key with modifiers.
  void character(std::string_view ch, const std::string& modifiers) {
    if (ch == "\n" || ch == "\r") return press("Return", modifiers);
    if (modifiers.empty() && ch != "\t") return typeText(ch);
    press(keyNameOf(ch), modifiers);
  }

  Status braced(const std::string& modifiers) {
    // "{}}" and "{{}" are the literal braces; otherwise up to the next "}".
    size_t start = pos_ + 1;
    size_t close = keys_.find('}', start + 1);
    if (start >= keys_.size() || close == std::string_view::npos) return fail("keys: unclosed {");
    std::string_view inside = keys_.substr(start, close - start);
    pos_ = close + 1;
    int count = 1;
    if (size_t blank = inside.rfind(' '); blank != std::string_view::npos && blank > 0) {
      std::string_view number = inside.substr(blank + 1);
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), count);
      if (ec != std::errc() || end != number.data() + number.size() || count < 0)
        return fail("keys: bad repeat count in {" + std::string(inside) + "}");
      if (count > kMaxRepeat) return fail("keys: repeat count over " + std::to_string(kMaxRepeat));
      inside = inside.substr(0, blank);
    }
    std::string name(inside);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto& named = namedKeys();
    if (auto it = named.find(name); it != named.end()) {
      for (int i = 0; i < count; ++i) press(it->second, modifiers);
      return {};
    }
    if (!inside.empty() && charLength(static_cast<unsigned char>(inside[0])) == inside.size()) {
      for (int i = 0; i < count; ++i) character(inside, modifiers);
      return {};
    }
    return fail("keys: unknown key {" + std::string(inside) + "}");
  }

  // Keys up to the end, or up to ")" when inside a group.
  Status sequence(bool inGroup, const std::string& groupModifiers = "") {
    std::string modifiers;
    while (pos_ < keys_.size()) {
      char c = keys_[pos_];
      if (c == '+' || c == '^' || c == '%') {
        modifiers += c == '+' ? "shift+" : c == '^' ? "ctrl+" : "alt+";
        ++pos_;
        continue;
      }
      std::string held = groupModifiers + modifiers;
      if (c == '(') {
        ++pos_;
        if (auto s = sequence(true, held); !s) return s;
      } else if (c == ')') {
        if (!inGroup) return fail("keys: ) without (");
        if (!modifiers.empty()) return fail("keys: modifier without a key");
        ++pos_;
        return {};
      } else if (c == '{') {
        if (auto s = braced(held); !s) return s;
      } else if (c == '~') {
        ++pos_;
        press("Return", held);
      } else if (c == '\r' && pos_ + 1 < keys_.size() && keys_[pos_ + 1] == '\n') {
        pos_ += 2;
        press("Return", held);
      } else {
        size_t n = std::min(charLength(static_cast<unsigned char>(c)), keys_.size() - pos_);
        character(keys_.substr(pos_, n), held);
        pos_ += n;
      }
      modifiers.clear();
    }
    if (inGroup) return fail("keys: ( without )");
    if (!modifiers.empty()) return fail("keys: modifier without a key");
    return {};
  }

  std::string_view keys_;
  size_t pos_ = 0;
  std::string pendingText_;
  std::vector<std::vector<std::string>> steps_;
};

}  // namespace

Result<std::vector<std::vector<std::string>>> xdotoolKeySteps(std::string_view keys) { return Translator(keys).run(); }

}  // namespace havrel::platform
