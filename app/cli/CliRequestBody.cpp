/*
 * Builds the request body from the -d family of parts and streams it. ReadStandardInputParts first
 * replaces every "@-" part with text read from standard input. BodyPieces then turns each part
 * into pieces joined by "&" text pieces, measuring file pieces through FilePiece so that their
 * lengths are fixed before sending. TCliUploadStream sums those lengths as its Size. On Read it
 * copies text pieces directly, and refills a bounded buffer from the current file through the same
 * Transform used when measuring, so the bytes sent line up with the measured length.
 */
#include "app/cli/CliRequestBody.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <optional>

#include "app/cli/CliSink.h"

namespace {

// The size of each file read, both when measuring and when sending; RefillFromFile puts a block of
// this size on the stack.
constexpr size_t ReadBlock = 64 * 1024;

// Tests the unreserved set by ASCII ranges. Bytes above 0x7F fall outside every range and are
// escaped.
bool IsUnreserved(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The bytes a piece makes of one block of its file.
void Transform(TBodyPiece::TSource ASource, std::string_view ABlock, std::string& AOut) {
  switch (ASource) {
    case TBodyPiece::bsFileWithoutLineBreaks:
      // CR and LF are dropped wherever they appear, so each block is handled alone with no state
      // carried across blocks. An LF separated from its CR by a block edge is still removed.
      for (char c : ABlock) {
        if (c != '\r' && c != '\n') AOut += c;
      }
      return;
    case TBodyPiece::bsFileUrlEncoded:
      // Encoding works byte by byte, so encoding the blocks separately yields the same bytes as
      // encoding the whole file at once.
      AOut += UrlEncoded(ABlock);
      return;
    case TBodyPiece::bsText:
    case TBodyPiece::bsFile:
      AOut.append(ABlock);
      return;
  }
}

std::string WithoutLineBreaks(std::string_view AText) {
  std::string out;
  Transform(TBodyPiece::bsFileWithoutLineBreaks, AText, out);
  return out;
}

// What a file piece amounts to. A regular file is measured by reading it
// through once (the length after a transformation is known only so); any
// other file (a pipe) can be read only once and is taken in whole.
TBodyPiece FilePiece(const std::string& AFile, TBodyPiece::TSource ASource) {
  TFileStream file(AFile, fmOpenRead);
  struct stat st {};
  const bool regular = ::stat(AFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // A regular file sent unchanged needs no reading, because its size is its length. Every other
  // case reads the file through once, since removing line breaks or URL-encoding changes the byte
  // count.
  if (regular && ASource == TBodyPiece::bsFile) return {ASource, AFile, file.Size()};
  std::string block(ReadBlock, '\0');
  std::string whole;
  std::string part;
  int64_t length = 0;
  for (;;) {
    const int64_t n = file.Read(block.data(), int64_t(block.size()));
    if (n <= 0) break;
    part.clear();
    Transform(ASource, std::string_view(block.data(), size_t(n)), part);
    length += int64_t(part.size());
    if (!regular) whole += part;
  }
  // A pipe cannot be reopened when the body is sent, so its transformed bytes are kept and the
  // piece becomes plain text. A regular file is only counted here and read again later.
  if (!regular) return {TBodyPiece::bsText, std::move(whole), length};
  return {ASource, AFile, length};
}

TBodyPiece TextPiece(std::string AText) {
  // The length is taken before the move, so it cannot come from the moved-from string.
  const auto length = int64_t(AText.size());
  return {TBodyPiece::bsText, std::move(AText), length};
}

// --data-urlencode: "content" and "=content" send the content encoded,
// "name=content" the name as it is and the content encoded, "@file" and
// "name@file" the same with the file's content.
void AddUrlEncodedPieces(const std::string& AText, std::vector<TBodyPiece>& APieces) {
  // The first '=' or '@' decides the form. In "a@b=c" the mark is '@' and "b=c" is the file name;
  // in "a=b@c" the content is "b@c".
  const size_t mark = AText.find_first_of("=@");
  if (mark == std::string::npos) {
    APieces.push_back(TextPiece(UrlEncoded(AText)));
    return;
  }
  const std::string name = AText.substr(0, mark);
  const std::string rest = AText.substr(mark + 1);
  const std::string prefix = name.empty() ? "" : name + "=";
  if (AText[mark] == '=') {
    APieces.push_back(TextPiece(prefix + UrlEncoded(rest)));
    return;
  }
  if (!prefix.empty()) APieces.push_back(TextPiece(prefix));
  APieces.push_back(FilePiece(rest, TBodyPiece::bsFileUrlEncoded));
}

}  // namespace

std::string UrlEncoded(std::string_view AText) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(AText.size());
  for (char c : AText) {
    if (IsUnreserved(c)) {
      out += c;
    } else {
      out += '%';
      // The two hex digits come from the high and low four bits of the byte, so a space (0x20)
      // becomes "%20". The uint8_t cast keeps a negative char from indexing outside Hex.
      out += Hex[uint8_t(c) >> 4];
      out += Hex[uint8_t(c) & 15];
    }
  }
  return out;
}

std::vector<TCliData> ReadStandardInputParts(const std::vector<TCliData>& AParts,
                                             std::istream& AIn) {
  std::optional<std::string> input;
  // Standard input is read the first time it is needed and then shared. Several "@-" parts each
  // get the same whole input, and a run without any "@-" never reads AIn.
  const auto standardInput = [&]() -> const std::string& {
    if (!input)
      input.emplace(std::istreambuf_iterator<char>(AIn), std::istreambuf_iterator<char>());
    return *input;
  };
  std::vector<TCliData> parts;
  for (const TCliData& part : AParts) {
    // Only the exact text "@-" stands for standard input here. -d strips CR and LF just as it does
    // for a file, while --data-binary keeps them.
    if ((part.Kind == cdAscii || part.Kind == cdBinary) && part.Text == "@-") {
      parts.push_back(
          {cdRaw, part.Kind == cdAscii ? WithoutLineBreaks(standardInput()) : standardInput()});
    } else if (part.Kind == cdUrlEncode && part.Text.ends_with("@-") &&
               part.Text.find_first_of("=@") == part.Text.size() - 2) {
      const std::string name = part.Text.substr(0, part.Text.size() - 2);
      // The result is cdRaw, so BodyPieces sends it as it is, instead of opening a file named "-"
      // or encoding it a second time.
      parts.push_back({cdRaw, (name.empty() ? "" : name + "=") + UrlEncoded(standardInput())});
    } else {
      parts.push_back(part);
    }
  }
  return parts;
}

std::vector<TBodyPiece> BodyPieces(const std::vector<TCliData>& AParts) {
  std::vector<TBodyPiece> pieces;
  for (const TCliData& part : AParts) {
    // Every part adds at least one piece, so pieces is empty only before the first part, and
    // consecutive parts get exactly one "&" between them.
    if (!pieces.empty()) pieces.push_back(TextPiece("&"));
    // The '@' test is computed for every kind but used only by cdAscii and cdBinary. cdRaw keeps a
    // leading '@' as text, and cdUrlEncode finds its own mark.
    const bool fromFile = part.Text.starts_with('@');
    switch (part.Kind) {
      case cdAscii:
        pieces.push_back(fromFile
                             ? FilePiece(part.Text.substr(1), TBodyPiece::bsFileWithoutLineBreaks)
                             : TextPiece(part.Text));
        break;
      case cdBinary:
        pieces.push_back(fromFile ? FilePiece(part.Text.substr(1), TBodyPiece::bsFile)
                                  : TextPiece(part.Text));
        break;
      case cdRaw:
        pieces.push_back(TextPiece(part.Text));
        break;
      case cdUrlEncode:
        AddUrlEncodedPieces(part.Text, pieces);
        break;
    }
  }
  return pieces;
}

TCliUploadStream::TCliUploadStream(std::vector<TBodyPiece> APieces) : FPieces(std::move(APieces)) {
  // The total is fixed here from the measured lengths, and Read never hands out more bytes than
  // this.
  for (const TBodyPiece& piece : FPieces)
    FSize += piece.Length;
}

TCliUploadStream::~TCliUploadStream() = default;

int64_t TCliUploadStream::Read(void* ABuffer, int64_t ACount) {
  char* out = static_cast<char*>(ABuffer);
  int64_t done = 0;
  // Each pass copies at most the remaining length of one piece, so a file that grew is cut at its
  // measured length. A finished piece advances and drops the previous piece's file and pending
  // buffer.
  while (done < ACount && FPiece < FPieces.size()) {
    const TBodyPiece& piece = FPieces[FPiece];
    const int64_t left = piece.Length - FPieceDone;
    if (left <= 0) {
      ++FPiece;
      FPieceDone = 0;
      FFile.reset();
      FPending.clear();
      FPendingUsed = 0;
      continue;
    }
    int64_t n = std::min(left, ACount - done);
    if (piece.Source == TBodyPiece::bsText) {
      std::memcpy(out + done, piece.Text.data() + FPieceDone, size_t(n));
    } else {
      if (FPendingUsed == FPending.size()) RefillFromFile(piece);
      // A file refill yields whole transformed blocks, so the copy is also bounded by what is
      // pending. Leftover bytes stay in FPending for the next call.
      n = std::min(n, int64_t(FPending.size() - FPendingUsed));
      std::memcpy(out + done, FPending.data() + FPendingUsed, size_t(n));
      FPendingUsed += size_t(n);
    }
    FPieceDone += n;
    done += n;
  }
  // FPosition counts the bytes handed out, which Seek compares against.
  FPosition += done;
  return done;
}

void TCliUploadStream::RefillFromFile(const TBodyPiece& APiece) {
  if (!FFile) FFile = std::make_unique<TFileStream>(APiece.Text, fmOpenRead);
  FPending.clear();
  FPendingUsed = 0;
  char block[ReadBlock];
  // A block of line breaks alone gives nothing without them.
  while (FPending.empty()) {
    const int64_t n = FFile->Read(block, int64_t(sizeof block));
    // Running out before the measured length means the file shrank. Raising keeps the body from
    // falling short of its Content-Length.
    if (n <= 0) {
      throw ECliError("The file \"" + APiece.Text + "\" became shorter while it was sent.");
    }
    Transform(APiece.Source, std::string_view(block, size_t(n)), FPending);
  }
}

// Drops the open file, so the next Read reopens the first file piece from its start.
void TCliUploadStream::StartOver() {
  FPosition = 0;
  FPiece = 0;
  FPieceDone = 0;
  FFile.reset();
  FPending.clear();
  FPendingUsed = 0;
}

int64_t TCliUploadStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  // Seeking to 0 from the beginning restarts the stream. A zero move from the current position, or
  // a seek to the present position, only reports it; anything else raises.
  if (AOrigin == soBeginning && AOffset == 0) {
    StartOver();
  } else if (!(AOrigin == soCurrent && AOffset == 0) &&
             !(AOrigin == soBeginning && AOffset == FPosition)) {
    throw EStreamSeekError();
  }
  return FPosition;
}
