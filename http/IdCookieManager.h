// TIdCookieManager: the in-memory cookie store an HTTP client talks to.
//
// Set-Cookie and Set-Cookie2 values are stored with the host that sent
// them; BuildCookieHeader gives the Cookie header value for a request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/IdCookie.h"
#include "http/IdURI.h"
#include "tcp/IdComponent.h"

using TOnManagerEvent = std::function<void(TObject* ASender, TIdCookies* ACookieCollection)>;
using TOnNewCookieEvent =
    std::function<void(TObject* ASender, TIdCookieRFC2109* ACookie, bool& VAccept)>;

class TIdCookieManager : public TIdBaseComponent {
 public:
  explicit TIdCookieManager(TComponent* AOwner = nullptr);
  ~TIdCookieManager() override;

  // One Set-Cookie value from a response of AHost.
  void StoreServerCookie(std::string_view ACookie, std::string_view AHost);
  // One Set-Cookie2 value from a response of AHost. A quoted port list
  // with a piece that is not an integer raises EConvertError.
  void StoreServerCookie2(std::string_view ACookie, std::string_view AHost);
  // The Cookie header value for a request to AURI (its Host and Path);
  // empty when no cookie applies. Secure cookies only when ASecure.
  std::string BuildCookieHeader(const TIdURI& AURI, bool ASecure);
  // Destroys every cookie whose expiry has passed.
  void RemoveExpiredCookies();

  TIdCookies& CookieCollection() { return *FCookieCollection; }

  TOnManagerEvent OnCreate;
  TOnManagerEvent OnDestroy;
  TOnNewCookieEvent OnNewCookie;

 protected:
  virtual void NotifyCreate();
  virtual void NotifyDestroy();
  // Fires OnNewCookie with VAccept preset to true.
  virtual bool AskNewCookie(TIdCookieRFC2109* ACookie);

 private:
  void AcceptCookie(TIdCookieRFC2109* ACookie, std::string_view ACookieText,
                    std::string_view AHost);

  std::unique_ptr<TIdCookies> FCookieCollection;
};
