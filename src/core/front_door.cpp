#include "core/front_door.h"

#include "core/pairing.h"
#include "core/tokens.h"
#include "platform/net.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

bool isSchemeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

struct Origin {
  std::string scheme;    // lower case
  std::string host;      // host with port, as sent
  std::string hostname;  // without port and brackets
};

// A small origin parser: scheme "://" [userinfo "@"] host [":" port]. Kept by
// hand so that a host such as "127.0.0.1.example" is never read as loopback.
bool parseOrigin(std::string_view text, Origin& out) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  for (size_t i = 0; i < sep; ++i)
    if (!isSchemeChar(text[i], i == 0)) return false;
  out.scheme = asciiLower(text.substr(0, sep));
  std::string_view rest = text.substr(sep + 3);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  for (char c : authority)
    if (static_cast<unsigned char>(c) < 0x21) return false;
  out.host = std::string(authority);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':') return false;
    out.hostname = std::string(authority.substr(1, close - 1));
  } else {
    size_t colon = authority.rfind(':');
    out.hostname = std::string(authority.substr(0, colon));
  }
  // A port, when present, is digits only.
  if (authority.empty()) return true;
  size_t portStart = authority[0] == '[' ? authority.find("]:") : authority.rfind(':');
  if (portStart != std::string_view::npos) {
    std::string_view port = authority.substr(portStart + (authority[0] == '[' ? 2 : 1));
    for (char c : port)
      if (c < '0' || c > '9') return false;
  }
  return true;
}

bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The same port number, so that "043117" and "43117" agree.
bool samePort(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
  while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
  return a == b;
}

// Compares every byte whatever the first difference, so the time taken
// tells a guesser nothing about the key.
bool sameKey(std::string_view sent, std::string_view key) {
  if (key.empty() || sent.size() != key.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(sent[i] ^ key[i]);
  return diff == 0;
}

}  // namespace

bool isOwnPageOrigin(const Settings& settings, const std::string& origin) {
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"})
    if (origin == "http://" + std::string(host) + ":" + settings.port) return true;
  return origin == "http://" + listenAddress(settings.host, settings.port);
}

bool hostAllowed(const Settings& settings, std::string_view host) {
  std::string_view name = host;
  std::string_view port = "80";  // a browser leaves out the scheme's default port
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port = after.substr(1);
    }
  } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
  }
  if (!isDigits(port) || !samePort(port, settings.port)) return false;
  std::string lowered = asciiLower(name);
  if (lowered == "127.0.0.1" || lowered == "localhost" || lowered == "[::1]") return true;
  std::string own = asciiLower(urlHost(settings.host));
  return !own.empty() && lowered == own;
}

