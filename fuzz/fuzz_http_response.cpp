// Arbitrary bytes as a server's answer to the HTTP client: whatever arrives,
// a request ends with a result or an exception of the system, never a
// crash, a hang or a sanitizer report.
//
// The first byte chooses client settings (redirects, in-process
// authentication, HTTP/1.0, a proxy) and how many bytes each receive
// hands over; the rest is what the "server" sends. Every connect (a
// redirect or a reconnect) goes on reading the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "http/IdHTTP.h"
#include "tcp/IdIOHandler.h"

namespace {

class TMemoryIOHandler : public TIdIOHandler {
 public:
  TMemoryIOHandler(std::string_view AData, int APieceSize) : FData(AData), FPieceSize(APieceSize) {}

  bool WaitReadable(int) override { return true; }
  int ReceiveBytes(void* ABuffer, int ALength) override {
    size_t n = std::min({FData.size(), size_t(ALength), size_t(FPieceSize)});
    if (n > 0) std::memcpy(ABuffer, FData.data(), n);
    FData.remove_prefix(n);
    return int(n);
  }
  int SendBytes(const void*, int ALength) override { return ALength; }

 private:
  std::string_view FData;
  int FPieceSize;
};

void Request(TIdHTTP& AHttp, const std::string& AURL) {
  TNullStream body;
  try {
    AHttp.PerformRequest(hvGet, AURL, nullptr, &body);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return 0;
  uint8_t settings = AData[0];
  std::string_view response(reinterpret_cast<const char*>(AData + 1), ASize - 1);

  TMemoryIOHandler handler(response, 1 << (settings >> 4));
  TIdHTTP http;
  http.SetIOHandler(&handler);
  http.HandleRedirects = (settings & 1) != 0;
  if ((settings & 2) != 0) {
    http.HTTPOptions.Include(hoInProcessAuth);
    http.Request().Username = "user";
    http.Request().Password = "secret";
  }
  if ((settings & 4) != 0) http.ProtocolVersion = pv1_0;
  if ((settings & 8) != 0) {
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(3128);
  }
  Request(http, "http://fuzz.invalid/dir/index.html");
  Request(http, "next.html");
  http.SetIOHandler(nullptr);
  return 0;
}
