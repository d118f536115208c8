// Authentication schemes for 401/407 challenges: the process-wide scheme
// registry, the abstract scheme, HTTP Basic, and the record an
// authentication manager keeps of a completed authentication.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/Collection.h"
#include "base/Persistent.h"
#include "base/Strings.h"
#include "http/IdHeaderList.h"
#include "http/IdURI.h"
#include "tcp/IdComponent.h"
#include "util/IdException.h"

class EIdAlreadyRegisteredAuthenticationMethod : public EIdException {
 public:
  using EIdException::EIdException;
};

enum TIdAuthDecision { adAskApplication, adSendRequest, adGiveUp };

class TIdAuthentication;

// A class reference to TIdAuthentication or a descendant: its name and its
// constructor. Obtain one with AuthenticationClass<T>().
struct TIdAuthenticationClassInfo {
  std::string ClassName;
  std::unique_ptr<TIdAuthentication> (*Create)();
};
using TIdAuthenticationClass = const TIdAuthenticationClassInfo*;

template <class T>
TIdAuthenticationClass AuthenticationClass() {
  static const TIdAuthenticationClassInfo info{
      T().ClassName(),
      []() -> std::unique_ptr<TIdAuthentication> { return std::make_unique<T>(); }};
  return &info;
}

// One scheme. Params holds "Username", "Password" and the parameters of the
// last challenge as "name: value" lines.
class TIdAuthentication : public TPersistent {
 public:
  TIdAuthentication();
  ~TIdAuthentication() override;
  TIdAuthentication(const TIdAuthentication&) = delete;
  TIdAuthentication& operator=(const TIdAuthentication&) = delete;

  virtual TIdAuthDecision DecideAuthStep() = 0;
  virtual int StepCount() const { return 0; }
  virtual void AssignPassword(std::string_view APassword);
  virtual void AssignUserName(std::string_view AUserName);
  // Back to the first step: TryCount 0.
  virtual void ResetAuth();
  // The value of the Authorization header.
  virtual std::string Authenticate() = 0;
  virtual bool QueryFlag() = 0;

  TIdAuthDecision NextAuthStep() { return DecideAuthStep(); }
  std::string ReadUserName() const;
  std::string ReadPassword() const;
  // Replaces Challenges (created on first use) with a copy of ALines.
  void SetChallenges(const TStringList& ALines);
  // The first challenge line that begins with AScheme (case-sensitive).
  std::string ChallengeFor(std::string_view AScheme) const;

  // Decisions taken since creation or the last ResetAuth.
  int TryCount() const { return FTryCount; }
  // Completed-step mark, 0 after creation and ResetAuth.
  int CurrentStep() const { return FCurrentStep; }
  TIdHeaderList& Params() { return *FParams; }
  const TIdHeaderList& Params() const { return *FParams; }
  // Null before the first SetChallenges.
  TIdHeaderList* Challenges() const { return FChallenges.get(); }

 protected:
  int FTryCount = 0;
  int FCurrentStep = 0;

 private:
  std::unique_ptr<TIdHeaderList> FParams;
  std::unique_ptr<TIdHeaderList> FChallenges;
};

// HTTP Basic: "Basic " + Base64 of user name ":" password.
class TIdBasicAuthentication : public TIdAuthentication {
 public:
  TIdBasicAuthentication();

  TIdAuthDecision DecideAuthStep() override;
  int StepCount() const override { return 1; }
  void ResetAuth() override;
  std::string Authenticate() override;
  bool QueryFlag() override { return false; }

  // The realm of the last challenge, without its quotes.
  std::string RealmText;
};

// Adds AClass under AScheme; raises EIdAlreadyRegisteredAuthenticationMethod
// when the name (without regard to case) is taken.
void RegisterAuthScheme(std::string_view AScheme, TIdAuthenticationClass AClass);
// The class registered under AScheme (without regard to case), or null.
TIdAuthenticationClass LookupAuthScheme(std::string_view AScheme);

// A completed authentication as an authentication manager keeps it.
class TIdAuthenticationItem : public TCollectionItem {
 public:
  explicit TIdAuthenticationItem(TCollection* ACollection);

  TIdURI& SavedURI() { return *FSavedURI; }
  TStringList& SavedValues() { return *FSavedValues; }

 private:
  std::unique_ptr<TIdURI> FSavedURI;
  std::unique_ptr<TStringList> FSavedValues;
};

// Keeps completed authentications. Nothing in the system attaches one to a
// client; it exists for applications that want to reuse credentials.
class TIdAuthenticationManager : public TIdBaseComponent {
 public:
  explicit TIdAuthenticationManager(TComponent* AOwner = nullptr);

  TCollection& Authentications() { return FAuthentications; }

 private:
  TCollection FAuthentications;
};

// Adds an item to AManager with the full text of AURI and a copy of the
// scheme's Params.
void RememberAuthentication(TIdAuthenticationManager& AManager,
                            const TIdAuthentication& AAuthentication, const TIdURI& AURI);
