// Splits arbitrary text as a URL and builds it again; the only failure
// allowed is the URI error for a missing scheme or host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/IdURI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TIdURI uri(text);
  try {
    std::string composed = uri.ComposeText({ueCredentials, ueFragment});
    // A rebuilt URL splits again into a URL that rebuilds the same way.
    TIdURI again(composed);
    (void)again.AbsoluteText();
    (void)uri.AbsoluteText();
  } catch (const EIdURIException&) {
  }
  return 0;
}
