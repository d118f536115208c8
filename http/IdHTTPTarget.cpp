// Target resolution: the URL of a pass merged into CurrentURI, the request
// target and Host header derived from it; the credentials that may go with
// it are left to the credential policy.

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

  TIdHTTPOrigin origin = TIdHTTPOrigin::Of(current);
  FCredentialPolicy.BeforePass(ARequest, origin);
  FCredentialPolicy.TakeUrlCredentials(ARequest, url, origin);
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
  ARequest.Host = TIdURI::BracketedHost(current.Host);
  if (current.Port != "80") ARequest.Host += ":" + current.Port;
}
