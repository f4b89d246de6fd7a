#pragma once
// Host and port as they stand in URLs, Host headers and messages.
#include <string>

namespace havrel {

// An IPv6 address in square brackets, anything else unchanged.
std::string urlHost(const std::string& host);

// urlHost + ":" + port.
std::string listenAddress(const std::string& host, const std::string& port);

// "http://" + listenAddress + "/".
std::string statusURL(const std::string& host, const std::string& port);

}  // namespace havrel
