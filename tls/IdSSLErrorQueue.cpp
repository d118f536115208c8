#include "tls/IdSSLErrorQueue.h"

#include "tls/IdSSLOpenSSLHeaders.h"

std::string TakeErrorQueueText() {
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  std::string text;
  // The queue holds at most a fixed number of entries per thread; the
  // bound only guards against a library that never reports it empty.
  for (int entries = 0; entries < 64; ++entries) {
    const unsigned long code = api.ERR_get_error();
    if (code == 0) break;
    char line[256] = {};
    api.ERR_error_string_n(code, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}
