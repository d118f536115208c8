// Target resolution: the URL of a pass merged into CurrentURI, the request
// target and Host header derived from it, and the credentials that may go
// with it.

#include "base/CaseText.h"
#include "http/IdHTTP.h"
#include "util/IdGlobal.h"

namespace {

bool NeedsHttp11(TIdHTTPMethod AMethod) {
  return AMethod == hvOptions || AMethod == hvTrace || AMethod == hvPut || AMethod == hvReserved;
}

}  // namespace

void TIdCustomHTTP::ResolveRequestTarget(TIdHTTPRequest& ARequest) {
  TIdURI url(ARequest.Target);
  TIdURI& current = *FCurrentURI;
  std::string previousHost = current.Host;
  std::string previousPort = current.Port;

  current.Path = ResolveRelativePath(current.Path, url.Path, "/");
  current.Resource = url.Resource;
  current.Query = url.Query;
  if (!url.Host.empty()) current.Host = url.Host;
  // A reference without a scheme stays on the scheme of the page it came
  // from: a relative redirect on an https page must not fall back to plain
  // text.
  if (!url.Scheme.empty()) {
    current.Scheme = url.Scheme;
  } else if (current.Scheme.empty() || !url.Host.empty()) {
    current.Scheme = "http";
  }
  if (!url.Port.empty()) {
    current.Port = url.Port;
  } else if (SameText(url.Scheme, "http")) {
    current.Port = "80";
  } else if (SameText(url.Scheme, "https")) {
    current.Port = "443";
  } else if (current.Port.empty()) {
    throw EIdUnknownProtocol("");
  }

  if (FPassNumber > 1 && (!SameText(current.Host, previousHost) || current.Port != previousPort)) {
    // An authenticator answers the challenge of one server only.
    ARequest.SetAuthenticator(nullptr);
  }
  WithholdCredentialsFromOtherHosts(ARequest);
  if (!url.Username.empty()) {
    ARequest.Username = url.Username;
    ARequest.Password = url.Password;
  }
  current.Username = ARequest.Username;
  current.Password = ARequest.Password;

  ARequest.Target = current.Path + current.Resource + current.Query;
  if (ARequest.Verb == hvOptions && url.Resource == "*") ARequest.Target = "*";
  if (NeedsHttp11(ARequest.Verb) && ProtocolVersion != pv1_1) {
    throw EIdException("This request method is supported in HTTP 1.1");
  }
  bool sendsBody = ARequest.Verb == hvPost || ARequest.Verb == hvPut;
  int64_t uploadSize =
      sendsBody && ARequest.UploadStream != nullptr ? ARequest.UploadStream->Size() : 0;
  ARequest.SetContentLength(sendsBody ? uploadSize : -1);
  ARequest.Host = current.Host;
  if (current.Port != "80") ARequest.Host += ":" + current.Port;
}

// The credentials a request was started with belong to the host and port
// of its first pass. While followed redirects lead elsewhere they are held
// back (unless the new URL names its own), and they come back when the
// request returns to its origin or ends.
void TIdCustomHTTP::WithholdCredentialsFromOtherHosts(TIdHTTPRequest& ARequest) {
  SavedCredentials& saved = FCredentials;
  const TIdURI& current = *FCurrentURI;
  if (FPassNumber <= 1) {
    saved.OriginHost = current.Host;
    saved.OriginPort = current.Port;
  }
  bool foreign = !SameText(current.Host, saved.OriginHost) || current.Port != saved.OriginPort;
  if (foreign) {
    if (!saved.Withheld) {
      saved.Withheld = true;
      saved.Username = ARequest.Username;
      saved.Password = ARequest.Password;
      saved.BasicAuthentication = ARequest.BasicAuthentication;
    }
    ARequest.Username.clear();
    ARequest.Password.clear();
    ARequest.BasicAuthentication = false;
  } else if (saved.Withheld) {
    RestoreCredentials();
  }
}

void TIdCustomHTTP::RestoreCredentials() {
  SavedCredentials& saved = FCredentials;
  if (!saved.Withheld) return;
  TIdHTTPRequest& request = Request();
  // An authenticator made while the request was elsewhere belongs there.
  request.SetAuthenticator(nullptr);
  request.Username = saved.Username;
  request.Password = saved.Password;
  request.BasicAuthentication = saved.BasicAuthentication;
  saved.Withheld = false;
}
