/*
 * Turns Json values into JSON text, and also gives object lookup and equality. A Writer walks the
 * value recursively and pushes characters into its sink: a SizeSink that only counts them, or a
 * std::string that holds them. encodeJson runs the counting pass first and then writes into a
 * string reserved to exactly that length. Both passes share writeString, which copies runs of
 * plain bytes and sends every other byte to escaping or UTF-8 checking. A non-finite double is
 * written as null and marks the Writer as failed.
 */
#include "core/json.h"

#include <array>
#include <charconv>
#include <cmath>

namespace havrel {

JsonRecord& JsonRecord::add(std::string key, Json value) {
  fields.emplace_back(std::move(key), std::move(value));
  return *this;
}

// Linear scan that returns the first field with the key; add never checks for duplicates, so a
// record holding a key twice yields the earlier value.
const Json* JsonRecord::find(std::string_view key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return &v;
  return nullptr;
}

const Json* Json::find(std::string_view key) const {
  if (isMap()) {
    // JsonMap uses std::less<>, so the string_view key is looked up without building a
    // std::string.
    auto it = asMap().find(key);
    return it == asMap().end() ? nullptr : &it->second;
  }
  if (isRecord()) return asRecord().find(key);
  return nullptr;
}

// Field order counts: two records with the same fields added in a different order are unequal.
bool operator==(const JsonRecord& a, const JsonRecord& b) { return a.fields == b.fields; }
// Variant equality compares the alternative first, so Int 1 and Double 1.0 are unequal.
bool operator==(const Json& a, const Json& b) { return a.v_ == b.v_; }

std::string formatJsonNumber(double d) {
  char buf[64];
  double magnitude = std::fabs(d);
  // Zero and magnitudes in [1e-6, 1e21) use fixed notation, so 0.5 gives "0.5" and 1e21 gives
  // "1e+21". Without a precision, to_chars gives the shortest text that reads back as the same
  // double.
  bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto res = std::to_chars(buf, buf + sizeof buf, d,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string out(buf, res.ptr);
  if (exponent) {
    // "1e-07" reads as "1e-7", the shortest form other JSON writers use.
    size_t n = out.size();
    // Only a single leading zero in a two-digit exponent is dropped: "1e-07" becomes "1e-7", while
    // "1e-100" and "1e+21" stay as they are.
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') out.erase(n - 2, 1);
  }
  return out;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t validUtf8Length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t need;
  uint32_t cp;
  // 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form.
  // Continuation bytes 0x80–0xBF and bytes from 0xF5 up are never leads.
  if (c >= 0xC2 && c <= 0xDF) { need = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { need = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { need = 4; cp = c & 0x07; }
  else return 0;
  // A sequence cut off by the end of the text is invalid.
  if (i + need > s.size()) return 0;
  for (size_t k = 1; k < need; ++k) {
    unsigned char cc = byte(i + k);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Rejects overlong three- and four-byte forms and anything above U+10FFFF. For example, F0 8F BF
  // BF decodes to 0xFFFF, which is below 0x10000, so it gives 0.
  if ((need == 3 && cp < 0x800) || (need == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  // Surrogates are invalid UTF-8: ED A0 80 decodes to 0xD800 and gives 0.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return need;
}

// Bytes that stand for themselves inside a JSON text: printable ASCII other
// than the quote, the backslash and the HTML-sensitive < > &.
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  // Control bytes below 0x20 and every byte from 0x80 up stay false, so they take the escape or
  // UTF-8 path. DEL (0x7F) is passed through as is.
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();

// Where the text goes: the text itself, or only its length (SizeSink), so
// that measuring a value and writing it can never disagree.
struct SizeSink {
  size_t size = 0;
  void push_back(char) { ++size; }
  void append(const char*, size_t n) { size += n; }
  void append(size_t n, char) { size += n; }
};

template <class Out>
void put(Out& out, std::string_view text) {
  out.append(text.data(), text.size());
}

template <class Out>
void writeEscapedByte(Out& out, unsigned char c) {
  static const char* hex = "0123456789abcdef";
  switch (c) {
    case '"': put(out, "\\\""); return;
    case '\\': put(out, "\\\\"); return;
    case '\n': put(out, "\\n"); return;
    case '\r': put(out, "\\r"); return;
    case '\t': put(out, "\\t"); return;
    case '\b': put(out, "\\b"); return;
    case '\f': put(out, "\\f"); return;
    default:  // < > & and the other control characters
      put(out, "\\u00");
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
  }
}

template <class Out>
void writeString(Out& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    // Most text needs no escape: copy it a run at a time.
    size_t plainEnd = i;
    while (plainEnd < s.size() && kPlainByte[static_cast<unsigned char>(s[plainEnd])]) ++plainEnd;
    out.append(s.data() + i, plainEnd - i);
    i = plainEnd;
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      writeEscapedByte(out, c);
      ++i;
      continue;
    }
    size_t len = validUtf8Length(s, i);
    if (len == 0) {
      put(out, "\\ufffd");
      ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in JavaScript; escape them.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      put(out, (static_cast<unsigned char>(s[i + 2]) == 0xA8) ? "\\u2028" : "\\u2029");
    } else {
      out.append(s.data() + i, len);
    }
    i += len;
  }
  out.push_back('"');
}

template <class Out>
struct Writer {
  Out out;
  bool indent;
  // Writing goes on after a failure and puts null in place of the number, so the measured length
  // still matches the written text.
  bool failed = false;

  void newline(int depth) {
    // Compact output has no whitespace at all, not even after commas.
    if (!indent) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(depth) * 2, ' ');
  }

  template <class Range, class KeyOf, class ValueOf>
  void writeObject(const Range& range, KeyOf keyOf, ValueOf valueOf, int depth) {
    if (range.empty()) {
      put(out, "{}");
      return;
    }
    out.push_back('{');
    bool first = true;
    for (const auto& item : range) {
      if (!first) out.push_back(',');
      first = false;
      newline(depth + 1);
      writeString(out, keyOf(item));
      put(out, indent ? ": " : ":");
      write(valueOf(item), depth + 1);
    }
    newline(depth);
    out.push_back('}');
  }

  void write(const Json& v, int depth) {
    switch (v.kind()) {
      case Json::Kind::Null: put(out, "null"); break;
      case Json::Kind::Bool: put(out, v.asBool() ? "true" : "false"); break;
      case Json::Kind::Int: {
        char digits[24];
        auto written = std::to_chars(digits, digits + sizeof digits, v.asInt());
        out.append(digits, static_cast<size_t>(written.ptr - digits));
        break;
      }
      case Json::Kind::Double:
        if (!std::isfinite(v.asDouble())) {
          failed = true;
          put(out, "null");
        } else {
          put(out, formatJsonNumber(v.asDouble()));
        }
        break;
      case Json::Kind::String: writeString(out, v.asString()); break;
      case Json::Kind::Array: {
        const auto& a = v.asArray();
        if (a.empty()) {
          put(out, "[]");
          break;
        }
        out.push_back('[');
        for (size_t i = 0; i < a.size(); ++i) {
          if (i) out.push_back(',');
          newline(depth + 1);
          write(a[i], depth + 1);
        }
        newline(depth);
        out.push_back(']');
        break;
      }
      case Json::Kind::Map:
        // std::map iterates its keys in ascending byte order, which gives the sorted key order of
        // written maps.
        writeObject(v.asMap(), [](const auto& p) -> const std::string& { return p.first; },
                    [](const auto& p) -> const Json& { return p.second; }, depth);
        break;
      case Json::Kind::Record:
        writeObject(v.asRecord().fields, [](const auto& p) -> const std::string& { return p.first; },
                    [](const auto& p) -> const Json& { return p.second; }, depth);
        break;
    }
  }
};

}  // namespace

Result<std::string> encodeJson(const Json& value, bool indent) {
  // Measuring first costs less than growing a large text step by step.
  Writer<SizeSink> measure{{}, indent};
  measure.write(value, 0);
  // The failure is seen in the counting pass, so no text is allocated for a value that cannot be
  // encoded.
  if (measure.failed) return fail("json: unsupported value: non-finite number");
  Writer<std::string> w{{}, indent};
  // Reserving the measured length means the second pass never reallocates.
  w.out.reserve(measure.out.size);
  w.write(value, 0);
  if (w.failed) return fail("json: unsupported value: non-finite number");
  return std::move(w.out);
}

std::string encodeJsonIndented(const Json& value) { return encodeJson(value, true).value_or(""); }
std::string encodeJsonCompact(const Json& value) { return encodeJson(value, false).value_or(""); }

std::optional<size_t> compactJsonSize(const Json& value) {
  // Uses the same Writer as the compact encodeJson, so the two can only agree.
  Writer<SizeSink> w{{}, false};
  w.write(value, 0);
  if (w.failed) return std::nullopt;
  return w.out.size;
}

size_t compactJsonSize(std::string_view text) {
  SizeSink size;
  // The count includes the quotes and escapes. For example, a<b counts 1 + 1 + 6 + 1 + 1 = 10.
  writeString(size, text);
  return size.size;
}

}  // namespace havrel
