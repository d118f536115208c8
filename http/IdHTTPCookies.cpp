// Cookies of the HTTP client: stored from every response, sent with every
// request, kept by a cookie manager the component makes or is given.

#include <memory>

#include "http/IdHTTP.h"

void TIdCustomHTTP::SetCookieManager(TIdCookieManager* AValue) {
  if (FCookieManager != nullptr && FCookieManager != AValue) {
    TIdCookieManager* old = FCookieManager;
    bool owned = FOwnsCookieManager;
    FCookieManager = nullptr;
    FOwnsCookieManager = false;
    if (owned) {
      std::unique_ptr<TIdCookieManager> made(old);
    } else {
      old->RemoveFreeNotification(this);
    }
  }
  FCookieManager = AValue;
  FOwnsCookieManager = false;
  if (AValue != nullptr) AValue->FreeNotification(this);
}

void TIdCustomHTTP::StoreResponseCookies(TIdHTTPProtocol& AExchange) {
  TIdHTTPResponse& response = AExchange.Inbound();
  if (FCookieManager == nullptr && FAllowCookies) {
    SetCookieManager(Owned<TIdCookieManager>(this));
    FOwnsCookieManager = true;
  }
  if (FCookieManager == nullptr) return;
  TStringList cookies;
  TStringList cookies2;
  response.WireHeaders().ExtractHeaderValues("Set-cookie", &cookies);
  response.WireHeaders().ExtractHeaderValues("Set-cookie2", &cookies2);
  AExchange.CountResponseCookies(cookies.Count() + cookies2.Count());
  for (int i = 0; i < cookies.Count(); ++i) {
    FCookieManager->StoreServerCookie(cookies[i], FCurrentURI->Host);
  }
  for (int i = 0; i < cookies2.Count(); ++i) {
    FCookieManager->StoreServerCookie2(cookies2[i], FCurrentURI->Host);
  }
}

void TIdCustomHTTP::AddRequestCookies(TIdHTTPRequest& ARequest) {
  if (FCookieManager == nullptr) return;
  bool secure = ARequest.Route == rtDirectTLS || ARequest.Route == rtProxyTunnel;
  std::string text = FCookieManager->BuildCookieHeader(*FCurrentURI, secure);
  if (text.empty()) return;
  // A Cookie line of the caller's own (a custom header) and the store's
  // cookies go out as one line, the caller's first: a server reads one
  // Cookie line (RFC 6265 5.4), and which of two it would take is open.
  TIdHeaderList& headers = ARequest.WireHeaders();
  std::string own = headers.HeaderValue("Cookie");
  headers.SetHeaderValue("Cookie", own.empty() ? text : own + "; " + text);
}
