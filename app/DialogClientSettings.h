// The HTTP client settings the dialog fixes at design time. The dialog's
// client has them; linkgrab-cli starts from the same ones before its
// options change any.
#pragma once

#include "http/IdHTTP.h"

inline constexpr int64_t DialogMaxBodySize = 256 * 1024 * 1024;

inline void ApplyDialogClientSettings(TIdHTTP& AHttp) {
  AHttp.SetAllowCookies(true);
  AHttp.HTTPOptions = TIdHTTPOptions{hoForceEncodeParams};
  AHttp.MaxLineAction = maException;
  // The page is held to be scanned: one past this fails like any other
  // failure of a click (nothing is shown) instead of taking the memory.
  AHttp.MaxBodySize = DialogMaxBodySize;
  TIdHTTPRequest& request = AHttp.Request();
  request.Accept = DefaultAccept;
  request.UserAgent = DefaultUserAgent;
  request.BasicAuthentication = false;
  request.SetContentLength(-1);
  request.ContentRangeStart = 0;
  request.ContentRangeEnd = 0;
  AHttp.ProxyParams().BasicAuthentication = false;
  AHttp.ProxyParams().SetProxyPort(0);
}
