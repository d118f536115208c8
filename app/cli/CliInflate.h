// Decoding a gzip or deflate body as it arrives (--compressed).
#pragma once

#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "app/cli/CliSink.h"

// The value of Accept-Encoding that --compressed sends.
inline constexpr const char* CompressedAcceptEncoding = "gzip, deflate";

// Decodes the body by its Content-Encoding, read when the first byte
// arrives (the response head is complete by then), and writes the decoded
// bytes into the next sink. "gzip" (also "x-gzip") may hold several
// members one after the other; "deflate" is the zlib format, or raw
// deflate data as some servers send it. No or "identity" coding passes the
// bytes through. Memory stays constant: one block of output at a time.
class TInflateSink : public TSinkStream {
 public:
  using TEncoding = std::function<std::string()>;
  TInflateSink(TSinkStream& ANext, TEncoding AEncoding);
  ~TInflateSink() override;
  TInflateSink(const TInflateSink&) = delete;
  TInflateSink& operator=(const TInflateSink&) = delete;

  // Raises ECliError when the compressed data stopped before its end.
  void Finish() override;

 protected:
  void Deliver(std::string_view AData) override;

 private:
  enum TCoding { cdUnknown, cdIdentity, cdGzip, cdDeflate };
  void Start(std::string_view AFirst);
  void Inflate(std::string_view AData);
  [[noreturn]] void Corrupt(const char* AWhy);

  TSinkStream& FNext;
  TEncoding FEncoding;
  TCoding FCoding = cdUnknown;
  z_stream FZ{};
  bool FZInitialised = false;
  bool FStreamEnded = false;  // the current member is complete
  std::vector<unsigned char> FOut;
};