void securityHeaders(const Settings& settings, HttpResponse& res, const std::string& origin) {
  res.setHeader("Access-Control-Allow-Origin", origin.empty() ? "http://127.0.0.1:" + settings.port : origin);
  res.setHeader("Vary", "Origin, Access-Control-Request-Private-Network");
  res.setHeader("Access-Control-Allow-Headers",
                "Authorization, Content-Type, Private-Network-Access-Name, Private-Network-Access-ID");
  res.setHeader("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  res.setHeader("Access-Control-Allow-Private-Network", "true");
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Cache-Control", "no-store");
}

bool originAllowed(const Settings& settings, const std::string& origin) {
  if (origin.empty()) return true;
  Origin parsed;
  if (!parseOrigin(origin, parsed)) return false;
  if (parsed.hostname == "127.0.0.1" || parsed.hostname == "localhost" || parsed.hostname == "::1") return true;
  return settings.trustedOrigins.contains(parsed.scheme + "://" + parsed.host);
}

bool isLocal(const HttpRequest& req) {
  std::string_view addr = req.remoteAddress;
  std::string_view host = addr;
  if (!addr.empty() && addr[0] == '[') {
    size_t close = addr.find("]:");
    if (close != std::string_view::npos) host = addr.substr(1, close - 1);
  } else {
    size_t colon = addr.rfind(':');
    if (colon != std::string_view::npos && addr.find(':') == colon) host = addr.substr(0, colon);
  }
  return platform::classifyAddress(host) == platform::AddressKind::Loopback;
}

std::optional<std::string> requestAgent(const ConfigStore& config, const HttpRequest& req) {
  std::string authorization = req.header("Authorization");
  if (!authorization.starts_with("Bearer ") || authorization.size() == 7) return std::nullopt;
  return config.agentWithDigest(hashToken(config.secret(), std::string_view(authorization).substr(7)));
}

Status readJSON(const HttpRequest& req, JsonMap& target) {
  if (req.bodyTooLarge || req.body.size() > kMaxBodyBytes) return fail("Request too large");
  if (trimSpace(req.body).empty()) return {};
  auto parsed = parseJson(req.body);
  if (!parsed) return fail("Invalid JSON");
  if (parsed->isNull()) return {};
  if (!parsed->isMap()) return fail("Invalid JSON");
  target = std::move(parsed->asMap());
  return {};
}

void writeJSON(HttpResponse& res, int status, const Json& payload) {
  res.setHeader("Content-Type", "application/json; charset=utf-8");
  res.status = status;
  res.body = encodeJsonIndented(payload);
}

void writeError(HttpResponse& res, int status, const std::string& message) {
  writeJSON(res, status, JsonMap{{"error", message}});
}

void route(const FrontDoor& door, const HttpRequest& req, HttpResponse& res) {
  const Settings& settings = door.settings;
  std::string origin = req.header("Origin");
  securityHeaders(settings, res, origin);
  // A page that points its own DNS name at this machine reaches the port
  // with its name in Host: only the bridge's own names are answered. An
  // HTTP/1.0 request may leave Host out (the HTTP layer refuses that for 1.1).
  int hostFields = 0;
  for (const auto& [name, value] : req.headers) {
    if (asciiLower(name) != "host") continue;
    if (++hostFields > 1 || !hostAllowed(settings, value)) return writeError(res, 403, "Host is not allowed.");
  }
  if (req.method == "OPTIONS") {
    if (originAllowed(settings, origin)) {
      res.status = 204;
      res.body.clear();
    } else {
      writeError(res, 403, "Origin is not trusted.");
    }
    return;
  }
  if (!isLocal(req)) return writeError(res, 403, "Runner only accepts localhost requests.");
  RouteMatch match = door.routes.find(req.method, req.path);
  // Repair and quit take no token: their callers are the status page (its
  // own origin) and the control window (no Origin). No other page, trusted
  // or not, may stop the user's bridges or lift the emergency stop.
  if (match.route && match.route->access == RouteAccess::OwnPage && !origin.empty() &&
      !isOwnPageOrigin(settings, origin))
    return writeError(res, 403, "Control requests come from the status page or the control window only.");
  // The console answers approvals for the person at this machine: only the
  // status page, which alone is given the key, may use it.
  if (match.route && match.route->access == RouteAccess::Console &&
      ((!origin.empty() && !isOwnPageOrigin(settings, origin)) ||
       !sameKey(req.header("X-Havrel-Console"), door.consoleKey)))
    return writeError(res, 403, kConsoleOnlyMessage);
  if (!originAllowed(settings, origin)) return writeError(res, 403, "Origin is not trusted.");
  if (!match.route) return writeError(res, 404, "Not found");
  if (match.route->access == RouteAccess::Paired && !isPairedRequest(door.config, req))
    return writeError(res, 401, "Pair with the local runner first.");
  if (match.route->access == RouteAccess::Agent) {
    if (!requestAgent(door.config, req)) {
      res.setHeader("WWW-Authenticate", "Bearer");
      return writeError(res, 401, kAgentTokenMessage);
    }
    if (req.bodyTooLarge || req.body.size() > kMaxBodyBytes) return writeError(res, 400, "Request too large");
  }
  match.route->handler(req, res, match.part);
}

}  // namespace havrel
