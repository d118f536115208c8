// Status and method rules against scripted peers: which statuses redirect
// and with which method the request goes on, the end of a redirect chain,
// and when a challenge is answered or fails.

#include <gtest/gtest.h>

#include "http/IdHTTP.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace {

std::string Answer(const std::string& AStatus, const std::string& ALocation) {
  std::string answer = "HTTP/1.1 " + AStatus + "\r\n";
  if (!ALocation.empty()) answer += "Location: " + ALocation + "\r\n";
  return answer + "Content-Length: 0\r\n\r\n";
}

class HTTPStatusRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A script that goes wrong must fail the test, not hang it.
    http.ReadTimeout = 5000;
    http.HandleRedirects = true;
  }
  TIdHTTP http;
};

TEST_F(HTTPStatusRulesTest, WhichStatusesRedirectAndWithWhichMethod) {
  struct Case {
    const char* Name;
    TIdHTTPMethod Method;
    std::string First;
    // The start of the second request; empty when none may follow.
    std::string Second;
    bool SecondHasBody;
    int FailCode;  // 0: the request succeeds
    std::string Body;
  } cases[] = {
      {"201 with a Location is no redirect", hvGet,
       "HTTP/1.1 201 Created\r\nLocation: /new\r\nContent-Length: 7\r\n\r\ncreated", "", false, 0,
       "created"},
      {"a 3xx without a Location is an error", hvGet, Answer("300 Multiple Choices", ""), "", false,
       300, ""},
      {"304 is an error, Location or not", hvGet, Answer("304 Not Modified", "/x"), "", false, 304,
       ""},
      {"303 turns POST into GET without a body", hvPost, Answer("303 See Other", "/other"),
       "GET /other HTTP/1.1\r\nHost: ", false, 0, "seen"},
      {"303 keeps HEAD", hvHead, Answer("303 See Other", "/other"), "HEAD /other ", false, 0, ""},
      {"307 repeats POST with its body", hvPost, Answer("307 Temporary Redirect", "/other"),
       "POST /other HTTP/1.1\r\nContent-Length: 3\r\n", true, 0, "seen"},
      {"308 repeats PUT with its body", hvPut, Answer("308 Permanent Redirect", "/other"),
       "PUT /other HTTP/1.1\r\nContent-Length: 3\r\n", true, 0, "seen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    bool sendsBody = c.Method == hvPost || c.Method == hvPut;
    std::vector<ScriptStep> script{ReadUntil(kEndOfHead)};
    if (sendsBody) script.push_back(ReadBytes(3));
    script.push_back(Send(c.First));
    if (!c.Second.empty()) {
      script.push_back(ReadUntil(kEndOfHead));
      if (c.SecondHasBody) script.push_back(ReadBytes(3));
      script.push_back(Send(c.Method == hvHead ? Answer("200 OK", "") : Ok(c.Body)));
    }
    script.push_back(Stall(100));
    ScriptedPeer peer(script);
    TStringStream upload("abc");
    TStringStream body;
    auto run = [&] {
      http.PerformRequest(c.Method, LoopbackUrl(peer.Port(), "/first"),
                          sendsBody ? &upload : nullptr, &body);
    };
    if (c.FailCode != 0) {
      EXPECT_EQ(ExpectProtocolError(run).ReplyCode(), c.FailCode);
    } else {
      run();
      EXPECT_EQ(body.DataString(), c.Body);
    }
    EXPECT_TRUE(peer.Succeeded()) << peer.Error();
    std::string received = peer.Received();
    size_t second = received.find("/other ");
    if (c.Second.empty()) {
      EXPECT_EQ(second, std::string::npos) << received;
      continue;
    }
    ASSERT_NE(second, std::string::npos) << received;
    // The method word and its blank come before the target.
    std::string request = received.substr(second - c.Second.find('/'));
    EXPECT_EQ(request.substr(0, c.Second.size()), c.Second);
    EXPECT_EQ(request.find("Content-Length") != std::string::npos, c.SecondHasBody);
    EXPECT_EQ(request.size() > 3 && request.substr(request.size() - 3) == "abc", c.SecondHasBody);
  }
}

// A long-lived client meets a challenge on every call (the server forgets
// its sessions): each is answered, however many came before.
TEST_F(HTTPStatusRulesTest, EveryAnsweredChallengeStartsTheTriesAfresh) {
  std::vector<ScriptStep> script;
  const int calls = 5;
  for (int i = 0; i < calls; ++i) {
    script.push_back(ReadUntil(kEndOfHead));
    script.push_back(Send(kChallenge));
    script.push_back(ReadUntil(kEndOfHead));
    script.push_back(Send(Ok("call " + std::to_string(i))));
  }
  ScriptedPeer peer(script);
  http.HTTPOptions.Include(hoInProcessAuth);
  http.Request().Username = "user";
  http.Request().Password = "secret";
  for (int i = 0; i < calls; ++i)
    EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/p")), "call " + std::to_string(i));
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
}

// Without hoInProcessAuth a challenge is an error status like any other,
// also with an OnAuthorization handler: its body is no download.
TEST_F(HTTPStatusRulesTest, ChallengeWithoutInProcessAuthFails) {
  ScriptedPeer peer({ReadUntil(kEndOfHead),
                     Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
                          "Content-Length: 6\r\n\r\ndenied"),
                     Stall(100)});
  int asked = 0;
  http.OnAuthorization = [&](TObject*, TIdAuthentication* auth, bool& handled) {
    ++asked;
    auth->AssignUserName("user");
    handled = true;
  };
  EIdHTTPProtocolException e =
      ExpectProtocolError([&] { http.FetchText(LoopbackUrl(peer.Port(), "/p")); });
  EXPECT_EQ(e.ReplyCode(), 401);
  EXPECT_EQ(e.ReplyBody(), "denied");
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
}

}  // namespace
