// The wire side of one HTTP pass: the request and response records, the
// exchange that writes a request head and reads a response head, and the
// decision what the request cycle does with a response.
#pragma once

#include <memory>
#include <string>

#include "base/Stream.h"
#include "http/IdHTTPHeaderInfo.h"
#include "http/IdURI.h"
#include "tcp/IdReplyOps.h"

class TIdCustomHTTP;

enum TIdHTTPProtocolVersion { pv1_0, pv1_1 };

// The request methods; hvConnect is used only to open a proxy tunnel.
enum TIdHTTPMethod { hvHead, hvGet, hvPost, hvOptions, hvTrace, hvPut, hvReserved, hvConnect };

// How a request reaches the server: plain or TLS, directly, through an
// HTTP proxy (absolute URL as target), or through a CONNECT tunnel.
enum TIdHTTPRoute { rtDirect, rtDirectTLS, rtProxy, rtProxyTunnel };

// What the request cycle does after a response.
enum TIdHTTPNextStep { nsFollow, nsDone, nsUndecided, nsReadThenRepeat, nsRetryAuth };

// "1.0" / "1.1"
const char* ProtocolVersionText(TIdHTTPProtocolVersion AVersion);

// An error status (or a refused redirect or authentication): the message
// is the status line, ReplyCode the status code (-1 when the line has
// none), ReplyBody the body of the error response as far as it arrived.
class EIdHTTPProtocolException : public EIdProtocolReplyError {
 public:
  EIdHTTPProtocolException(int AReplyCode, const std::string& AMessage, std::string AReplyBody);

  const std::string& ReplyBody() const { return FReplyBody; }

 private:
  std::string FReplyBody;
};

class TIdHTTPRequest : public TIdRequestHeaderInfo {
 public:
  explicit TIdHTTPRequest(TIdCustomHTTP* AClient);

  TIdCustomHTTP* Client;  // not owned
  // The URL given to the request; once resolved, the request target.
  std::string Target;
  TIdHTTPMethod Verb = hvGet;
  // The body sent for hvPost and hvPut; not owned.
  TStream* UploadStream = nullptr;
  TIdHTTPRoute Route = rtDirect;
};

class TIdHTTPResponse : public TIdResponseHeaderInfo {
 public:
  explicit TIdHTTPResponse(TIdCustomHTTP* AClient);

  TIdCustomHTTP* Client;  // not owned
  // The status line as read, without its line end.
  std::string StatusLine;
  // Receives the body; not owned, may be null.
  TStream* BodyStream = nullptr;
  // The version named by the last status line that named 1.0 or 1.1.
  TIdHTTPProtocolVersion ServerVersion = pv1_0;

  // The code of StatusLine (-1 when there is none); stored and returned.
  int StatusCode();
  // Whether the connection may be kept after this response, by the
  // client's protocol version; stored and returned.
  bool KeepConnection();
  // The values of the last computations.
  int LastStatusCode() const { return FStatusCode; }
  bool LastKeepConnection() const { return FKeepConnection; }

 private:
  int FStatusCode = -1;
  bool FKeepConnection = false;
};

class TIdHTTPProtocol : public TObject {
 public:
  explicit TIdHTTPProtocol(TIdCustomHTTP* AClient);
  ~TIdHTTPProtocol() override;
  TIdHTTPProtocol(const TIdHTTPProtocol&) = delete;
  TIdHTTPProtocol& operator=(const TIdHTTPProtocol&) = delete;

  TIdCustomHTTP* Client;  // not owned
  TIdHTTPRequest& Outbound() { return *FOutbound; }
  TIdHTTPResponse& Inbound() { return *FInbound; }

  // Writes the request line, the header lines and the empty line in one
  // send. With AURI, the client adds the cookies for it. With ABody, the
  // whole of that stream follows the head in the same send.
  void SendRequestHead(TIdURI* AURI, TStream* ABody = nullptr);
  // Reads the header lines after the status line into Inbound and parses
  // them.
  void ReadResponseHeaders();
  // Acts on Inbound's status: reads or discards the body, prepares a
  // redirect or an authentication retry, or raises.
  TIdHTTPNextStep DecideNextStep();
  // Reads the error body (2000 ms read limit, MaxErrorBodySize bytes kept;
  // the connection of a longer one is closed) and raises
  // EIdHTTPProtocolException with it.
  [[noreturn]] void RaiseProtocolError();
  // Reads the body into nothing; past MaxDiscardSize bytes the connection
  // is closed instead.
  void DiscardBody();

  // True while a request has been sent whose response has not been read
  // to its end; the connection then holds unread bytes of it.
  bool ResponsePending() const { return FResponsePending; }
  void SetResponsePending(bool AValue) { FResponsePending = AValue; }

 private:
  TIdHTTPNextStep DecideRedirect();
  TIdHTTPNextStep DecideOther(int ACode);
  TIdHTTPNextStep DecideChallenge(int ACode);
  bool AnswerServerChallenge();
  bool AnswerProxyChallenge();
  bool ResponseHasBody();
  void ReadInboundBody();
  void DiscardWithTimeout();

  std::unique_ptr<TIdHTTPRequest> FOutbound;
  std::unique_ptr<TIdHTTPResponse> FInbound;
  bool FResponsePending = false;
};
