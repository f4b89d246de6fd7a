#include "chat/stored_result.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

namespace havrel {
namespace {

constexpr std::string_view kCutMark = "...";
// Before any member gets more, each gets this much (or all it needs, when
// less), so numbers, flags and short texts are never cut to make room for a
// long neighbour.
constexpr size_t kMemberFloor = 1024;
// `"truncated":true,` added to the top level of a cut result.
constexpr size_t kMarkerBytes = 17;

size_t encodedSize(const Json& value) { return compactJsonSize(value).value_or(0); }

// Backs off a cut inside a UTF-8 sequence so the prefix ends on a whole
// character (continuation bytes are 10xxxxxx; a sequence has at most three).
size_t characterBoundary(const std::string& text, size_t at) {
  for (int back = 0; back < 3 && at > 0 && at < text.size(); ++back) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
    --at;
  }
  return at;
}

Json cutWithMark(const std::string& text, size_t keep) { return Json(text.substr(0, keep) + std::string(kCutMark)); }

// The longest whole-character prefix + "..." whose encoding fits budget
// (which is at least 5 bytes, the encoding of "..." alone). Every byte of a
// text encodes to at least one byte, so no prefix keeps more than budget - 5
// bytes; escapes make some take up to six, so the longest that fits is
// searched for.
Json cutText(const std::string& text, size_t budget) {
  size_t low = 0;  // a prefix length known to fit, always a character boundary
  size_t high = std::min(text.size(), budget > 5 ? budget - 5 : 0);
  // Text without escapes fits at once.
  if (size_t most = characterBoundary(text, high); encodedSize(cutWithMark(text, most)) <= budget) low = most;
  while (low < high) {
    size_t middle = low + (high - low + 1) / 2;
    size_t cut = characterBoundary(text, middle);
    if (cut <= low) {
      high = middle - 1;  // no character ends between low and middle
    } else if (encodedSize(cutWithMark(text, cut)) <= budget) {
      low = cut;
    } else {
      high = cut - 1;
    }
  }
  return cutWithMark(text, low);
}

Json fitValue(const Json& value, size_t budget);

// One member of a list or object: its key (objects only) and value.
struct Member {
  const std::string* key;
  const Json* value;
  size_t fixed = 0;  // the key, its colon and one comma
  size_t need = 0;   // the value's whole encoded size
  size_t grant = 0;  // bytes the value may take
};

// Keeps the leading members whose floors fit, then shares what is left so
// that no member gets more than it needs and the smallest needs are met
// first; a member granted less than it needs is cut to its grant.
std::vector<Json> fitMembers(std::vector<Member>& members, size_t budget) {
  size_t available = budget > 2 ? budget - 2 : 0;  // the brackets
  size_t used = 0;
  size_t kept = 0;
  for (Member& m : members) {
    m.fixed = (m.key ? compactJsonSize(std::string_view(*m.key)) + 1 : 0) + 1;
    m.need = encodedSize(*m.value);
    size_t floor = m.fixed + std::min(m.need, kMemberFloor);
    if (used + floor > available) break;
    used += floor;
    ++kept;
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
  size_t remaining = available;
  for (const Member& m : members) remaining -= m.fixed;
  std::vector<size_t> order(kept);
  std::iota(order.begin(), order.end(), size_t{0});
  std::ranges::stable_sort(order, {}, [&](size_t i) { return members[i].need; });
  for (size_t i = 0; i < kept; ++i) {
    Member& m = members[order[i]];
    m.grant = std::min(m.need, remaining / (kept - i));
    remaining -= m.grant;
  }
  std::vector<Json> values;
  values.reserve(kept);
  for (const Member& m : members) values.push_back(m.need <= m.grant ? *m.value : fitValue(*m.value, m.grant));
  return values;
}

// A copy of value whose compact encoding takes at most budget bytes. Only
// texts, lists and objects can shrink; the shares handed out by fitMembers
// never ask a number, flag or null to.
Json fitValue(const Json& value, size_t budget) {
  switch (value.kind()) {
    case Json::Kind::String:
      return cutText(value.asString(), budget);
    case Json::Kind::Array: {
      std::vector<Member> members;
      for (const Json& element : value.asArray()) members.push_back(Member{nullptr, &element});
      return JsonArray(fitMembers(members, budget));
    }
    case Json::Kind::Map: {
      std::vector<Member> members;
      for (const auto& [key, member] : value.asMap()) members.push_back(Member{&key, &member});
      std::vector<Json> values = fitMembers(members, budget);
      JsonMap out;
      for (size_t i = 0; i < values.size(); ++i) out.emplace(*members[i].key, std::move(values[i]));
      return out;
    }
    case Json::Kind::Record: {
      std::vector<Member> members;
      for (const auto& [key, member] : value.asRecord().fields) members.push_back(Member{&key, &member});
      std::vector<Json> values = fitMembers(members, budget);
      JsonRecord out;
      for (size_t i = 0; i < values.size(); ++i) out.add(*members[i].key, std::move(values[i]));
      return out;
    }
    default:
      return value;
  }
}

}  // namespace

JsonMap storedToolResult(JsonMap result, size_t maxBytes) {
  Json whole(std::move(result));
  if (encodedSize(whole) <= maxBytes) return std::move(whole.asMap());
  Json cut = fitValue(whole, maxBytes > kMarkerBytes ? maxBytes - kMarkerBytes : 0);
  JsonMap out = std::move(cut.asMap());
  out["truncated"] = true;
  return out;
}

}  // namespace havrel
