#include "http/IdCookieManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/CaseText.h"
#include "util/IdGlobal.h"
#include "util/PublicSuffix.h"

namespace {

// Holds the index of a cookie collection locked for a scope.
class IndexLock {
 public:
  IndexLock(TIdCookies& ACookies, TIdCookieAccess AAccess)
      : FCookies(ACookies), FAccess(AAccess), FIndex(ACookies.LockIndex(AAccess)) {}
  ~IndexLock() { FCookies.UnlockIndex(FAccess); }
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;

  TIdCookieList& Index() const { return *FIndex; }

 private:
  TIdCookies& FCookies;
  TIdCookieAccess FAccess;
  TIdCookieList* FIndex;
};

// A domain key applies to the host itself, or to every host under it when
// it begins with a dot.
bool DomainMatches(std::string_view AUpperHost, std::string_view AKey) {
  std::string key = UpperCaseAscii(AKey);
  return AUpperHost == key || (!key.empty() && key[0] == '.' && AUpperHost.ends_with(key));
}

}  // namespace

TIdCookieManager::TIdCookieManager(TComponent* AOwner)
    : TIdBaseComponent(AOwner), FCookieCollection(std::make_unique<TIdCookies>(this)) {
  NotifyCreate();
}

TIdCookieManager::~TIdCookieManager() {
  try {
    RemoveExpiredCookies();
  } catch (const Exception&) {
    // Without the local zone nothing can be judged expired; all cookies go
    // with the collection anyway.
  }
  NotifyDestroy();
  FCookieCollection.reset();
}

void TIdCookieManager::NotifyCreate() {
  if (OnCreate) OnCreate(this, FCookieCollection.get());
}

void TIdCookieManager::NotifyDestroy() {
  if (OnDestroy) OnDestroy(this, FCookieCollection.get());
}

bool TIdCookieManager::AskNewCookie(TIdCookieRFC2109* ACookie) {
  bool accept = true;
  if (OnNewCookie) OnNewCookie(this, ACookie, accept);
  return accept;
}

void TIdCookieManager::StoreServerCookie(std::string_view ACookie, std::string_view AHost) {
  AcceptCookie(FCookieCollection->AddRfc2109Cookie(), ACookie, AHost);
}

void TIdCookieManager::StoreServerCookie2(std::string_view ACookie, std::string_view AHost) {
  AcceptCookie(FCookieCollection->AddRfc2965Cookie(), ACookie, AHost);
}

namespace {

// A Domain that is a public suffix would hand the cookie to every site
// under it. It is refused, unless the host is that suffix itself: then the
// cookie is the host's alone (RFC 6265 5.3, step 5). False when the cookie
// is refused. A domain of one label is left to AcceptableForHost, which
// refuses it as a key and takes it as the host's own name.
bool ConfineToPublicSuffix(TIdNetscapeCookie& ACookie, std::string_view AHost) {
  std::string_view domain = ACookie.Domain;
  if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  if (domain.find('.') == std::string_view::npos || IsIPv4Text(domain)) return true;
  if (!IsPublicSuffix(domain)) return true;
  if (!SameText(domain, AHost)) return false;
  ACookie.Domain = AHost;
  return true;
}

}  // namespace

// A new cookie that is refused, or whose parse fails, goes at once and
// leaves every stored cookie as it was.
void TIdCookieManager::AcceptCookie(TIdCookieRFC2109* ACookie, std::string_view ACookieText,
                                    std::string_view AHost) {
  bool accepted = false;
  try {
    ACookie->ParseServerText(ACookieText);
    if (ACookie->Domain.empty()) ACookie->Domain = AHost;
    accepted = ConfineToPublicSuffix(*ACookie, AHost) && ACookie->AcceptableForHost(AHost) &&
               AskNewCookie(ACookie);
  } catch (...) {
    FCookieCollection->DestroyCookie(ACookie);
    throw;
  }
  if (accepted) {
    FCookieCollection->IndexCookie(ACookie);
  } else {
    FCookieCollection->DestroyCookie(ACookie);
  }
}

// An expiry text that does not parse reads as the local zone offset, a
// date long past, so such a cookie goes at the first clean-up.
void TIdCookieManager::RemoveExpiredCookies() {
  IndexLock lock(*FCookieCollection, caWrite);
  TIdCookieList& index = lock.Index();
  TDateTime now = Now();
  for (int d = 0; d < index.Count(); ++d) {
    TIdCookieList* names = index.DomainList(d);
    for (int n = names->Count() - 1; n >= 0; --n) {
      TIdNetscapeCookie* cookie = names->Cookie(n);
      if (!cookie->Expires.empty() && now > InternetDateToLocal(cookie->Expires)) {
        FCookieCollection->DestroyCookie(cookie);
      }
    }
  }
}

// Cookies are ordered by path, later paths (in case-insensitive order)
// first; cookies of equal paths keep the order in which they were found.
std::string TIdCookieManager::BuildCookieHeader(const TIdURI& AURI, bool ASecure) {
  RemoveExpiredCookies();
  IndexLock lock(*FCookieCollection, caRead);
  TIdCookieList& index = lock.Index();
  std::string host = UpperCaseAscii(AURI.Host);
  std::vector<const TIdNetscapeCookie*> candidates;
  for (int d = 0; d < index.Count(); ++d) {
    if (!DomainMatches(host, index[d])) continue;
    TIdCookieList* names = index.DomainList(d);
    for (int n = names->Count() - 1; n >= 0; --n) {
      const TIdNetscapeCookie* cookie = names->Cookie(n);
      if (cookie->Path.empty() || !std::string_view(AURI.Path).starts_with(cookie->Path)) continue;
      if (cookie->Secure && !ASecure) continue;
      if (cookie->Value.empty()) continue;
      candidates.push_back(cookie);
    }
  }
  // One stable sort instead of an insertion per cookie: a server can set
  // many cookies.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TIdNetscapeCookie* a, const TIdNetscapeCookie* b) {
                     return CompareText(a->Path, b->Path) > 0;
                   });
  std::string header;
  for (const TIdNetscapeCookie* cookie : candidates) {
    if (!header.empty()) header += "; ";
    header += cookie->RequestPair();
  }
  return header;
}
