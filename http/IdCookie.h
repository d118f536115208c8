// Cookies: the Netscape, RFC 2109 and RFC 2965 cookie items, the name
// lists of the domain index, and the collection that owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Collection.h"
#include "base/Locks.h"
#include "base/Strings.h"
#include "util/IdException.h"

class TIdCookies;

// A cookie as set by a Set-Cookie value (Netscape form).
class TIdNetscapeCookie : public TCollectionItem {
 public:
  explicit TIdNetscapeCookie(TCollection* ACollection);
  // Removes the cookie from its collection's domain index first.
  ~TIdNetscapeCookie() override;

  // "name=value; path=..; expires=..; domain=..; secure".
  virtual std::string ServerText() const;
  // Stores the expiry text.
  virtual void AssignExpiry(std::string_view AText);
  virtual std::string ServerTextAlias() const { return ServerText(); }
  // "name=value" as sent in the Cookie header.
  virtual std::string RequestPair() const;
  // Reads path, expires, domain and secure from the attribute items.
  virtual void ApplyAttributes(const TStringList& AAttributes);
  // Whether the cookie's Domain is acceptable from a server at AHost.
  virtual bool AcceptableForHost(std::string_view AHost) const;

  // Parses a Set-Cookie value (a no-op for the text parsed last).
  void ParseServerText(std::string_view AText);
  // Takes over a TIdCookieRFC2109 (or descendant) by parsing its
  // ServerText and copying its Dialect; other sources copy nothing.
  void Assign(const TPersistent* ASource) override;

  std::string SourceText;
  std::string Domain;   // the domain key of the index
  std::string Expires;  // Internet date text; empty for none
  std::string Name;
  std::string Path;
  bool Secure = false;
  std::string Value;
  // 0 Netscape, 1 RFC 2109, 2 RFC 2965.
  uint8_t Dialect = 0;
};

class TIdCookieRFC2109 : public TIdNetscapeCookie {
 public:
  explicit TIdCookieRFC2109(TCollection* ACollection);

  std::string ServerText() const override;
  // Also derives MaxAge from the date.
  void AssignExpiry(std::string_view AText) override;
  void ApplyAttributes(const TStringList& AAttributes) override;

  int64_t MaxAge = -1;  // seconds; -1 for none
  std::string Version;
  std::string Comment;
};

class TIdCookieRFC2965 : public TIdCookieRFC2109 {
 public:
  explicit TIdCookieRFC2965(TCollection* ACollection);

  void ApplyAttributes(const TStringList& AAttributes) override;
  // Sets entry AIndex (0..size; size appends); other indexes raise
  // EIdException "Index out of range.".
  void SetPortEntry(int AIndex, int32_t APort);

  std::string CommentURL;
  bool Discard = false;
  std::vector<int32_t> PortList;
};

// Keys with an object each, unsorted, looked up without regard to case:
// the domain index (domain key -> TIdCookieList of that domain) and each
// domain's list (cookie name -> cookie).
class TIdCookieList : public TStringList {
 public:
  TIdNetscapeCookie* Cookie(int AIndex) const;
  TIdCookieList* DomainList(int AIndex) const;
};

enum TIdCookieAccess { caRead, caWrite };

// Owns every cookie, with the domain index and its lock. The lock allows
// many readers or one writer; the writer may lock again.
class TIdCookies : public TOwnedCollection {
 public:
  explicit TIdCookies(TPersistent* AOwner);
  ~TIdCookies() override;

  TIdCookieRFC2109* AddRfc2109Cookie();
  TIdCookieRFC2965* AddRfc2965Cookie();

  // Takes the lock for AAccess and returns the domain index.
  TIdCookieList* LockIndex(TIdCookieAccess AAccess);
  void UnlockIndex(TIdCookieAccess AAccess);

  // Enters ACookie into the domain index; when the domain already holds a
  // cookie of that name, that one takes over ACookie's content and ACookie
  // is destroyed. Returns the cookie that stays indexed.
  TIdNetscapeCookie* IndexCookie(TIdNetscapeCookie* ACookie);

  // Removes ACookie (one of this collection's) and destroys it.
  void DestroyCookie(TIdNetscapeCookie* ACookie);

  TIdNetscapeCookie* Cookie(int AIndex) const;

 protected:
  TCollectionItem* NewItem() override;

 private:
  friend class TIdNetscapeCookie;
  void RemoveFromIndex(TIdNetscapeCookie* ACookie);

  TMultiReadExclusiveWriteSynchronizer FLock;
  TIdCookieList FDomainIndex;
  // The indexed cookies by domain key and name (both upper-cased), and the
  // key of each: the lists alone make a lookup scan every name of a domain,
  // which a server sending many cookies turns into quadratic work.
  std::unordered_map<std::string, TIdNetscapeCookie*> FByKey;
  std::unordered_map<const TIdNetscapeCookie*, std::string> FKeyOf;
};
