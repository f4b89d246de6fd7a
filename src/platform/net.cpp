// Address literals are parsed by Asio (the system's own parser underneath),
// in this one translation unit.
#include "platform/net.h"

#include <string>

#include <boost/asio/ip/address.hpp>

namespace havrel::platform {

AddressKind classifyAddress(std::string_view text) {
  namespace ip = boost::asio::ip;
  const std::string s(text);
  boost::system::error_code ec;
  ip::address_v4 v4 = ip::make_address_v4(s.c_str(), ec);
  if (!ec) return v4.to_bytes()[0] == 127 ? AddressKind::Loopback : AddressKind::Other;
  // Zone suffixes ("fe80::1%eth0") are not loopback but are addresses.
  const std::string bare = s.substr(0, s.find('%'));
  // Windows' own parser also takes "[::1]" and other decorated forms; a
  // literal is hex digits, colons and dots only, on every platform.
  if (bare.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) return AddressKind::NotAnAddress;
  ip::address_v6 v6 = ip::make_address_v6(bare.c_str(), ec);
  if (ec) return AddressKind::NotAnAddress;
  if (v6.is_loopback()) return AddressKind::Loopback;
  if (v6.is_v4_mapped() && v6.to_bytes()[12] == 127) return AddressKind::Loopback;
  return AddressKind::Other;
}

}  // namespace havrel::platform
