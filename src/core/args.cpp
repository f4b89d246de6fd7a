#include "core/args.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/system.h"

namespace havrel {

const Json& arg(const JsonMap& args, std::string_view key) {
  static const Json null;
  auto it = args.find(key);
  return it == args.end() ? null : it->second;
}

std::string stringValue(const Json& value) {
  switch (value.kind()) {
    case Json::Kind::String:
      return value.asString();
    case Json::Kind::Bool:
      return value.asBool() ? "true" : "false";
    case Json::Kind::Double: {
      double d = value.asDouble();
      if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf");
      char buf[400];
      auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
      return std::string(buf, res.ptr);
    }
    default:
      return {};
  }
}

std::string defaultString(const Json& value, std::string_view fallback) {
  std::string s = stringValue(value);
  if (trimSpace(s).empty()) return std::string(fallback);
  return s;
}

int64_t intValue(const Json& value, int64_t fallback) {
  switch (value.kind()) {
    case Json::Kind::Int:
      return value.asInt();
    case Json::Kind::Double: {
      double d = value.asDouble();
      // Out-of-range values saturate rather than being undefined.
      if (std::isnan(d)) return 0;
      if (d >= 9223372036854775807.0) return INT64_MAX;
      if (d <= -9223372036854775808.0) return INT64_MIN;
      return static_cast<int64_t>(d);
    }
    case Json::Kind::String: {
      std::string_view s = value.asString();
      if (s.empty()) return fallback;
      bool negative = false;
      if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
      }
      if (s.empty()) return fallback;
      for (char c : s)
        if (c < '0' || c > '9') return fallback;
      // Parse with the sign so INT64_MIN fits.
      std::string text = (negative ? "-" : "") + std::string(s);
      int64_t out = 0;
      auto res = std::from_chars(text.data(), text.data() + text.size(), out);
      if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return fallback;
      return out;
    }
    default:
      return fallback;
  }
}

bool boolValue(const Json& value) { return value.isBool() && value.asBool(); }

bool hasKey(const JsonMap& args, std::string_view key) { return args.find(key) != args.end(); }

int64_t clamp(int64_t value, int64_t low, int64_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

std::string truncate(std::string_view text, size_t maximum) {
  if (text.size() <= maximum) return std::string(text);
  std::string out(text.substr(0, maximum));
  out += "\n...";
  return out;
}

std::string epochMillisecondsText() {
  using namespace std::chrono;
  return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string nowISO() { return localTimeText(static_cast<int64_t>(std::time(nullptr))); }

std::string localTimeText(int64_t secondsSinceEpoch) {
  const platform::LocalTime t = platform::localTime(secondsSinceEpoch);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string out = buf;
  long offset = t.utcOffsetSeconds;
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
  return out + buf;
}

std::vector<std::string> splitDiffLines(std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalized.push_back(text[i]);
  }
  if (!normalized.empty() && normalized.back() == '\n') normalized.pop_back();
  std::vector<std::string> lines;
  if (normalized.empty()) return lines;
  size_t start = 0;
  for (;;) {
    size_t nl = normalized.find('\n', start);
    if (nl == std::string::npos) {
      lines.emplace_back(normalized.substr(start));
      break;
    }
    lines.emplace_back(normalized.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::string_view trimSpace(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> commaSeparated(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = trimSpace(text.substr(start, comma - start));
    if (!piece.empty()) pieces.push_back(piece);
    start = comma + 1;
  }
  return pieces;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace havrel
