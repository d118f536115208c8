// The anchors of a link's target for --check-fragments: the target is
// fetched with GET once (redirects followed) and, when it is HTML, read
// through TPageAnchors; any other type is closed after its head.
#pragma once

#include <string>
#include <unordered_set>

#include "check/CheckResult.h"

class TIdHTTP;

struct TAnchorList {
  // False when the target is not HTML, or gave no page (an error, no
  // answer): its fragments are not checked.
  bool Html = false;
  // False when the page was cut at MaxAnchorPageBytes: a fragment not
  // found may be further on, and is not taken for missing.
  bool Complete = true;
  std::unordered_set<std::string> Names;

  // Whether a link's "#AFragment" is known not to exist on the page.
  bool Missing(const std::string& AFragment) const;
};

// Never raises: a failure leaves the list empty and not HTML.
TAnchorList FetchAnchors(TIdHTTP& AClient, const std::string& AUrl,
                         const TCheckSettings& ASettings);
