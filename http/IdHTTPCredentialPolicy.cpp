#include "http/IdHTTPCredentialPolicy.h"

#include "base/CaseText.h"

TIdHTTPOrigin TIdHTTPOrigin::Of(const TIdURI& AURI) {
  return {AURI.Scheme, AURI.Host, AURI.Port};
}

bool TIdHTTPOrigin::Matches(const TIdHTTPOrigin& AOther) const {
  return SameText(Scheme, AOther.Scheme) && SameText(Host, AOther.Host) && Port == AOther.Port;
}

bool TIdHTTPCredentialPolicy::Credentials::SameUser(const Credentials& AOther) const {
  return Username == AOther.Username && Password == AOther.Password;
}

TIdHTTPCredentialPolicy::Credentials TIdHTTPCredentialPolicy::CredentialsOf(
    const TIdHTTPRequest& ARequest) {
  return {ARequest.Username, ARequest.Password, ARequest.BasicAuthentication};
}

void TIdHTTPCredentialPolicy::PutCredentials(TIdHTTPRequest& ARequest,
                                             const Credentials& ACredentials) {
  ARequest.Username = ACredentials.Username;
  ARequest.Password = ACredentials.Password;
  ARequest.BasicAuthentication = ACredentials.BasicAuthentication;
}

const TIdHTTPOrigin& TIdHTTPCredentialPolicy::OwnerOf(const Credentials& ACredentials) const {
  if (FStored && FStored->SameUser(ACredentials)) return FStoredOrigin;
  return FCallOrigin;
}

void TIdHTTPCredentialPolicy::BeforePass(TIdHTTPRequest& ARequest, const TIdHTTPOrigin& AOrigin) {
  if (!FInCall) {
    FInCall = true;
    FCallOrigin = AOrigin;
  }
  // A scheme answers the challenge of one origin only. One the client did
  // not see made was set for this call.
  const TIdAuthentication* auth = ARequest.Authenticator();
  const TIdHTTPOrigin& authOrigin = auth == FAuthFor ? FAuthOrigin : FCallOrigin;
  if (auth != nullptr && !AOrigin.Matches(authOrigin)) {
    ARequest.SetAuthenticator(nullptr);
    FAuthFor = nullptr;
  }
  Credentials own = FWithheld ? *FWithheld : CredentialsOf(ARequest);
  if (AOrigin.Matches(OwnerOf(own))) {
    if (FWithheld) PutCredentials(ARequest, *FWithheld);
    FWithheld.reset();
    return;
  }
  if (!FWithheld && !own.Empty()) FWithheld = own;
  PutCredentials(ARequest, {});
}

void TIdHTTPCredentialPolicy::TakeUrlCredentials(TIdHTTPRequest& ARequest, const TIdURI& AURL,
                                                 const TIdHTTPOrigin& AOrigin) {
  if (AURL.Username.empty()) return;
  ARequest.Username = AURL.Username;
  ARequest.Password = AURL.Password;
  FStored = CredentialsOf(ARequest);
  FStoredOrigin = AOrigin;
}

void TIdHTTPCredentialPolicy::AfterSend(const TIdHTTPRequest& ARequest,
                                        const TIdHTTPOrigin& AOrigin) {
  if (ARequest.Authenticator() != nullptr) ChallengeAnswered(ARequest, AOrigin);
}

void TIdHTTPCredentialPolicy::ChallengeAnswered(const TIdHTTPRequest& ARequest,
                                                const TIdHTTPOrigin& AOrigin) {
  FAuthFor = ARequest.Authenticator();
  FAuthOrigin = AOrigin;
}

void TIdHTTPCredentialPolicy::CredentialsSupplied(const TIdHTTPRequest& ARequest,
                                                  const TIdHTTPOrigin& AOrigin) {
  FStored = CredentialsOf(ARequest);
  FStoredOrigin = AOrigin;
}

void TIdHTTPCredentialPolicy::EndCall(TIdHTTPRequest& ARequest) {
  if (FWithheld) PutCredentials(ARequest, *FWithheld);
  FWithheld.reset();
  FInCall = false;
}

bool TIdHTTPCredentialPolicy::MaySendProxyAuthorization(const TIdHTTPRequest& ARequest) {
  return ARequest.Verb == hvConnect || ARequest.Route == rtProxy;
}

void TIdHTTPCredentialPolicy::RestartChallengeCounts(int AStatusCode, TIdHTTPRequest& ARequest,
                                                     TIdProxyConnectionInfo& AProxy) {
  if (AStatusCode != 401 && ARequest.Authenticator() != nullptr) {
    ARequest.Authenticator()->ResetAuth();
  }
  if (AStatusCode != 407 && AProxy.Authenticator() != nullptr) AProxy.Authenticator()->ResetAuth();
}
