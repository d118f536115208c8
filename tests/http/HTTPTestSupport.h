// Small helpers shared by the HTTP client tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "http/IdHTTP.h"

// The blank line that ends a request or response head.
inline const std::string kEndOfHead = "\r\n\r\n";
// A 401 that asks for Basic credentials for realm "r".
inline const std::string kChallenge =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n";
// The Authorization line for user "user" with password "secret".
inline const std::string kUserAuthorization = "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n";

// A 200 response with a Content-Length for ABody, and AExtraHeaders
// (whole lines) after that header.
inline std::string Ok(const std::string& ABody, const std::string& AExtraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(ABody.size()) + "\r\n" +
         AExtraHeaders + "\r\n" + ABody;
}
// A 302 to ALocation without a body.
inline std::string Redirect(const std::string& ALocation) {
  return "HTTP/1.1 302 Found\r\nLocation: " + ALocation + "\r\nContent-Length: 0\r\n\r\n";
}

// Runs AAction and returns the EIdHTTPProtocolException it raises; fails the
// test when it raises nothing or something else.
inline EIdHTTPProtocolException ExpectProtocolError(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EIdHTTPProtocolException& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected exception: " << e.what();
    return EIdHTTPProtocolException(0, "", "");
  }
  ADD_FAILURE() << "no exception";
  return EIdHTTPProtocolException(0, "", "");
}

// An OnAuthorization handler that answers with user "user" and password
// "secret" and counts in AAsked how often it was called.
inline TIdOnAuthorization AnswerAsTestUser(int& AAsked) {
  return [&AAsked](TObject*, TIdAuthentication* AAuthentication, bool& AHandled) {
    ++AAsked;
    AAuthentication->AssignUserName("user");
    AAuthentication->AssignPassword("secret");
    AHandled = true;
  };
}

// "http://127.0.0.1:<APort><APath>"
inline std::string LoopbackUrl(int APort, const std::string& APath) {
  return "http://127.0.0.1:" + std::to_string(APort) + APath;
}

// A file's bytes made of every byte value, zero included.
inline std::string BinaryContent(size_t ASize) {
  std::string bytes(ASize, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 24);
  }
  return bytes;
}

// A client for tests against scripted peers. A script that goes wrong must
// fail the test, not hang it, so every wait has a limit.
class ScriptedClientTest : public ::testing::Test {
 protected:
  void SetUp() override { http.ReadTimeout = 5000; }
  TIdHTTP http;
};
