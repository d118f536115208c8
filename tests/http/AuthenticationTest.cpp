/*
 * Checks the authentication scheme registry and the Basic scheme. The registry is used through
 * free functions: a name is looked up in any letter case, a second class for a taken name raises
 * an error, and a found class reference creates instances. Basic keeps its user name and password
 * as "Name: value" lines in Params, reads its realm and parameters from the challenge chosen by
 * scheme word, and counts tries and steps. The last test hands a Basic instance and a URI to an
 * authentication manager and reads the saved item back.
 */
#include "http/IdAuthentication.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives up at every step and authenticates as the fixed text "Dummy", so an instance made through
// the registry can be told apart by its result.
class DummyAuthentication : public TIdAuthentication {
 public:
  TIdAuthDecision DecideAuthStep() override { return adGiveUp; }
  std::string Authenticate() override { return "Dummy"; }
  bool QueryFlag() override { return false; }
};

TEST(AuthRegistry, BasicIsRegisteredAtStartUp) {
  for (const char* name : {"Basic", "basic", "BASIC"}) {
    EXPECT_EQ(LookupAuthScheme(name), AuthenticationClass<TIdBasicAuthentication>()) << name;
  }
  // Unknown names and the empty name find nothing.
  EXPECT_EQ(LookupAuthScheme("Digest"), nullptr);
  EXPECT_EQ(LookupAuthScheme(""), nullptr);
}

// "basic" is already held by Basic in another letter case, so registering the dummy under it fails
// with a message naming the class already held, and Basic stays registered.
TEST(AuthRegistry, SecondRegistrationNamesTheRegisteredClass) {
  ExpectError<EIdAlreadyRegisteredAuthenticationMethod>(
      [&] { RegisterAuthScheme("basic", AuthenticationClass<DummyAuthentication>()); },
      "This authentication method is already registered with class name "
      "TIdBasicAuthentication.");
  EXPECT_EQ(LookupAuthScheme("Basic"), AuthenticationClass<TIdBasicAuthentication>());
}

// Registered under "X-Dummy" and found as "x-dummy"; Create builds the dummy, as the "Dummy"
// result shows.
TEST(AuthRegistry, RegisteredClassesAreCreatedFromTheirReference) {
  RegisterAuthScheme("X-Dummy", AuthenticationClass<DummyAuthentication>());
  TIdAuthenticationClass cls = LookupAuthScheme("x-dummy");
  ASSERT_NE(cls, nullptr);
  auto auth = cls->Create();
  EXPECT_EQ(auth->Authenticate(), "Dummy");
}

struct AuthenticateCase {
  const char* User;
  const char* Password;
  const char* Expected;
};

class BasicAuthenticate : public testing::TestWithParam<AuthenticateCase> {};

