// The request body of -d, --data-binary, --data-raw and --data-urlencode:
// the parts joined with '&', as pieces whose lengths are known before the
// request goes out (its Content-Length), read from their files only while
// the body is sent, so that a body of any size takes constant memory.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/CliOptions.h"
#include "base/Stream.h"

// AText with every byte but letters, digits and "-._~" written as %XX
// (upper-case hex), as a form value is encoded.
std::string UrlEncoded(std::string_view AText);

// The parts with every "@-" read from AIn (once, for a run) and replaced
// by a cdRaw part that holds what the part stands for.
std::vector<TCliData> ReadStandardInputParts(const std::vector<TCliData>& AParts,
                                             std::istream& AIn);

// One piece of the body: bytes at hand, or a regular file sent as it is,
// without its CR and LF bytes, or URL-encoded.
struct TBodyPiece {
  enum TSource { bsText, bsFile, bsFileWithoutLineBreaks, bsFileUrlEncoded };
  TSource Source = bsText;
  std::string Text;  // bsText: the bytes; otherwise the file name
  int64_t Length = 0;
};

// The pieces of AParts; files are measured, not kept (a file that is not
// a regular one, such as a pipe, is read at once). Raises when a file
// cannot be read.
std::vector<TBodyPiece> BodyPieces(const std::vector<TCliData>& AParts);

// The pieces as one stream that reads forward and starts over from its
// beginning (each pass of a request sends it anew). A file that is now
// shorter than measured raises ECliError; one that grew is cut at its
// measured length, so that the bytes sent match the Content-Length.
class TCliUploadStream : public TStream {
 public:
  explicit TCliUploadStream(std::vector<TBodyPiece> APieces);
  ~TCliUploadStream() override;
  TCliUploadStream(const TCliUploadStream&) = delete;
  TCliUploadStream& operator=(const TCliUploadStream&) = delete;

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  // Only to the start, or where it is now, or to the end to learn the size.
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return FSize; }

 private:
  // Fills FPending with the next bytes of the current file piece.
  void RefillFromFile(const TBodyPiece& APiece);
  void StartOver();

  std::vector<TBodyPiece> FPieces;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  size_t FPiece = 0;       // the piece being read
  int64_t FPieceDone = 0;  // its bytes already read out
  std::unique_ptr<TFileStream> FFile;
  std::string FPending;  // bytes of a file piece not yet read out
  size_t FPendingUsed = 0;
};
