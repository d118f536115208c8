/*
 * Decides, pass by pass, which user, password and authentication scheme of the caller's request
 * may go to each origin. PrepareForOrigin is called before each pass of a call, and the first pass
 * fixes the call's origin. AfterSend and ChallengeAnswered record which origin the caller's scheme
 * was made for. Learn records credentials from a URL or the application, and EndCall closes the
 * call so that the next PrepareForOrigin starts a new one. The call origin, the learned
 * credentials and the scheme's origin all persist in the policy object between these calls.
 */
#include "http/IdHTTPCredentialPolicy.h"

#include "base/CaseText.h"

TIdHTTPOrigin TIdHTTPOrigin::Of(const TIdURI& AURI) {
  return {AURI.Scheme, AURI.Host, AURI.Port};
}

bool TIdHTTPOrigin::Matches(const TIdHTTPOrigin& AOther) const {
  // Port is compared as exact text, while scheme and host ignore case.
  return SameText(Scheme, AOther.Scheme) && SameText(Host, AOther.Host) && Port == AOther.Port;
}

TIdHTTPCredentials TIdHTTPCredentials::Of(const TIdHTTPRequest& ARequest) {
  return {ARequest.Username, ARequest.Password, ARequest.BasicAuthentication};
}

void TIdHTTPCredentials::PutInto(TIdHTTPRequest& ARequest) const {
  ARequest.Username = Username;
  ARequest.Password = Password;
  ARequest.BasicAuthentication = BasicAuthentication;
}

bool TIdHTTPCredentials::SameUser(const TIdHTTPCredentials& AOther) const {
  return Username == AOther.Username && Password == AOther.Password;
}

const TIdHTTPOrigin& TIdHTTPCredentialPolicy::OwnerOf(
    const TIdHTTPCredentials& ACredentials) const {
  // Credentials equal in user and password to the ones last learned belong where they were
  // learned, even in a later call. Any others belong to the call's origin.
  if (FStored && FStored->SameUser(ACredentials)) return FStoredOrigin;
  return FCallOrigin;
}

TIdHTTPCredentials TIdHTTPCredentialPolicy::CredentialsFor(const TIdHTTPRequest& ACaller,
                                                           const TIdHTTPOrigin& AOrigin) const {
  TIdHTTPCredentials own = TIdHTTPCredentials::Of(ACaller);
  // The caller's own credentials win when their owner is this origin. Failing that, credentials
  // learned in this call for exactly this origin are used. Otherwise the set is empty, so the pass
  // carries no user, no password and no up-front Basic.
  if (AOrigin.Matches(OwnerOf(own))) return own;
  if (FLearnedElsewhere && AOrigin.Matches(FLearnedElsewhereOrigin)) return *FLearnedElsewhere;
  return {};
}

void TIdHTTPCredentialPolicy::PrepareForOrigin(TIdHTTPRequest& ACaller, const TIdURI& AURL,
                                               const TIdHTTPOrigin& AOrigin,
                                               TIdHTTPRequest& APass) {
  // Only the first pass of a call sets the call origin and drops credentials kept aside in an
  // earlier call. Later passes, such as redirects, keep both.
  if (!FInCall) {
    FInCall = true;
    FCallOrigin = AOrigin;
    FLearnedElsewhere.reset();
  }
  // A scheme answers the challenge of one origin only. One the client did
  // not see made was set for this call.
  const TIdAuthentication* auth = ACaller.Authenticator();
  const TIdHTTPOrigin& authOrigin = auth == FAuthFor ? FAuthOrigin : FCallOrigin;
  if (auth != nullptr && !AOrigin.Matches(authOrigin)) {
    ACaller.SetAuthenticator(nullptr);
    // This keeps FAuthFor from pointing at the scheme just destroyed.
    FAuthFor = nullptr;
  }
  TIdHTTPCredentials credentials = CredentialsFor(ACaller, AOrigin);
  // User information in the URL replaces the credentials chosen above, keeps their
  // BasicAuthentication flag, and is learned for this origin.
  if (!AURL.Username.empty()) {
    credentials.Username = AURL.Username;
    credentials.Password = AURL.Password;
    Learn(ACaller, credentials, AOrigin);
  }
  // The pass carries the user and password (a challenge is answered with
  // them); its Authorization comes from the caller's scheme alone.
  APass.Username = credentials.Username;
  APass.Password = credentials.Password;
  // Up-front Basic travels as the caller's scheme created below, never as a flag on the pass.
  APass.BasicAuthentication = false;
  // Basic credentials sent up front: the scheme made for them keeps them,
  // as the one that answers a challenge does.
  if (ACaller.Authenticator() == nullptr && credentials.BasicAuthentication) {
    // This is reached only when no scheme survived the origin check above. The new scheme belongs
    // to the caller's request, and AfterSend later records its origin.
    auto basic = std::make_unique<TIdBasicAuthentication>();
    basic->Params().SetHeaderValue("Username", credentials.Username);
    basic->Params().SetHeaderValue("Password", credentials.Password);
    ACaller.SetAuthenticator(std::move(basic));
  }
}

void TIdHTTPCredentialPolicy::AfterSend(const TIdHTTPRequest& ACaller,
                                        const TIdHTTPOrigin& AOrigin) {
  if (ACaller.Authenticator() != nullptr) ChallengeAnswered(ACaller, AOrigin);
}

void TIdHTTPCredentialPolicy::ChallengeAnswered(const TIdHTTPRequest& ACaller,
                                                const TIdHTTPOrigin& AOrigin) {
  FAuthFor = ACaller.Authenticator();
  FAuthOrigin = AOrigin;
}

void TIdHTTPCredentialPolicy::Learn(TIdHTTPRequest& ACaller, const TIdHTTPCredentials& ACredentials,
                                    const TIdHTTPOrigin& AOrigin) {
  FStored = ACredentials;
  FStoredOrigin = AOrigin;
  TIdHTTPCredentials own = TIdHTTPCredentials::Of(ACaller);
  // The caller's request takes the credentials when they are for the call's origin, when it holds
  // none, or when they name the same user. Otherwise they are kept aside for AOrigin alone and the
  // caller's own credentials stay untouched.
  if (AOrigin.Matches(FCallOrigin) || own.Empty() || own.SameUser(ACredentials)) {
    ACredentials.PutInto(ACaller);
    FLearnedElsewhere.reset();
    return;
  }
  FLearnedElsewhere = ACredentials;
  FLearnedElsewhereOrigin = AOrigin;
}

void TIdHTTPCredentialPolicy::EndCall() {
  FInCall = false;
  FLearnedElsewhere.reset();
}

bool TIdHTTPCredentialPolicy::MaySendProxyAuthorization(const TIdHTTPRequest& ARequest) {
  // True for CONNECT on any route and for any request routed as rtProxy; false for every other
  // request.
  return ARequest.Verb == hvConnect || ARequest.Route == rtProxy;
}

void TIdHTTPCredentialPolicy::RestartChallengeCounts(int AStatusCode, TIdHTTPRequest& ACaller,
                                                     TIdProxyConnectionInfo& AProxy) {
  // Example: a 407 resets the server scheme's tries and keeps the proxy's, a 401 resets only the
  // proxy's, and a 200 resets both.
  if (AStatusCode != 401 && ACaller.Authenticator() != nullptr) {
    ACaller.Authenticator()->ResetAuth();
  }
  if (AStatusCode != 407 && AProxy.Authenticator() != nullptr) AProxy.Authenticator()->ResetAuth();
}
