// Where the client's credentials may go.
//
// - An Authorization header goes only to the origin (scheme, host, port)
//   it was made for: the one whose challenge it answers, or, for Basic
//   credentials sent up front, the one the request was sent to. Any other
//   origin must challenge first.
// - The credentials an application puts into the request belong to the
//   origin of the URL of each call. A followed redirect that leads to
//   another origin does not take them along (unless its URL names its own);
//   they come back when the request returns to its origin, and at its end.
// - Credentials the client stores itself, from a URL's user information or
//   from OnAuthorization, belong to the origin they came with, also in
//   later calls.
// - Proxy-Authorization goes only to the proxy: on requests routed through
//   the HTTP proxy and on CONNECT, never through a tunnel to the server or
//   on a direct request.
// - A challenge answered with success starts its count of tries afresh.
#pragma once

#include <optional>
#include <string>

#include "http/IdHTTPProtocol.h"
#include "http/IdURI.h"

// Scheme, host and port of a URL; scheme and host compare without regard
// to case.
struct TIdHTTPOrigin {
  std::string Scheme;
  std::string Host;
  std::string Port;

  static TIdHTTPOrigin Of(const TIdURI& AURI);
  bool Matches(const TIdHTTPOrigin& AOther) const;
};

class TIdHTTPCredentialPolicy {
 public:
  // Before each pass, once its target is resolved to AOrigin: the request
  // keeps only what belongs to AOrigin.
  void BeforePass(TIdHTTPRequest& ARequest, const TIdHTTPOrigin& AOrigin);
  // The user information of the pass's URL, which belongs to AOrigin.
  void TakeUrlCredentials(TIdHTTPRequest& ARequest, const TIdURI& AURL,
                          const TIdHTTPOrigin& AOrigin);
  // After a request head went to AOrigin: a scheme the request holds now
  // was made for it.
  void AfterSend(const TIdHTTPRequest& ARequest, const TIdHTTPOrigin& AOrigin);
  // AOrigin's challenge is answered by the request's scheme.
  void ChallengeAnswered(const TIdHTTPRequest& ARequest, const TIdHTTPOrigin& AOrigin);
  // OnAuthorization has put credentials for AOrigin into the request.
  void CredentialsSupplied(const TIdHTTPRequest& ARequest, const TIdHTTPOrigin& AOrigin);
  // The end of a call: credentials held back come back.
  void EndCall(TIdHTTPRequest& ARequest);

  // Whether ARequest may carry Proxy-Authorization.
  static bool MaySendProxyAuthorization(const TIdHTTPRequest& ARequest);
  // A response other than a challenge ends the tries of that kind of
  // challenge: the next one starts from the first try.
  static void RestartChallengeCounts(int AStatusCode, TIdHTTPRequest& ARequest,
                                     TIdProxyConnectionInfo& AProxy);

 private:
  struct Credentials {
    std::string Username;
    std::string Password;
    bool BasicAuthentication = false;

    bool Empty() const { return Username.empty() && Password.empty() && !BasicAuthentication; }
    bool SameUser(const Credentials& AOther) const;
  };
  static Credentials CredentialsOf(const TIdHTTPRequest& ARequest);
  static void PutCredentials(TIdHTTPRequest& ARequest, const Credentials& ACredentials);
  // The origin that credentials held by the request (or held back from it)
  // belong to.
  const TIdHTTPOrigin& OwnerOf(const Credentials& ACredentials) const;

  bool FInCall = false;
  TIdHTTPOrigin FCallOrigin;
  // The request's credentials, held back while the call is elsewhere.
  std::optional<Credentials> FWithheld;
  // Credentials the client stored itself, and their origin.
  std::optional<Credentials> FStored;
  TIdHTTPOrigin FStoredOrigin;
  // The request's scheme as last seen, and its origin.
  const TIdAuthentication* FAuthFor = nullptr;
  TIdHTTPOrigin FAuthOrigin;
};
