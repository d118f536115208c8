// Asserts that a client carries the dialog's design-time settings (see
// app/DialogClientSettings.h) and the client's defaults for the rest.
#pragma once

#include <gtest/gtest.h>

#include "http/IdHTTP.h"

inline void ExpectDialogClientSettings(TIdHTTP& AHttp) {
  EXPECT_TRUE(AHttp.AllowCookies());
  EXPECT_TRUE(AHttp.HTTPOptions == TIdHTTPOptions{hoForceEncodeParams});
  EXPECT_EQ(AHttp.MaxLineAction, maException);
  EXPECT_EQ(AHttp.MaxBodySize, 256 * 1024 * 1024);
  EXPECT_EQ(AHttp.Request().Accept, "text/html, */*");
  EXPECT_EQ(AHttp.Request().UserAgent, "Mozilla/3.0 (compatible; LinkGrab Library)");
  EXPECT_FALSE(AHttp.Request().BasicAuthentication);
  EXPECT_EQ(AHttp.Request().ContentLength(), -1);
  EXPECT_EQ(AHttp.Request().ContentRangeStart, 0u);
  EXPECT_EQ(AHttp.Request().ContentRangeEnd, 0u);
  EXPECT_FALSE(AHttp.ProxyParams().BasicAuthentication);
  EXPECT_EQ(AHttp.ProxyParams().ProxyPort(), 0);
  // Everything else keeps the client's defaults.
  EXPECT_EQ(AHttp.ProxyParams().ProxyServer(), "");
  EXPECT_FALSE(AHttp.HandleRedirects);
  EXPECT_EQ(AHttp.ProtocolVersion, pv1_1);
  EXPECT_EQ(AHttp.ConnectTimeout, 0);
  EXPECT_EQ(AHttp.IOHandler(), nullptr);
}
