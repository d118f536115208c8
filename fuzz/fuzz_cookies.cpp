// Set-Cookie and Set-Cookie2 values from a server, stored and sent back.
// The only failure allowed is the integer error of a bad Set-Cookie2 port
// list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Exception.h"
#include "http/IdCookieManager.h"

namespace {

// The first input byte picks one of these as the host that every stored cookie comes from;
// afterwards each of them, crossed with each path below, is also a request host, so cookies meet
// matching and non-matching hosts, an IP address, a leading-dot name and a deep name.
const char* const Hosts[] = {"web.example.org", "example.org",  "10.0.0.1",
                             "localhost",       ".example.org", "a.b.c.d.e"};
const char* const Paths[] = {"/", "/dir/", "/dir/sub/x", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The byte is reduced modulo the six entries, e.g. a first byte of 7 gives index 1,
  // "example.org".
  const char* host = Hosts[data[0] % (sizeof(Hosts) / sizeof(Hosts[0]))];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  TIdCookieManager manager;
  size_t start = 0;
  int line = 0;
  // Using <= rather than < makes the text after the last '\n' one more value, so "a\nb" gives "a"
  // and "b", "a\n" gives "a" and "", and an empty text still gives one empty value.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string value = text.substr(start, end - start);
    // Values alternate: even-numbered ones go to the Set-Cookie parser and odd-numbered ones to
    // the Set-Cookie2 parser, whose EConvertError is the only exception swallowed.
    if (line++ % 2 == 0) {
      manager.StoreServerCookie(value, host);
    } else {
      try {
        manager.StoreServerCookie2(value, host);
      } catch (const EConvertError&) {
      }
    }
    start = end + 1;
  }
  for (const char* requestHost : Hosts) {
    for (const char* path : Paths) {
      // The second BuildCookieHeader argument is true when an even number of values was read, so
      // the input length also steers that flag.
      TIdURI uri;
      uri.Host = requestHost;
      uri.Path = path;
      (void)manager.BuildCookieHeader(uri, line % 2 == 0);
    }
  }
  // Runs last, over whatever cookies the input managed to store.
  manager.RemoveExpiredCookies();
  return 0;
}
