/*
 * Reads a Node package manifest under a size cap, parses it with Boost.JSON and copies the string
 * members of its scripts object into a map sorted by name. findScriptsMember chooses which
 * top-level member counts as the scripts object. readPackageScripts reports every failure as an
 * empty map, not as an error.
 */
#include "project/package_scripts.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "platform/file_reading.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

// Document order matters when "scripts" is spelt only in other letter cases,
// so the manifest is read with Boost.JSON's own value, which keeps it.
const boost::json::value* findScriptsMember(const boost::json::object& top) {
  // An exact match wins at once, wherever it sits in the file.
  if (const auto* exact = top.if_contains("scripts")) return exact;
  const boost::json::value* found = nullptr;
  for (const auto& member : top) {
    std::string_view key(member.key().data(), member.key().size());
    // Each case-insensitive match overwrites the one before, so the last one wins; e.g. "Scripts"
    // followed by "SCRIPTS" picks "SCRIPTS".
    if (asciiLower(key) == "scripts") found = &member.value();
  }
  return found;
}

}  // namespace

std::map<std::string, std::string> readPackageScripts(const std::string& path) {
  std::string text;
  // A failed read, or text longer than the cap, gives the empty map.
  if (!platform::readFilePrefix(path, kMaxPackageManifestBytes, text) || text.size() > kMaxPackageManifestBytes) {
    return {};
  }

  boost::json::parse_options options;
  options.max_depth = 512;
  // Accepting invalid UTF-8 keeps a stray byte in an unrelated string from emptying the whole
  // result.
  options.allow_invalid_utf8 = true;
  boost::json::error_code ec;
  boost::json::value doc = boost::json::parse(text, ec, {}, options);
  if (ec || !doc.is_object()) return {};

  const boost::json::value* scripts = findScriptsMember(doc.get_object());
  if (scripts == nullptr || scripts->is_null() || !scripts->is_object()) return {};
  std::map<std::string, std::string> out;
  for (const auto& member : scripts->get_object()) {
    // One non-string value empties the whole result, not only its own entry.
    if (!member.value().is_string()) return {};
    const auto& value = member.value().get_string();
    // The map orders scripts by name, so their order in the file is not kept.
    out.insert_or_assign(std::string(member.key()), std::string(value.data(), value.size()));
  }
  return out;
}

}  // namespace havrel
