// Clicking GET: the memo gets the links of the body on success and keeps
// its text on every failure. The peers are scripted loopback servers.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/gui/umain.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedPeer.h"

namespace {

std::string Response(const std::string& AStatusLine, const std::string& ABody,
                     const std::string& AExtraHeaders = "") {
  // Connection: close and an exact Content-Length bound the body; extra headers go after them,
  // before the blank line.
  return AStatusLine + "\r\nContent-Length: " + std::to_string(ABody.size()) +
         "\r\nConnection: close\r\n" + AExtraHeaders + "\r\n" + ABody;
}

// A peer that answers one request with AResponse.
std::vector<ScriptStep> Answer(const std::string& AResponse) {
  return {ReadUntil("\r\n\r\n"), Send(AResponse), Close()};
}

std::string LocalUrl(int APort, const std::string& APath) {
  return "http://127.0.0.1:" + std::to_string(APort) + APath;
}

// The fetch finishes inside the click: the tests read Memo1 as soon as mouseClick returns.
void ClickGet(TForm1& AForm, const std::string& AUrl) {
  AForm.Edit1.setText(QString::fromStdString(AUrl));
  QTest::mouseClick(&AForm.Button1, Qt::LeftButton);
}

TEST(DialogClick, FillsTheMemoWithTheLinksOfTheBody) {
  const std::string body =
      "<a href=\"http://example.com/a?b=1\">x</a> ttp://bare.example "
      "https://secure.example/ HTTP://CAPS/ http://example.com/a?b=1#frag";
  ScriptedPeer peer(Answer(Response("HTTP/1.1 200 OK", body)));
  TForm1 form;
  form.Memo1.setPlainText("earlier result\n");

  ClickGet(form, LocalUrl(peer.Port(), "/page.html"));

  EXPECT_EQ(form.Memo1.toPlainText().toStdString(),
            "http://example.com/a?b=1\nttp://bare.example\nhttp://example.com/a?b=1\n");
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  const std::string request = peer.Received();
  EXPECT_TRUE(request.starts_with("GET /page.html HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nAccept: text/html, */*\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Mozilla/3.0 (compatible; LinkGrab Library)\r\n"),
            std::string::npos)
      << request;
}

TEST(DialogClick, AnEmptyBodyOrOneWithoutLinksClearsTheMemo) {
  for (const std::string body : {"", "no links here: http:// and ftp://x"}) {
    SCOPED_TRACE(body);
    ScriptedPeer peer(Answer(Response("HTTP/1.1 200 OK", body)));
    TForm1 form;
    form.Memo1.setPlainText("earlier result\n");
    ClickGet(form, LocalUrl(peer.Port(), "/"));
    // A successful fetch with no links empties the memo instead of keeping the earlier result.
    EXPECT_EQ(form.Memo1.toPlainText(), "");
  }
}

TEST(DialogClick, TheScanStopsAtTheFirstNulByte) {
  // The explicit length keeps the NUL inside the body; a plain literal would end the string at it.
  const std::string body = std::string("http://before.example/\0http://after.example/", 45);
  ScriptedPeer peer(Answer(Response("HTTP/1.1 200 OK", body)));
  TForm1 form;
  ClickGet(form, LocalUrl(peer.Port(), "/"));
  EXPECT_EQ(form.Memo1.toPlainText(), "http://before.example/\n");
}

struct FailingClick {
  const char* Name;
  std::vector<ScriptStep> Script;  // empty: no peer is needed
  std::string Url;                 // "{port}" is replaced by the peer's port
};

TEST(DialogClick, EveryFailureLeavesTheMemoAsItWas) {
  // No peer listens on this port, so the Refused and Https cases fail at connect.
  const int closedPort = PeerProcess::FreeLoopbackPort();
  const std::vector<FailingClick> cases = {
      {"NotFound", Answer(Response("HTTP/1.1 404 Not Found", "http://in.error.page/")),
       "http://127.0.0.1:{port}/missing"},
      {"ServerError", Answer(Response("HTTP/1.1 500 Internal Server Error", "")),
       "http://127.0.0.1:{port}/"},
      {"Redirect",
       Answer(Response("HTTP/1.1 302 Found", "http://in.redirect.page/",
                       "Location: http://127.0.0.1/elsewhere\r\n")),
       "http://127.0.0.1:{port}/old"},
      {"ClosedWithoutAnswer", {ReadUntil("\r\n\r\n"), Close()}, "http://127.0.0.1:{port}/"},
      {"Refused", {}, "http://127.0.0.1:" + std::to_string(closedPort) + "/"},
      {"Https", {}, "https://127.0.0.1:" + std::to_string(closedPort) + "/"},
      {"UnknownHost", {}, "http://nonexistent.invalid/"},
      {"EmptyField", {}, ""},
      {"SchemeAlone", {}, "http://"},
  };
  for (const FailingClick& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<ScriptedPeer> peer;
    std::string url = c.Url;
    if (!c.Script.empty()) {
      peer = std::make_unique<ScriptedPeer>(c.Script);
      // Only cases with a peer have "{port}" in their URL; the others keep it unchanged.
      url.replace(url.find("{port}"), 6, std::to_string(peer->Port()));
    }
    TForm1 form;
    form.Memo1.setPlainText("earlier result\n");
    ClickGet(form, url);
    EXPECT_EQ(form.Memo1.toPlainText(), "earlier result\n");
    // The field keeps the typed URL, so a failed click changes neither the input nor the memo.
    EXPECT_EQ(form.Edit1.text().toStdString(), url);
  }
}

TEST(DialogClick, TheDialogStaysUsableAfterAFailure) {
  // Accept takes a new connection for the second click, since each answer closes the first.
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(Response("HTTP/1.1 404 Not Found", "")), Accept(),
                     ReadUntil("\r\n\r\n"),
                     Send(Response("HTTP/1.1 200 OK", "see http://next.example/")), Close()});
  TForm1 form;
  ClickGet(form, LocalUrl(peer.Port(), "/first"));
  // The form is new, so its memo starts empty; the 404 leaves it so, and the 200 then fills it.
  EXPECT_EQ(form.Memo1.toPlainText(), "");
  ClickGet(form, LocalUrl(peer.Port(), "/second"));
  EXPECT_EQ(form.Memo1.toPlainText(), "http://next.example/\n");
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
}

}  // namespace
