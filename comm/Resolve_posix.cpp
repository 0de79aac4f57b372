/*
 * Resolves a host name or numeric address to its first IPv4 address in dotted text, through
 * getaddrinfo and getnameinfo. On any failure it returns false and leaves dotted as it was.
 */
#include <netdb.h>
#include <sys/socket.h>

#include "comm/Platform.h"

namespace vex::platform {

bool ResolveIPv4(const std::string& host, std::string& dotted) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  char buf[64] = {};
  const int r = getnameinfo(res->ai_addr, res->ai_addrlen, buf, sizeof buf, nullptr, 0, NI_NUMERICHOST);
  freeaddrinfo(res);
  if (r != 0) return false;
  dotted = buf;
  return true;
}

}  // namespace vex::platform
