/*
 * Implements the lookups on the request and response records and the path cleaning used to pick
 * redirects; every header name comparison ignores ASCII letter case.
 */
#include "core/http.h"

#include "platform/path_rules.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreCase(k, name)) return v;
  return {};
}

// Walks the raw query pair by pair and returns the first decoded match; pairs containing ';' or
// failing to decode are skipped, and a key without '=' yields empty text.
std::string HttpRequest::queryValue(std::string_view name) const {
  std::string_view q = rawQuery;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    std::string key, value;
    if (!percentDecode(pair.substr(0, eq), true, key)) continue;
    if (eq != std::string_view::npos && !percentDecode(pair.substr(eq + 1), true, value)) continue;
    if (key == name) return value;
  }
  return {};
}

// Overwrites the first matching header in place, keeping its position; otherwise the header is
// appended.
void HttpResponse::setHeader(std::string_view name, std::string value) {
  for (auto& [k, v] : headers) {
    if (equalsIgnoreCase(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreCase(k, name)) return v;
  return {};
}

std::string cleanRequestPath(std::string_view path) {
  if (path.empty()) return "/";
  std::string p = path[0] == '/' ? std::string(path) : "/" + std::string(path);
  std::string cleaned = platform::cleanPosixPath(p);
  // Restores a trailing slash the cleaning dropped, except when the result is "/", so "/x/../"
  // stays "/" rather than becoming "//".
  if (p.size() > 1 && p.back() == '/' && cleaned != "/") cleaned.push_back('/');
  return cleaned;
}

}  // namespace havrel
