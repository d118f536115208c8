// Where the client's credentials may go.
//
// - An Authorization header goes only to the origin (scheme, host, port)
//   it was made for: the one whose challenge it answers, or, for Basic
//   credentials sent up front, the one the request was sent to. Any other
//   origin must challenge first.
// - The credentials an application puts into the request belong to the
//   origin of the URL of each call. A pass to another origin (after a
//   redirect) goes without them, unless its URL names its own.
// - Credentials the client learns itself, from a URL's user information or
//   from OnAuthorization, belong to the origin they came with, also in
//   later calls.
// - Proxy-Authorization goes only to the proxy: on requests routed through
//   the HTTP proxy and on CONNECT, never through a tunnel to the server or
//   on a direct request.
// - A challenge answered with success starts its count of tries afresh.
//
// The caller's request is read, never changed for a pass: each pass gets
// the credentials that belong to its origin in a request of its own.
#pragma once

#include <optional>
#include <string>

#include "http/IdHTTPRecords.h"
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

// A user, a password, and whether Basic goes up front.
struct TIdHTTPCredentials {
  std::string Username;
  std::string Password;
  bool BasicAuthentication = false;

  static TIdHTTPCredentials Of(const TIdHTTPRequest& ARequest);
  void PutInto(TIdHTTPRequest& ARequest) const;
  bool Empty() const { return Username.empty() && Password.empty() && !BasicAuthentication; }
  bool SameUser(const TIdHTTPCredentials& AOther) const;
};

class TIdHTTPCredentialPolicy {
 public:
  // What of the caller's request may go to AOrigin, the origin of a pass
  // whose URL is AURL: the pass request gets the credentials that belong
  // there (none when they belong elsewhere), a scheme the caller's request
  // holds for another origin is dropped, and Basic credentials sent up
  // front get their scheme. The first pass of a call names the call's
  // origin.
  void PrepareForOrigin(TIdHTTPRequest& ACaller, const TIdURI& AURL, const TIdHTTPOrigin& AOrigin,
                        TIdHTTPRequest& APass);
  // After a request head went to AOrigin: the caller's scheme was made for
  // it.
  void AfterSend(const TIdHTTPRequest& ACaller, const TIdHTTPOrigin& AOrigin);
  // AOrigin's challenge is answered by the caller's scheme.
  void ChallengeAnswered(const TIdHTTPRequest& ACaller, const TIdHTTPOrigin& AOrigin);
  // The client has learned credentials for AOrigin (from a URL or from
  // OnAuthorization). The caller's request keeps them when they are for the
  // call's origin or it has none of its own.
  void Learn(TIdHTTPRequest& ACaller, const TIdHTTPCredentials& ACredentials,
             const TIdHTTPOrigin& AOrigin);
  // The end of a call.
  void EndCall();

  // Whether ARequest may carry Proxy-Authorization.
  static bool MaySendProxyAuthorization(const TIdHTTPRequest& ARequest);
  // A response other than a challenge ends the tries of that kind of
  // challenge: the next one starts from the first try.
  static void RestartChallengeCounts(int AStatusCode, TIdHTTPRequest& ACaller,
                                     TIdProxyConnectionInfo& AProxy);

 private:
  // The credentials of the caller's request that may go to AOrigin.
  TIdHTTPCredentials CredentialsFor(const TIdHTTPRequest& ACaller,
                                    const TIdHTTPOrigin& AOrigin) const;
  // The origin that credentials held by the caller's request belong to.
  const TIdHTTPOrigin& OwnerOf(const TIdHTTPCredentials& ACredentials) const;

  bool FInCall = false;
  TIdHTTPOrigin FCallOrigin;
  // Credentials the client learned, and their origin.
  std::optional<TIdHTTPCredentials> FStored;
  TIdHTTPOrigin FStoredOrigin;
  // Credentials learned in this call for another origin than the call's,
  // which the caller's request did not take.
  std::optional<TIdHTTPCredentials> FLearnedElsewhere;
  TIdHTTPOrigin FLearnedElsewhereOrigin;
  // The caller's scheme as last seen, and its origin.
  const TIdAuthentication* FAuthFor = nullptr;
  TIdHTTPOrigin FAuthOrigin;
};
