#pragma once
// IP address tests.
#include <string_view>

namespace havrel::platform {

enum class AddressKind { NotAnAddress, Loopback, Other };

// Parses an IPv4 or IPv6 literal (no brackets, no port). 127.0.0.0/8, its
// IPv4-mapped IPv6 form and ::1 are loopback.
AddressKind classifyAddress(std::string_view text);

}  // namespace havrel::platform
