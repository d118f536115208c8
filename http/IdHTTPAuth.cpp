// Answers to 401 (server) and 407 (proxy) challenges: the scheme is chosen
// from the challenge lines, given the credentials, and asked what to do.

#include "http/IdHTTP.h"
#include "util/IdGlobal.h"

namespace {

// Where a challenge's credentials are read from and written back to: the
// request record for a server, the proxy settings for a proxy.
struct Credentials {
  std::string& Username;
  std::string& Password;
  bool& BasicAuthentication;
};

// The events that belong to one kind of challenge.
struct AuthEvents {
  const TIdOnSelectAuthorization& OnSelect;
  const TIdOnAuthorization& OnAuthorize;
};

// The class of the first challenge line whose scheme word is registered.
TIdAuthenticationClass SchemeOfChallenges(const TIdHeaderList& AChallenges) {
  for (int i = 0; i < AChallenges.Count(); ++i) {
    std::string line = AChallenges[i];
    if (TIdAuthenticationClass found = LookupAuthScheme(TakeToken(line, " "))) return found;
  }
  return nullptr;
}

// AHolder is the record that owns the scheme object (a request record or
// the proxy settings). True when the request is to be sent again.
template <class THolder>
bool AnswerChallenge(TIdCustomHTTP& AClient, THolder& AHolder, TIdHeaderList& AChallenges,
                     const AuthEvents& AEvents, const Credentials& ACredentials) {
  if (AHolder.Authenticator() == nullptr) {
    TIdAuthenticationClass scheme = SchemeOfChallenges(AChallenges);
    if (scheme == nullptr) return false;
    if (AEvents.OnSelect) {
      AEvents.OnSelect(&AClient, scheme, AChallenges);
      if (scheme == nullptr) return false;
    }
    AHolder.SetAuthenticator(scheme->Create());
  }
  if (!AEvents.OnAuthorize && !AClient.HTTPOptions.Contains(hoInProcessAuth)) return false;

  TIdAuthentication* auth = AHolder.Authenticator();
  auth->AssignUserName(ACredentials.Username);
  auth->AssignPassword(ACredentials.Password);
  auth->Params().SetHeaderValue("Authorization", auth->Authenticate());
  auth->SetChallenges(AChallenges);
  for (;;) {
    switch (auth->NextAuthStep()) {
      case adSendRequest:
        return true;
      case adGiveUp:
        return false;
      case adAskApplication: {
        if (!AEvents.OnAuthorize) return false;
        auth->AssignUserName(ACredentials.Username);
        auth->AssignPassword(ACredentials.Password);
        bool handled = false;
        AEvents.OnAuthorize(&AClient, auth, handled);
        if (!handled) return false;
        ACredentials.BasicAuthentication = true;
        ACredentials.Username = auth->ReadUserName();
        ACredentials.Password = auth->ReadPassword();
        break;
      }
    }
  }
}

}  // namespace

// The scheme that answers is the client's (kept in Request()) and belongs
// to the challenging origin; the credentials are those the challenged pass
// carried, and what OnAuthorization gives instead is learned for that
// origin.
bool TIdCustomHTTP::HandleServerAuthChallenge(TIdHTTPRequest& ARequest,
                                              TIdHTTPResponse& AResponse) {
  TIdHTTPCredentials credentials = TIdHTTPCredentials::Of(ARequest);
  bool answered = AnswerChallenge(
      *this, *FRequest, AResponse.WWWAuthenticate(), {OnSelectAuthorization, OnAuthorization},
      {credentials.Username, credentials.Password, credentials.BasicAuthentication});
  TIdHTTPOrigin origin = TIdHTTPOrigin::Of(*FCurrentURI);
  if (!credentials.SameUser(TIdHTTPCredentials::Of(ARequest))) {
    FCredentialPolicy.Learn(*FRequest, credentials, origin);
  }
  if (answered) FCredentialPolicy.ChallengeAnswered(*FRequest, origin);
  return answered;
}

bool TIdCustomHTTP::HandleProxyAuthChallenge(TIdHTTPRequest&, TIdHTTPResponse& AResponse) {
  TIdProxyConnectionInfo& proxy = *FProxyParams;
  return AnswerChallenge(*this, proxy, AResponse.ProxyAuthenticate(),
                         {OnSelectProxyAuthorization, OnProxyAuthorization},
                         {proxy.ProxyUsername, proxy.ProxyPassword, proxy.BasicAuthentication});
}

// When the connection closes, a scheme that has gone through all its steps
// is done with: the request's is remembered (with an AuthManager) and
// dropped, the proxy's is reset with its credentials cleared.
void TIdCustomHTTP::ForgetCompletedAuthentication() {
  TIdAuthentication* auth = FRequest->Authenticator();
  if (auth != nullptr && auth->CurrentStep() == auth->StepCount()) {
    if (FAuthManager != nullptr) RememberAuthentication(*FAuthManager, *auth, *FCurrentURI);
    FRequest->SetAuthenticator(nullptr);
  }
  TIdProxyConnectionInfo& proxy = *FProxyParams;
  TIdAuthentication* proxyAuth = proxy.Authenticator();
  if (proxyAuth != nullptr && proxyAuth->CurrentStep() == proxyAuth->StepCount()) {
    proxy.ProxyUsername.clear();
    proxy.ProxyPassword.clear();
    proxyAuth->ResetAuth();
  }
}
