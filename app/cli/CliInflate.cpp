#include "app/cli/CliInflate.h"

#include <limits>
#include <optional>

#include "base/CaseText.h"
#include "base/LateLibrary.h"

namespace {

constexpr size_t OutBlock = 256 * 1024;

std::string Trimmed(const std::string& AText) {
  const size_t first = AText.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = AText.find_last_not_of(" \t");
  return AText.substr(first, last - first + 1);
}

// A zlib stream starts with a two-byte header: method 8 in the low nibble
// and a check that makes the pair a multiple of 31.
bool LooksLikeZlibHeader(std::string_view AData) {
  if (AData.size() < 2) return true;  // too little to tell: let zlib decide
  const unsigned b0 = uint8_t(AData[0]);
  const unsigned b1 = uint8_t(AData[1]);
  return (b0 & 0x0f) == 8 && (b0 * 256 + b1) % 31 == 0;
}

// zlib is opened for the first compressed body: loading it at every start
// costs a short run more than its fetch, and only --compressed needs it.
struct TZlib {
  decltype(&inflateInit2_) InflateInit2 = nullptr;
  decltype(&inflate) Inflate = nullptr;
  decltype(&inflateReset) Reset = nullptr;
  decltype(&inflateEnd) End = nullptr;
};

constexpr const char* ZlibLibrary = "libz.so.1";

bool BindZlib(const TLateLibrary& ALibrary, TZlib& AZlib) {
  return ALibrary.Bind("inflateInit2_", AZlib.InflateInit2) &&
         ALibrary.Bind("inflate", AZlib.Inflate) && ALibrary.Bind("inflateReset", AZlib.Reset) &&
         ALibrary.Bind("inflateEnd", AZlib.End);
}

const TZlib& Zlib() {
  const TZlib* zlib = LateFunctions<TZlib>(ZlibLibrary, BindZlib);
  if (zlib == nullptr) {
    throw ECliError(std::string("zlib could not start: ") + ZlibLibrary + " cannot be loaded");
  }
  return *zlib;
}

}  // namespace

TInflateSink::TInflateSink(TSinkStream& ANext, TEncoding AEncoding)
    : FNext(ANext), FEncoding(std::move(AEncoding)) {}

TInflateSink::~TInflateSink() {
  if (FZInitialised) Zlib().End(&FZ);
}

void TInflateSink::Deliver(std::string_view AData) {
  if (FCoding == cdUnknown) Start(AData);
  if (FCoding == cdIdentity) {
    FNext.WriteBuffer(AData.data(), int64_t(AData.size()));
    return;
  }
  Inflate(AData);
}

void TInflateSink::Start(std::string_view AFirst) {
  const std::string coding = Trimmed(FEncoding ? FEncoding() : std::string());
  int windowBits = 0;
  if (coding.empty() || SameText(coding, "identity")) {
    FCoding = cdIdentity;
    return;
  }
  if (SameText(coding, "gzip") || SameText(coding, "x-gzip")) {
    FCoding = cdGzip;
    windowBits = 15 + 16;
  } else if (SameText(coding, "deflate")) {
    FCoding = cdDeflate;
    windowBits = LooksLikeZlibHeader(AFirst) ? 15 : -15;
  } else {
    throw ECliError("Content-Encoding \"" + coding + "\" cannot be decoded");
  }
  const TZlib& zlib = Zlib();
  if (zlib.InflateInit2(&FZ, windowBits, ZLIB_VERSION, int(sizeof FZ)) != Z_OK) {
    throw ECliError("zlib could not start");
  }
  FZInitialised = true;
  FOut.resize(OutBlock);
}

void TInflateSink::Inflate(std::string_view AData) {
  FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  FZ.avail_in = 0;
  size_t left = AData.size();
  // zlib may hold decoded bytes back when a block of output fills up, so
  // the loop goes on while output is full, not only while input is left.
  bool outputFull = false;
  for (;;) {
    if (FZ.avail_in == 0 && left > 0) {
      const size_t piece = std::min<size_t>(left, std::numeric_limits<uInt>::max());
      FZ.avail_in = uInt(piece);
      left -= piece;
    }
    if (FZ.avail_in == 0 && !outputFull) return;
    if (FStreamEnded) {
      if (FZ.avail_in == 0) return;
      // Another gzip member may follow; anything else after the end of
      // the compressed data is not part of the body.
      if (FCoding != cdGzip) Corrupt("data after the end of the compressed body");
      Zlib().Reset(&FZ);
      FStreamEnded = false;
    }
    FZ.next_out = FOut.data();
    FZ.avail_out = uInt(FOut.size());
    const int rc = Zlib().Inflate(&FZ, Z_NO_FLUSH);
    const size_t produced = FOut.size() - FZ.avail_out;
    outputFull = FZ.avail_out == 0;
    if (produced > 0) FNext.WriteBuffer(FOut.data(), int64_t(produced));
    if (rc == Z_STREAM_END) {
      FStreamEnded = true;
      outputFull = false;
    } else if (rc == Z_NEED_DICT) {
      Corrupt("a preset dictionary is needed");
    } else if (rc == Z_DATA_ERROR) {
      Corrupt(FZ.msg != nullptr ? FZ.msg : "invalid data");
    } else if (rc == Z_MEM_ERROR) {
      throw ECliError("Out of memory while decoding the body");
    }
  }
}

void TInflateSink::Finish() {
  // Nothing at all is an empty body; a started stream must be complete.
  if (FZInitialised && !FStreamEnded && Written() > 0) {
    Corrupt("the compressed data ends early");
  }
  FNext.Finish();
}

void TInflateSink::Corrupt(const char* AWhy) {
  throw ECliError(std::string("Corrupt ") + (FCoding == cdGzip ? "gzip" : "deflate") +
                  " body: " + AWhy);
}
