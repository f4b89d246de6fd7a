// The one translation unit that compiles Boost.JSON; its event parser feeds
// our own value so that numbers keep their text until we convert them.
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/json.h"

namespace havrel {
namespace {

constexpr size_t kMaxDepth = 512;

struct Builder {
  constexpr static std::size_t max_object_size = std::size_t(-1);
  constexpr static std::size_t max_array_size = std::size_t(-1);
  constexpr static std::size_t max_key_size = std::size_t(-1);
  constexpr static std::size_t max_string_size = std::size_t(-1);

  std::vector<Json> stack;  // open containers
  std::vector<std::string> keys;  // pending key per open object
  std::string text;  // key, string or number being assembled
  Json root;
  bool haveRoot = false;

  bool put(Json v) {
    if (stack.empty()) {
      root = std::move(v);
      haveRoot = true;
      return true;
    }
    Json& top = stack.back();
    if (top.isMap()) {
      top.asMap().insert_or_assign(std::move(keys.back()), std::move(v));
      keys.back().clear();
    } else {
      top.asArray().push_back(std::move(v));
    }
    return true;
  }

  bool number(boost::json::string_view last, boost::json::error_code& ec) {
    text.append(last.data(), last.size());
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    bool overflow = errno == ERANGE && std::isinf(d);
    text.clear();
    if (overflow) {
      ec = boost::json::error::exponent_overflow;
      return false;
    }
    return put(Json(d));
  }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_object_begin(boost::json::error_code&) {
    stack.emplace_back(JsonMap{});
    keys.emplace_back();
    return true;
  }
  bool on_object_end(std::size_t, boost::json::error_code&) {
    Json v = std::move(stack.back());
    stack.pop_back();
    keys.pop_back();
    return put(std::move(v));
  }
  bool on_array_begin(boost::json::error_code&) {
    stack.emplace_back(JsonArray{});
    keys.emplace_back();
    return true;
  }
  bool on_array_end(std::size_t, boost::json::error_code&) {
    Json v = std::move(stack.back());
    stack.pop_back();
    keys.pop_back();
    return put(std::move(v));
  }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text.append(s.data(), s.size());
    keys.back() = std::move(text);
    text.clear();
    return true;
  }
  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text.append(s.data(), s.size());
    Json v(std::move(text));
    text.clear();
    return put(std::move(v));
  }
  bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
    text.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t, boost::json::string_view s, boost::json::error_code& ec) { return number(s, ec); }
  bool on_uint64(std::uint64_t, boost::json::string_view s, boost::json::error_code& ec) { return number(s, ec); }
  bool on_double(double, boost::json::string_view s, boost::json::error_code& ec) { return number(s, ec); }
  bool on_bool(bool b, boost::json::error_code&) { return put(Json(b)); }
  bool on_null(boost::json::error_code&) { return put(Json()); }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }
};

}  // namespace

Result<Json> parseJson(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;
  boost::json::basic_parser<Builder> parser(options);
  boost::json::error_code ec;
  size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec || !parser.done() || used != text.size() || !parser.handler().haveRoot) return fail("Invalid JSON");
  return std::move(parser.handler().root);
}

}  // namespace havrel
