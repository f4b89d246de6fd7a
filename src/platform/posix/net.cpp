#include "platform/net.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace havrel::platform {

AddressKind classifyAddress(std::string_view text) {
  std::string s(text);
  unsigned char buf[16];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return buf[0] == 127 ? AddressKind::Loopback : AddressKind::Other;
  // Zone suffixes ("fe80::1%eth0") are not loopback but are addresses.
  std::string bare = s.substr(0, s.find('%'));
  if (inet_pton(AF_INET6, bare.c_str(), buf) != 1) return AddressKind::NotAnAddress;
  static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(buf, loopback6, 16) == 0) return AddressKind::Loopback;
  if (std::memcmp(buf, mapped, 12) == 0 && buf[12] == 127) return AddressKind::Loopback;
  return AddressKind::Other;
}

}  // namespace havrel::platform
