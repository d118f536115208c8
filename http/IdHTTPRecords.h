// The records of one HTTP pass: the request that goes out and the response
// that comes back, the enumerations they use, and the failure of an error
// status. The exchange (IdHTTPProtocol) writes and reads them; the client
// (IdHTTP) fills the request and decides on the response.
#pragma once

#include <string>

#include "base/Stream.h"
#include "http/IdHTTPHeaderInfo.h"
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

  // Takes over the settings of ASource that go on the wire (all header
  // fields and custom lines); not the credentials, the scheme, the method,
  // the body, the target or the route, which each pass decides for itself.
  void CopySettingsFrom(const TIdHTTPRequest& ASource);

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
  // client's protocol version, given whether the connection is still open;
  // stored and returned.
  bool KeepConnection(bool AConnectionOpen, TIdHTTPProtocolVersion AClientVersion);
  // The values of the last computations.
  int LastStatusCode() const { return FStatusCode; }
  bool LastKeepConnection() const { return FKeepConnection; }

 private:
  int FStatusCode = -1;
  bool FKeepConnection = false;
};
