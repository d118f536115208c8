/*
 * Decides redirects by status code and Location alone; a 303 turns any method but HEAD into GET.
 */
#include "http/IdHTTPRedirectPolicy.h"

bool IsRedirect(int AStatusCode, const std::string& ALocation) {
  return AStatusCode / 100 == 3 && AStatusCode != 304 && !ALocation.empty();
}

TIdHTTPMethod MethodAfterRedirect(int AStatusCode, TIdHTTPMethod AMethod) {
  if (AStatusCode == 303 && AMethod != hvHead) return hvGet;
  return AMethod;
}
