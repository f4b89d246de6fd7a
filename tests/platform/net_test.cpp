/*
 * Checks that classifyAddress sorts literal IPv4 and IPv6 texts into loopback or other kinds. It
 * also checks that host names, bracketed forms, octets above 255 and malformed groups are refused
 * as not addresses.
 */
#include "platform/net.h"

#include <string_view>

#include <gtest/gtest.h>

namespace havrel::platform {
namespace {

TEST(ClassifyAddress, LoopbackOtherAndNotAnAddress) {
  struct Case {
    std::string_view text;
    AddressKind kind;
  } cases[] = {
      {"127.0.0.1", AddressKind::Loopback},
      {"127.255.3.9", AddressKind::Loopback},
      {"::1", AddressKind::Loopback},
      {"0:0:0:0:0:0:0:1", AddressKind::Loopback},
      {"::ffff:127.0.0.1", AddressKind::Loopback},
      {"10.0.0.1", AddressKind::Other},
      {"128.0.0.1", AddressKind::Other},
      {"::", AddressKind::Other},
      {"::2", AddressKind::Other},
      {"::ffff:10.0.0.1", AddressKind::Other},
      {"fe80::1%eth0", AddressKind::Other},
      {"", AddressKind::NotAnAddress},
      {"localhost", AddressKind::NotAnAddress},
      {"[::1]", AddressKind::NotAnAddress},
      {"256.0.0.1", AddressKind::NotAnAddress},
      {"127.0.0.1.5", AddressKind::NotAnAddress},
      {"::1::2", AddressKind::NotAnAddress},
  };
  // An IPv4-mapped IPv6 text counts as loopback only when its embedded IPv4 address starts with
  // 127. A zone suffix such as %eth0 is accepted as an address rather than refused.
  for (const auto& c : cases) EXPECT_EQ(classifyAddress(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace havrel::platform