// The result is "Basic " followed by the base64 of user, colon and password. With both empty only
// the colon is encoded, giving "Og==".
TEST_P(BasicAuthenticate, Value) {
  TIdBasicAuthentication auth;
  auth.AssignUserName(GetParam().User);
  auth.AssignPassword(GetParam().Password);
  EXPECT_EQ(auth.Authenticate(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BasicAuthenticate,
                         testing::Values(AuthenticateCase{"Aladdin", "open sesame",
                                                          "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
                                         AuthenticateCase{"", "", "Basic Og=="},
                                         AuthenticateCase{"u", "", "Basic dTo="}));

// A long passphrase with commas and double blanks must come back as it
// went in; folding the Params line would alter it.
TEST(BasicAuthentication, LongCredentialsAreKeptExactly) {
  // The 29-character phrase grows by 12 characters in each of 15 passes, to 209 characters.
  std::string password = "correct,horse  battery,staple";
  while (password.size() < 200)
    password += ",more  words";
  TIdBasicAuthentication auth;
  auth.AssignUserName("user");
  auth.AssignPassword(password);
  EXPECT_EQ(auth.ReadPassword(), password);
  // Despite the commas and double blanks, Params holds just the user and password lines.
  EXPECT_EQ(auth.Params().Count(), 2);
}

// Assigning an empty user name removes its line rather than leaving "Username: " behind, so one
// line remains.
TEST(BasicAuthentication, CredentialsLiveInParams) {
  TIdBasicAuthentication auth;
  auth.AssignUserName("alice");
  auth.AssignPassword("pw");
  EXPECT_EQ(auth.Params()[0], "Username: alice");
  EXPECT_EQ(auth.Params()[1], "Password: pw");
  EXPECT_EQ(auth.ReadUserName(), "alice");
  auth.AssignUserName("");
  EXPECT_EQ(auth.ReadUserName(), "");
  EXPECT_EQ(auth.Params().Count(), 1);
}

// Without challenges, Challenges() is null and no challenge is found. ChallengeFor picks the line
// for its scheme among several. With no user name set, DecideAuthStep asks the application, stores
// the realm without quotes and keeps each parameter with its quotes in Params.
TEST(BasicAuthentication, ChallengeGivesTheRealm) {
  TIdBasicAuthentication auth;
  EXPECT_EQ(auth.Challenges(), nullptr);
  EXPECT_EQ(auth.ChallengeFor("Basic"), "");
  TStringList challenges;
  challenges.Add("Digest realm=\"d\", nonce=\"1\"");
  challenges.Add("Basic realm=\"Members Only\", charset=\"UTF-8\"");
  auth.SetChallenges(challenges);
  EXPECT_EQ(auth.ChallengeFor("Basic"), "Basic realm=\"Members Only\", charset=\"UTF-8\"");
  EXPECT_EQ(auth.DecideAuthStep(), adAskApplication);
  EXPECT_EQ(auth.RealmText, "Members Only");
  EXPECT_EQ(auth.Params().HeaderValue("realm"), "\"Members Only\"");
  EXPECT_EQ(auth.Params().HeaderValue("charset"), "\"UTF-8\"");
}

// One realm plus 50000 further parameters make 50001 entries, and the realm must still be read
// from the front.
TEST(BasicAuthentication, LongChallengeIsSplitIntoParams) {
  std::string challenge = "Basic realm=\"r\"";
  for (int i = 0; i < 50000; ++i)
    challenge += ", p=1";
  TStringList challenges;
  challenges.Add(challenge);
  TIdBasicAuthentication auth;
  auth.SetChallenges(challenges);
  auth.DecideAuthStep();
  EXPECT_EQ(auth.RealmText, "r");
  EXPECT_EQ(auth.Params().Count(), 50001);
}

// The registry lookup ignores case but ChallengeFor does not. A "basic" challenge is therefore not
// found, so with a user name set DecideAuthStep sends the request and no realm is read.
TEST(BasicAuthentication, LowerCaseSchemeWordIsNotAChallengeForBasic) {
  TIdBasicAuthentication auth;
  TStringList challenges;
  challenges.Add("basic realm=\"x\"");
  auth.SetChallenges(challenges);
  EXPECT_NE(LookupAuthScheme("basic"), nullptr);
  EXPECT_EQ(auth.ChallengeFor("Basic"), "");
  auth.AssignUserName("u");
  EXPECT_EQ(auth.DecideAuthStep(), adSendRequest);
  EXPECT_EQ(auth.RealmText, "");
}

// Each of three NextAuthStep calls sends the request, raising TryCount to 3, while there is one
// step, still at index 0. ResetAuth zeroes TryCount but keeps the realm read from the challenge.
TEST(BasicAuthentication, TryCountAndReset) {
  TIdBasicAuthentication auth;
  auth.AssignUserName("u");
  TStringList challenges;
  challenges.Add("Basic realm=\"r\"");
  auth.SetChallenges(challenges);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(auth.NextAuthStep(), adSendRequest);
  EXPECT_EQ(auth.TryCount(), 3);
  EXPECT_EQ(auth.StepCount(), 1);
  EXPECT_EQ(auth.CurrentStep(), 0);
  auth.ResetAuth();
  EXPECT_EQ(auth.TryCount(), 0);
  EXPECT_EQ(auth.RealmText, "r");
}

// The saved item keeps the URI's host and path, and the credentials as CRLF-ended lines.
TEST(AuthenticationManager, RememberAuthentication) {
  TIdAuthenticationManager manager;
  TIdBasicAuthentication auth;
  auth.AssignUserName("u");
  auth.AssignPassword("p");
  TIdURI uri("http://h/secret/");
  RememberAuthentication(manager, auth, uri);
  ASSERT_EQ(manager.Authentications().Count(), 1);
  auto item = static_cast<TIdAuthenticationItem*>(manager.Authentications().Items(0));
  EXPECT_EQ(item->SavedURI().Host, "h");
  EXPECT_EQ(item->SavedURI().Path, "/secret/");
  EXPECT_EQ(item->SavedValues().Text(), "Username: u\r\nPassword: p\r\n");
}

}  // namespace
