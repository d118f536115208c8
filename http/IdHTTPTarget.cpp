// The request of one pass: the URL of the pass merged into CurrentURI, and
// the pass's own request built from the caller's, with the target, the
// Host header and the credentials that belong to the pass's origin.

#include "base/CaseText.h"
#include "http/IdHTTP.h"
#include "util/IdGlobal.h"

namespace {

bool NeedsHttp11(TIdHTTPMethod AMethod) {
  return AMethod == hvOptions || AMethod == hvTrace || AMethod == hvPut || AMethod == hvReserved;
}

// "This request method is supported in HTTP 1.1"
class EIdNeedsHttp11 : public EIdException {
 public:
  EIdNeedsHttp11() : EIdException("This request method is supported in HTTP 1.1") {}
};

}  // namespace

TIdURI TIdCustomHTTP::ResolveRequestTarget(const NextPass& APass) {
  TIdURI url(APass.URL);
  TIdURI& current = *FCurrentURI;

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
  return url;
}

void TIdCustomHTTP::BuildPassRequest(const NextPass& APass, const TIdURI& AURL,
                                     TIdHTTPRequest& APassRequest) {
  TIdURI& current = *FCurrentURI;
  APassRequest.CopySettingsFrom(*FRequest);
  APassRequest.Verb = APass.Method;
  APassRequest.UploadStream = APass.Upload;
  FCredentialPolicy.PrepareForOrigin(*FRequest, AURL, TIdHTTPOrigin::Of(current), APassRequest);
  current.Username = APassRequest.Username;
  current.Password = APassRequest.Password;

  if (NeedsHttp11(APassRequest.Verb) && ProtocolVersion != pv1_1) throw EIdNeedsHttp11();
  bool sendsBody = APassRequest.Verb == hvPost || APassRequest.Verb == hvPut;
  int64_t uploadSize =
      sendsBody && APassRequest.UploadStream != nullptr ? APassRequest.UploadStream->Size() : 0;
  APassRequest.SetContentLength(sendsBody ? uploadSize : -1);
  APassRequest.Host = current.Host;
  if (current.Port != "80") APassRequest.Host += ":" + current.Port;
}

// The one place that says what follows the method word: the authority for
// CONNECT, the absolute URL (without credentials and fragment) through an
// HTTP proxy, "*" for OPTIONS on the server as a whole, and otherwise the
// path and query of CurrentURI (the fragment is never sent).
std::string TIdCustomHTTP::RequestTargetOf(const TIdHTTPRequest& ARequest) const {
  TIdURI& current = *FCurrentURI;
  if (ARequest.Verb == hvConnect) return TunnelTarget();
  if (ARequest.Route == rtProxy) return current.AbsoluteText();
  if (ARequest.Verb == hvOptions && current.Resource == "*") return "*";
  return current.Path + current.Resource + current.Query;
}

// The header lines of a request as they go out: the record's fields, the
// scheme's Authorization (for the origin it was made for: the credential
// policy has dropped any other), Proxy-Authorization where the proxy may
// see it, and the cookies of CurrentURI. A CONNECT request (not AToOrigin)
// carries neither Authorization nor cookies.
void TIdCustomHTTP::BuildWireHeaders(TIdHTTPRequest& ARequest, bool AToOrigin) {
  ARequest.Target = RequestTargetOf(ARequest);
  ARequest.BuildWireHeaders();
  TIdHeaderList& headers = ARequest.WireHeaders();
  TIdAuthentication* auth = FRequest->Authenticator();
  if (AToOrigin && auth != nullptr) {
    std::string authorization = auth->Authenticate();
    if (!authorization.empty()) headers.SetHeaderValue("Authorization", authorization);
  }
  if (TIdHTTPCredentialPolicy::MaySendProxyAuthorization(ARequest)) {
    FProxyParams->AddProxyAuthorization(headers);
  }
  if (AToOrigin) AddRequestCookies(ARequest);
}
