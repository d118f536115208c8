/*
 * Maps scheme names to class references in one process-wide registry, taking a mutex around each
 * lookup and registration, with Basic added while static objects are initialized. Each
 * authentication object keeps its credentials in a header list, and keeps the challenge lines in a
 * second list created by the first SetChallenges. For Basic, DecideAuthStep reads the "Basic"
 * challenge set before it, stores the challenge's parameters in Params and takes the realm from
 * them. Authenticate then encodes the user name and password given through AssignUserName and
 * AssignPassword. RememberAuthentication copies a URI and those Params into a new item of a
 * manager.
 */
#include "http/IdAuthentication.h"

#include <mutex>

#include "base/Format.h"
#include "http/IdCoderMIME.h"
#include "util/IdGlobal.h"

namespace {

// A registry entry: the class registered under the entry's name.
class TAuthListObject : public TObject {
 public:
  explicit TAuthListObject(TIdAuthenticationClass AClass) : AuthClass(AClass) {}
  TIdAuthenticationClass AuthClass;
};

// The registry: scheme names (compared without regard to case) with their
// classes. Clients on several threads may look schemes up while an
// application registers one, hence the lock.
struct AuthRegistry {
  std::mutex Lock;
  TStringList Schemes;
  // RegisterAuthScheme hands its released entries to this list, which is set here to own its
  // objects.
  AuthRegistry() { Schemes.SetOwnsObjects(true); }
};

AuthRegistry& Registry() {
  // A function-local static is built on first use, so the registration below finds the registry
  // constructed whatever order static objects of other units take.
  static AuthRegistry registry;
  return registry;
}

// "Basic" is known from start-up on.
[[maybe_unused]] const bool BasicRegistered = [] {
  RegisterAuthScheme("Basic", AuthenticationClass<TIdBasicAuthentication>());
  return true;
}();

}  // namespace

void RegisterAuthScheme(std::string_view AScheme, TIdAuthenticationClass AClass) {
  AuthRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  int i = registry.Schemes.IndexOf(AScheme);
  if (i >= 0) {
    auto entry = static_cast<const TAuthListObject*>(registry.Schemes.Objects(i));
    // A taken name leaves the registry unchanged and raises an error that names the class already
    // registered.
    throw EIdAlreadyRegisteredAuthenticationMethod(
        Format("This authentication method is already registered with class name %s.",
               entry->AuthClass->ClassName));
  }
  registry.Schemes.AddObject(std::string(AScheme),
                             std::make_unique<TAuthListObject>(AClass).release());
}

TIdAuthenticationClass LookupAuthScheme(std::string_view AScheme) {
  AuthRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  int i = registry.Schemes.IndexOf(AScheme);
  // An unknown scheme gives null rather than an error.
  if (i < 0) return nullptr;
  return static_cast<const TAuthListObject*>(registry.Schemes.Objects(i))->AuthClass;
}

TIdAuthentication::TIdAuthentication() : FParams(std::make_unique<TIdHeaderList>()) {
  // Credentials are stored whole: folding a long line would change commas
  // and runs of blanks in a long password when the lines are joined again.
  FParams->SplitLongLines = false;
}

TIdAuthentication::~TIdAuthentication() {
  FChallenges.reset();
  FParams.reset();
}

void TIdAuthentication::AssignPassword(std::string_view APassword) {
  FParams->SetHeaderValue("Password", APassword);
}

void TIdAuthentication::AssignUserName(std::string_view AUserName) {
  FParams->SetHeaderValue("Username", AUserName);
}

void TIdAuthentication::ResetAuth() {
  // Only the try count is cleared here; the Basic override also clears FCurrentStep.
  FTryCount = 0;
}

std::string TIdAuthentication::ReadUserName() const {
  return FParams->HeaderValue("username");
}

std::string TIdAuthentication::ReadPassword() const {
  return FParams->HeaderValue("password");
}

void TIdAuthentication::SetChallenges(const TStringList& ALines) {
  // Created on the first call; later calls replace its lines with those of ALines.
  if (!FChallenges) FChallenges = std::make_unique<TIdHeaderList>();
  FChallenges->Assign(&ALines);
}

std::string TIdAuthentication::ChallengeFor(std::string_view AScheme) const {
  // Before any SetChallenges, every scheme yields an empty challenge.
  if (!FChallenges) return {};
  for (int i = 0; i < FChallenges->Count(); ++i) {
    // Only a line where AScheme is found at position 1 counts, and the first such line wins.
    if (TextPos(AScheme, FChallenges->Strings(i)) == 1) return FChallenges->Strings(i);
  }
  return {};
}

TIdBasicAuthentication::TIdBasicAuthentication() {
  FCurrentStep = 0;
}

TIdAuthDecision TIdBasicAuthentication::DecideAuthStep() {
  std::string challenge = ChallengeFor("Basic");
  // Drops the scheme word and its blank, leaving the parameters, such as realm="Site",
  // charset="UTF-8".
  TakeToken(challenge, " ");
  // The parameters are the pieces between ", "; walking positions keeps a
  // long challenge linear.
  std::string_view rest = challenge;
  while (!rest.empty()) {
    size_t comma = rest.find(", ");
    std::string item(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    size_t eq = item.find('=');
    // Only the first '=' becomes the list's name separator, so a value that holds '=' keeps it.
    if (eq != std::string::npos) item.replace(eq, 1, Params().NameSeparator);
    Params().Add(std::move(item));
  }
  std::string realm = Params().HeaderValue("realm");
  // Removes the first and last characters: for "Site" with its quotes (6 characters), 4 characters
  // from the second give Site.
  RealmText = SubText(realm, 2, int64_t(realm.size()) - 2);
  ++FTryCount;
  // Without a user name, the application is asked for credentials; otherwise the request is sent
  // with them.
  return ReadUserName().empty() ? adAskApplication : adSendRequest;
}

void TIdBasicAuthentication::ResetAuth() {
  TIdAuthentication::ResetAuth();
  FCurrentStep = 0;
}

std::string TIdBasicAuthentication::Authenticate() {
  // User "a" and password "b" give "a:b", then "Basic YTpi".
  return "Basic " + EncodeWithClass<TIdEncoderMIME>(ReadUserName() + ":" + ReadPassword());
}

TIdAuthenticationItem::TIdAuthenticationItem(TCollection* ACollection)
    : TCollectionItem(ACollection),
      FSavedURI(std::make_unique<TIdURI>()),
      FSavedValues(std::make_unique<TStringList>()) {}

TIdAuthenticationManager::TIdAuthenticationManager(TComponent* AOwner) : TIdBaseComponent(AOwner) {}

void RememberAuthentication(TIdAuthenticationManager& AManager,
                            const TIdAuthentication& AAuthentication, const TIdURI& AURI) {
  // A new item is added on each call, even when the URI was remembered before.
  auto item = AManager.Authentications().AddItem<TIdAuthenticationItem>();
  item->SavedURI().LoadText(AURI.FullText);
  item->SavedValues().Assign(&AAuthentication.Params());
}
