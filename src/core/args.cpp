/*
 * Reads loosely typed tool-argument values as text, integers and booleans, and each reader falls
 * back instead of failing on a value of another kind.
 */
#include "core/args.h"

#include <charconv>
#include <cmath>

#include "text/plain_text.h"

namespace havrel {

const Json& arg(const JsonMap& args, std::string_view key) {
  // A function-level static, so the returned reference stays valid after the call and callers can
  // hold it as they would a found value.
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
      // Fixed format with no precision gives the shortest digits that read back to the same
      // double: 0.1 becomes "0.1", and 1e21 becomes a 1 followed by 21 zeros.
      auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
      return std::string(buf, res.ptr);
    }
    default:
      return {};
  }
}

std::string defaultString(const Json& value, std::string_view fallback) {
  std::string s = stringValue(value);
  // Only the check is trimmed: false gives "false" and never the fallback, while "  " gives the
  // fallback.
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
      // A lone sign such as "-" leaves no digits and gives the fallback.
      if (s.empty()) return fallback;
      for (char c : s)
        if (c < '0' || c > '9') return fallback;
      // Parse with the sign so INT64_MIN fits.
      std::string text = (negative ? "-" : "") + std::string(s);
      int64_t out = 0;
      auto res = std::from_chars(text.data(), text.data() + text.size(), out);
      // Digits beyond the 64-bit range, such as twenty nines, make from_chars report an error,
      // which gives the fallback.
      if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return fallback;
      return out;
    }
    default:
      return fallback;
  }
}

// The text "true" and the number 1 both give false.
bool boolValue(const Json& value) { return value.isBool() && value.asBool(); }

bool hasKey(const JsonMap& args, std::string_view key) { return args.find(key) != args.end(); }

int64_t clamp(int64_t value, int64_t low, int64_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace havrel
