/*
 * Fetches a link's target with one GET and collects its anchors through a chain of streams:
 * THtmlOnly checks the reply's content type on the first body write, TIdBodySink caps the bytes at
 * MaxAnchorPageBytes, and TPageAnchors collects the names. A non-HTML type or the cap raises
 * EIdBodyLimitReached, which FetchAnchors records as an incomplete page. The type is checked again
 * after the request, so only an HTML reply yields names.
 */
#include "check/AnchorFetch.h"

#include "base/CaseText.h"
#include "check/PageAnchors.h"
#include "http/IdHTTP.h"
#include "http/IdHTTPBodySink.h"

namespace {

bool IsHtmlType(const std::string& AContentType) {
  // Drops parameters and trailing blanks and then compares case-insensitively; for example,
  // "Text/HTML; charset=utf-8" becomes "Text/HTML", which matches.
  const std::string type = AContentType.substr(0, AContentType.find(';'));
  const size_t end = type.find_last_not_of(" \t");
  const std::string bare = end == std::string::npos ? "" : type.substr(0, end + 1);
  return SameText(bare, "text/html") || SameText(bare, "application/xhtml+xml");
}

// Passes the body on to the anchors only when the head says HTML; any
// other body ends the read at its first byte (its connection is closed).
class THtmlOnly : public TStream {
 public:
  THtmlOnly(TIdHTTP& AClient, TStream& ANext) : FClient(AClient), FNext(ANext) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override {
    if (!IsHtmlType(FClient.Reply().ContentType)) throw EIdBodyLimitReached("");
    return FNext.Write(ABuffer, ACount);
  }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    return FNext.Seek(AOffset, AOrigin);
  }
  int64_t Size() override { return FNext.Size(); }
  void SetSize(int64_t) override {}

 private:
  TIdHTTP& FClient;
  TStream& FNext;
};

}  // namespace

bool TAnchorList::Missing(const std::string& AFragment) const {
  // A cut or non-HTML page never reports a fragment as missing.
  return Html && Complete && Names.count(AFragment) == 0;
}

TAnchorList FetchAnchors(TIdHTTP& AClient, const std::string& AUrl,
                         const TCheckSettings& ASettings) {
  TAnchorList list;
  TPageAnchors anchors;
  TIdBodySink limited(&anchors, ASettings.MaxAnchorPageBytes);
  THtmlOnly html(AClient, limited);
  AClient.HandleRedirects = true;
  AClient.RedirectMaximum = ASettings.MaxRedirects;
  AClient.TotalTimeout = ASettings.MaxTimeMs;
  try {
    AClient.PerformRequest(hvGet, AUrl, nullptr, &html);
  } catch (const EIdBodyLimitReached&) {
    list.Complete = false;
  } catch (const std::exception&) {
    return {};
  }
  // A non-HTML reply stopped by THtmlOnly also arrives here with Complete false, and it is turned
  // into an empty list.
  if (!IsHtmlType(AClient.Reply().ContentType)) return {};
  anchors.Finish();
  list.Html = true;
  list.Names = anchors.Take();
  return list;
}
