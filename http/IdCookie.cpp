#include "http/IdCookie.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/CaseText.h"
#include "base/Convert.h"
#include "base/DateTime.h"
#include "util/IdGlobal.h"

namespace {

// The name of an attribute item: the text before its first "="; an item
// without "=" has no name (it can only be a flag).
bool SplitAttribute(std::string_view AItem, std::string_view& AName, std::string_view& AValue) {
  size_t eq = AItem.find('=');
  if (eq == std::string_view::npos) return false;
  AName = AItem.substr(0, eq);
  AValue = AItem.substr(eq + 1);
  return true;
}

// The value of the first item named AName (without regard to case).
std::string AttributeValue(const TStringList& AItems, std::string_view AName) {
  for (int i = 0; i < AItems.Count(); ++i) {
    std::string_view name, value;
    if (SplitAttribute(AItems[i], name, value) && SameText(name, AName)) return std::string(value);
  }
  return {};
}

// A flag is present when some item equals its name (without regard to case).
bool HasFlag(const TStringList& AItems, std::string_view AName) {
  for (int i = 0; i < AItems.Count(); ++i) {
    if (SameText(AItems[i], AName)) return true;
  }
  return false;
}

// Items of a Set-Cookie value: trimmed pieces between ";", or the lines of a
// value without any ";". Positions instead of cutting the text piece by
// piece keep a long value linear.
void SplitItems(std::string_view AText, TStringList& AItems) {
  if (AText.find(';') == std::string_view::npos) {
    AItems.SetText(AText);
    return;
  }
  size_t start = 0;
  for (size_t semicolon = AText.find(';'); semicolon != std::string_view::npos;
       semicolon = AText.find(';', start)) {
    AItems.Add(TrimText(AText.substr(start, semicolon - start)));
    start = semicolon + 1;
  }
  if (start < AText.size()) AItems.Add(TrimText(AText.substr(start)));
}

// Rewrites each attribute item as NAME=value, the value being that of the
// first item of the same name; an item without "=" is upper-cased whole.
void NormalizeAttributes(TStringList& AItems) {
  std::unordered_map<std::string, std::string> firstValue;
  for (int i = 0; i < AItems.Count(); ++i) {
    std::string_view name, value;
    if (SplitAttribute(AItems[i], name, value)) firstValue.emplace(UpperCaseAscii(name), value);
  }
  for (int i = 0; i < AItems.Count(); ++i) {
    std::string_view name, value;
    if (SplitAttribute(AItems[i], name, value)) {
      std::string upper = UpperCaseAscii(name);
      AItems.Put(i, upper + "=" + firstValue[upper]);
    } else {
      AItems.Put(i, UpperCaseAscii(AItems[i]));
    }
  }
}

void AddPair(std::string& AText, std::string_view AName, std::string_view AValue) {
  if (AValue.empty()) return;
  if (!AText.empty()) AText += "; ";
  AText.append(AName).append("=").append(AValue);
}

// A domain key of a single label (".org", "."), under which one site could
// set cookies for a whole top-level domain.
bool IsSingleLabelKey(std::string_view ADomain) {
  if (ADomain.empty() || ADomain[0] != '.') return false;
  std::string_view label = ADomain.substr(1);
  if (!label.empty() && label.back() == '.') label.remove_suffix(1);
  return label.find('.') == std::string_view::npos;
}

// The key of a cookie in the domain index: domain key and name compared
// without regard to case. The length prefix keeps any pair of texts apart.
std::string IndexKey(std::string_view ADomain, std::string_view AName) {
  return std::to_string(ADomain.size()) + ":" + UpperCaseAscii(ADomain) + UpperCaseAscii(AName);
}

// Deletes the entry of ACookie from a domain's list, searching from its
// newest entry (the one a clean-up removes first).
bool RemoveEntry(TIdCookieList& ANames, const TIdNetscapeCookie* ACookie) {
  for (int n = ANames.Count() - 1; n >= 0; --n) {
    if (ANames.Cookie(n) == ACookie) {
      ANames.Delete(n);
      return true;
    }
  }
  return false;
}

// Holds the write lock of a cookie collection for a scope.
class WriteLock {
 public:
  explicit WriteLock(TMultiReadExclusiveWriteSynchronizer& ALock) : FLock(ALock) {
    FLock.BeginWrite();
  }
  ~WriteLock() { FLock.EndWrite(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& FLock;
};

// The latest date an expiry can name.
TDateTime LatestExpiry() {
  return EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0);
}

}  // namespace

// ---------------------------------------------------------------- Netscape

TIdNetscapeCookie::TIdNetscapeCookie(TCollection* ACollection) : TCollectionItem(ACollection) {}

TIdNetscapeCookie::~TIdNetscapeCookie() {
  if (auto cookies = dynamic_cast<TIdCookies*>(Collection())) cookies->RemoveFromIndex(this);
}

// The name/value pair is written whenever either part is set: a stored
// cookie takes over a newer one by parsing this text, and a pair left out
// would make the next attribute ("path=/") the cookie's name and value.
std::string TIdNetscapeCookie::ServerText() const {
  std::string text;
  if (!Name.empty() || !Value.empty()) text = Name + "=" + Value;
  AddPair(text, "path", Path);
  if (Dialect == 0) AddPair(text, "expires", Expires);
  AddPair(text, "domain", Domain);
  if (Secure) text += text.empty() ? "secure" : "; secure";
  return text;
}

void TIdNetscapeCookie::AssignExpiry(std::string_view AText) {
  Expires = AText;
}

std::string TIdNetscapeCookie::RequestPair() const {
  return Name + "=" + Value;
}

void TIdNetscapeCookie::ApplyAttributes(const TStringList& AAttributes) {
  Path = AttributeValue(AAttributes, "PATH");
  if (!Path.empty() && Path.front() == '"') Path.erase(0, 1);
  if (!Path.empty() && Path.back() == '"') Path.pop_back();
  AssignExpiry(AttributeValue(AAttributes, "EXPIRES"));
  Domain = AttributeValue(AAttributes, "DOMAIN");
  Secure = HasFlag(AAttributes, "SECURE");
}

// A host name accepts its own name and its parent domain with a leading
// dot; an address or a host without a dot only itself. A key of a single
// label is refused whatever the host.
bool TIdNetscapeCookie::AcceptableForHost(std::string_view AHost) const {
  if (IsSingleLabelKey(Domain)) return false;
  if (IsIPv4Text(AHost)) return Domain == AHost;
  if (LooksLikeHostName(AHost)) {
    if (LooksLikeHostName(Domain)) return Domain == AHost;
    return Domain == DomainPart(AHost);
  }
  return SameText(Domain, DomainPart(AHost));
}

void TIdNetscapeCookie::ParseServerText(std::string_view AText) {
  if (AText == SourceText) return;
  SourceText = AText;
  TStringList items;
  SplitItems(SourceText, items);
  Name.clear();
  Value.clear();
  if (items.Count() > 0) {
    std::string_view name, value;
    if (SplitAttribute(items[0], name, value)) {
      Name = name;
      Value = value;
    }
    items.Delete(0);
  }
  NormalizeAttributes(items);
  ApplyAttributes(items);
}

void TIdNetscapeCookie::Assign(const TPersistent* ASource) {
  auto source = dynamic_cast<const TIdCookieRFC2109*>(ASource);
  if (source == nullptr) return;
  ParseServerText(source->ServerText());
  // The server text names the expiry only in the Netscape dialect; without
  // this a replacement dated in the past (how servers delete a cookie)
  // would leave the stored cookie alive for good.
  Expires = source->Expires;
  Dialect = source->Dialect;
}

// ---------------------------------------------------------------- RFC 2109

TIdCookieRFC2109::TIdCookieRFC2109(TCollection* ACollection) : TIdNetscapeCookie(ACollection) {
  Dialect = 1;
}

std::string TIdCookieRFC2109::ServerText() const {
  std::string text = TIdNetscapeCookie::ServerText();
  if (MaxAge >= 0 && Expires.empty()) AddPair(text, "max-age", IntToStr(MaxAge));
  AddPair(text, "comment", Comment);
  AddPair(text, "version", Version);
  return text;
}

void TIdCookieRFC2109::AssignExpiry(std::string_view AText) {
  if (!AText.empty()) {
    try {
      double seconds = (InternetDateToLocal(AText) - Now()) * SecsPerDay;
      MaxAge = int64_t(std::trunc(seconds));
    } catch (const Exception&) {
      // Without the local zone the lifetime stays as it was.
    }
  }
  TIdNetscapeCookie::AssignExpiry(AText);
}

void TIdCookieRFC2109::ApplyAttributes(const TStringList& AAttributes) {
  TIdNetscapeCookie::ApplyAttributes(AAttributes);
  MaxAge = StrToInt64Def(AttributeValue(AAttributes, "MAX-AGE"), -1);
  Version = AttributeValue(AAttributes, "VERSION");
  Comment = AttributeValue(AAttributes, "COMMENT");
  if (!Expires.empty()) return;
  Dialect = 0;
  if (MaxAge < 0) return;
  // A lifetime beyond the last representable date expires on that date.
  TDateTime expiry = std::min(Now() + double(MaxAge) / SecsPerDay, LatestExpiry());
  AssignExpiry(FormatInternetDate(expiry, false));
}

// ---------------------------------------------------------------- RFC 2965

TIdCookieRFC2965::TIdCookieRFC2965(TCollection* ACollection) : TIdCookieRFC2109(ACollection) {
  Dialect = 2;
}

void TIdCookieRFC2965::SetPortEntry(int AIndex, int32_t APort) {
  if (AIndex < 0 || size_t(AIndex) > PortList.size()) throw EIdException("Index out of range.");
  if (size_t(AIndex) == PortList.size()) {
    PortList.push_back(APort);
  } else {
    PortList[size_t(AIndex)] = APort;
  }
}

// Port absent: 80. Port "p1,p2 p3" in quotes: those ports (a piece that is
// not an integer raises the conversion error). Empty pieces between
// separators are skipped.
void TIdCookieRFC2965::ApplyAttributes(const TStringList& AAttributes) {
  TIdCookieRFC2109::ApplyAttributes(AAttributes);
  CommentURL = AttributeValue(AAttributes, "CommentURL");
  Discard = HasFlag(AAttributes, "DISCARD");
  std::string port = AttributeValue(AAttributes, "Port");
  if (port.empty()) {
    SetPortEntry(0, 80);
    return;
  }
  if (port.front() != '"' || port.back() != '"') return;
  std::string_view inner = std::string_view(port).substr(1);
  if (!inner.empty()) inner.remove_suffix(1);
  int count = 0;
  size_t start = 0;
  while (start <= inner.size()) {
    size_t end = inner.find_first_of(", ", start);
    if (end == std::string_view::npos) end = inner.size();
    std::string_view piece = inner.substr(start, end - start);
    if (!piece.empty()) SetPortEntry(count++, StrToInt(piece));
    start = end + 1;
  }
  if (count == 0) SetPortEntry(0, 80);
}

// ---------------------------------------------------------------- lists

TIdNetscapeCookie* TIdCookieList::Cookie(int AIndex) const {
  return static_cast<TIdNetscapeCookie*>(Objects(AIndex));
}

TIdCookieList* TIdCookieList::DomainList(int AIndex) const {
  return static_cast<TIdCookieList*>(Objects(AIndex));
}

// ---------------------------------------------------------------- collection

TIdCookies::TIdCookies(TPersistent* AOwner) : TOwnedCollection(AOwner) {
  FDomainIndex.SetOwnsObjects(true);
}

// The index goes first: every cookie goes with the collection anyway, and
// each leaving an emptied index is a constant-time step.
TIdCookies::~TIdCookies() {
  FByKey.clear();
  FKeyOf.clear();
  FDomainIndex.Clear();
  Clear();
}

TCollectionItem* TIdCookies::NewItem() {
  return AddRfc2109Cookie();
}

// Items join and leave under the write lock, so a collection shared by
// clients on several threads stays whole.
TIdCookieRFC2109* TIdCookies::AddRfc2109Cookie() {
  WriteLock lock(FLock);
  return AddItem<TIdCookieRFC2109>();
}

TIdCookieRFC2965* TIdCookies::AddRfc2965Cookie() {
  WriteLock lock(FLock);
  return AddItem<TIdCookieRFC2965>();
}

TIdNetscapeCookie* TIdCookies::Cookie(int AIndex) const {
  return static_cast<TIdNetscapeCookie*>(Items(AIndex));
}

TIdCookieList* TIdCookies::LockIndex(TIdCookieAccess AAccess) {
  switch (AAccess) {
    case caRead:
      FLock.BeginRead();
      break;
    case caWrite:
      FLock.BeginWrite();
      break;
  }
  return &FDomainIndex;
}

void TIdCookies::UnlockIndex(TIdCookieAccess AAccess) {
  switch (AAccess) {
    case caRead:
      FLock.EndRead();
      break;
    case caWrite:
      FLock.EndWrite();
      break;
  }
}

TIdNetscapeCookie* TIdCookies::IndexCookie(TIdNetscapeCookie* ACookie) {
  WriteLock lock(FLock);

  int d = FDomainIndex.IndexOf(ACookie->Domain);
  if (d < 0) {
    d = FDomainIndex.AddObject(ACookie->Domain, std::make_unique<TIdCookieList>().release());
  }
  std::string key = IndexKey(ACookie->Domain, ACookie->Name);
  auto found = FByKey.find(key);
  if (found == FByKey.end()) {
    FDomainIndex.DomainList(d)->AddObject(ACookie->Name, ACookie);
    FByKey.emplace(key, ACookie);
    FKeyOf.emplace(ACookie, std::move(key));
    return ACookie;
  }
  TIdNetscapeCookie* stored = found->second;
  stored->Assign(ACookie);
  DestroyCookie(ACookie);
  return stored;
}

// Searched from the newest: refused and merged cookies are the newest, and
// a clean-up walks each domain from its newest cookie down.
void TIdCookies::DestroyCookie(TIdNetscapeCookie* ACookie) {
  WriteLock lock(FLock);
  for (int i = Count() - 1; i >= 0; --i) {
    if (Items(i) == ACookie) {
      Delete(i);
      return;
    }
  }
}

// The entry is found by identity: a stored cookie that took over a newer
// one may have had its Name or Domain respelled since it was indexed.
void TIdCookies::RemoveFromIndex(TIdNetscapeCookie* ACookie) {
  WriteLock lock(FLock);
  auto indexed = FKeyOf.find(ACookie);
  if (indexed == FKeyOf.end()) return;
  FByKey.erase(indexed->second);
  FKeyOf.erase(indexed);
  int d = FDomainIndex.IndexOf(ACookie->Domain);
  if (d >= 0 && RemoveEntry(*FDomainIndex.DomainList(d), ACookie)) return;
  for (int i = 0; i < FDomainIndex.Count(); ++i) {
    if (RemoveEntry(*FDomainIndex.DomainList(i), ACookie)) return;
  }
}
