// Which responses redirect a request, and with which method the request
// goes on. The credentials that may follow a redirect are the business of
// IdHTTPCredentialPolicy.
#pragma once

#include <string>

#include "http/IdHTTPRecords.h"

// Only a 3xx status other than 304 with a Location redirects. A Location on
// any other status (201 Created names the new resource) leaves the status
// what it is, and a 3xx without one has nowhere to lead: it is an error
// status like any other.
bool IsRedirect(int AStatusCode, const std::string& ALocation);

// The method of the pass after a redirect: a 303 says "see other", to be
// fetched with GET and without the request's body (HEAD stays HEAD); every
// other redirect repeats the method, and a body goes along again.
TIdHTTPMethod MethodAfterRedirect(int AStatusCode, TIdHTTPMethod AMethod);
