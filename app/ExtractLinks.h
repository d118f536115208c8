// The link scan shared by the dialog, the command line and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TRegExpr;

// The pattern of a link: "http://" or "ttp://" and at least one byte of
// the URL set.
inline constexpr std::string_view LinkPattern =
    "h?ttp://[a-zA-Z0-9\\+\\.\\;\\/\\$\\?%!*:,~\\-_&@=]+";

// Every link of the body in order, each followed by CR LF. The body ends
// at its first NUL byte. Raises ERegExpr on an engine error.
std::string ExtractLinks(const std::string& body);
// The same for bytes that are not in a std::string (copied once).
std::string ExtractLinks(std::string_view body);

// Calls onMatch with every non-empty match of pattern in the body, in
// order; each view points into the body, which is searched in place and
// ends at its first NUL byte. Raises ERegExpr when the pattern does not
// compile or a search fails (matches found before stay reported).
void ForEachMatch(const std::string& body, std::string_view pattern,
                  const std::function<void(std::string_view)>& onMatch);

// Every non-empty match of pattern in the body, in order, each followed by
// separator; the body is searched in place and ends at its first NUL byte.
// Raises ERegExpr when the pattern does not compile or a search fails.
std::string ExtractMatches(const std::string& body, std::string_view pattern,
                           std::string_view separator);

// The matches of a pattern in a body that arrives in pieces: the same
// matches, in the same order, as ForEachMatch over the whole body (which
// ends at its first NUL byte), each reported as soon as no later byte can
// change it. Only the bytes an unfinished match may still need are kept,
// as the engine tells from the program (StreamHorizon); a pattern that
// needs the whole body (anchors, word boundaries, back references, or
// matches of unbounded length that do not end in a repeat of one byte)
// keeps every byte and is scanned at Finish.
class TMatchStream {
 public:
  using TOnMatch = std::function<void(std::string_view)>;
  // A search has a cost of its own: pieces are searched once at least this
  // many bytes have gathered.
  static constexpr size_t DefaultMinScanBytes = 64 * 1024;

  // Compiles the pattern: raises ERegExpr when it does not compile.
  TMatchStream(std::string_view pattern, TOnMatch onMatch,
               size_t minScanBytes = DefaultMinScanBytes);
  ~TMatchStream();
  TMatchStream(const TMatchStream&) = delete;
  TMatchStream& operator=(const TMatchStream&) = delete;

  // Raises ERegExpr when a search fails.
  void Write(std::string_view piece);
  // The body has ended: reports the matches left.
  void Finish();

  // Whether the pattern is scanned as the pieces arrive.
  bool Streams() const { return FHorizon > 0; }
  // Bytes kept now.
  size_t Held() const { return FWindow.size(); }

 private:
  void Scan(bool final);

  std::unique_ptr<TRegExpr> FRegex;
  TOnMatch FOnMatch;
  int64_t FHorizon = 0;
  size_t FMinScanBytes;
  std::string FWindow;  // the bytes kept, from the next search's start on
  size_t FScanAt = 0;   // the window size at which to search again
  bool FEnded = false;  // a NUL byte ended the body
};
