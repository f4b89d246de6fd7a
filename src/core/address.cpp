#include "core/address.h"

namespace havrel {

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

std::string listenAddress(const std::string& host, const std::string& port) { return urlHost(host) + ":" + port; }

std::string statusURL(const std::string& host, const std::string& port) {
  return "http://" + listenAddress(host, port) + "/";
}

}  // namespace havrel
