// --parallel: the URLs of one command fetched on worker threads.
#pragma once

#include <functional>
#include <iosfwd>

#include "app/cli/CliFetch.h"

class TIdCookieManager;

// Fetches the URLs of AOptions on up to ParallelMax worker threads, each
// with a client of its own (its own keep-alive connection, and its own
// cookies unless ACookies gives a store for all),
// taking the next URL as soon as it is free. AEmit receives each URL's
// result in the order of the URLs, on the calling thread, as soon as that
// result and all before it are in; no worker writes to AOut. With -v the
// workers' status lines go to AErr, a line at a time, never inside an
// emitted block. Returns the exit status of the first failure in URL
// order, or ceSuccess.
int RunParallel(const TCliOptions& AOptions, std::ostream& AOut, std::ostream& AErr,
                const std::function<void(const TUrlResult&)>& AEmit,
                TIdCookieManager* ACookies = nullptr);
