#include "util/IdGlobal.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/CaseText.h"
#include "base/Convert.h"

namespace {

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// 0-based offset of the first occurrence of ASub in AText comparing ASCII
// letters without regard to case, or npos. Same result as searching the
// upper-cased text for the upper-cased delimiter, without building either.
size_t FindNoCase(std::string_view ASub, std::string_view AText) {
  if (ASub.empty() || ASub.size() > AText.size()) return std::string_view::npos;
  char first = UpCaseChar(ASub[0]);
  for (size_t i = 0; i + ASub.size() <= AText.size(); ++i) {
    if (UpCaseChar(AText[i]) == first && SameText(AText.substr(i, ASub.size()), ASub)) return i;
  }
  return std::string_view::npos;
}

// The token before offset found (npos: not found), removing it and the
// delimiter from AText when asked.
std::string CutToken(std::string& AText, size_t found, size_t delimiterLength, bool ARemove) {
  if (found == std::string::npos) {
    std::string result = ARemove ? std::move(AText) : AText;
    if (ARemove) AText.clear();
    return result;
  }
  std::string result = AText.substr(0, found);
  if (ARemove) AText.erase(0, found + delimiterLength);
  return result;
}

}  // namespace

std::string SubText(std::string_view AText, int64_t AStart, int64_t ACount) {
  if (AStart < 1) AStart = 1;
  if (ACount <= 0 || AStart > int64_t(AText.size())) return std::string();
  return std::string(AText.substr(size_t(AStart - 1), size_t(ACount)));
}

std::string TrimText(std::string_view AText) {
  return TrimLeftText(TrimRightText(AText));
}

std::string TrimLeftText(std::string_view AText) {
  size_t start = 0;
  while (start < AText.size() && IsTrimmed(AText[start]))
    ++start;
  return std::string(AText.substr(start));
}

std::string TrimRightText(std::string_view AText) {
  size_t end = AText.size();
  while (end > 0 && IsTrimmed(AText[end - 1]))
    --end;
  return std::string(AText.substr(0, end));
}

// The system's text is single-byte, so the locale rule reduces to the
// ASCII-only comparison that every case-blind test of the system uses.
bool SameTextLocale(std::string_view A, std::string_view B) {
  return SameText(A, B);
}

std::string UpperCaseAscii(std::string_view AText) {
  return UpperCase(AText);
}

// The code page has no lead bytes, so this is a plain byte search.
int TextPos(std::string_view ASub, std::string_view AText) {
  if (ASub.empty() || AText.empty()) return 0;
  size_t found = AText.find(ASub);
  return found == std::string_view::npos ? 0 : int(found + 1);
}

std::string TakeToken(std::string& AText, std::string_view ADelimiter, bool ARemove,
                      bool ACaseSensitive) {
  if (!ACaseSensitive) return TakeTokenNoCase(AText, ADelimiter, ARemove);
  size_t found = ADelimiter.empty() ? std::string::npos : AText.find(ADelimiter);
  return CutToken(AText, found, ADelimiter.size(), ARemove);
}

std::string TakeTokenNoCase(std::string& AText, std::string_view ADelimiter, bool ARemove) {
  return CutToken(AText, FindNoCase(ADelimiter, AText), ADelimiter.size(), ARemove);
}

int LastPos(std::string_view ASub, std::string_view AText, int AStart) {
  int64_t length = int64_t(AText.size());
  int64_t subLength = int64_t(ASub.size());
  int64_t start = AStart == -1 ? length : AStart;
  if (start >= length - subLength + 1) start = length - subLength + 1;
  for (int64_t p = start; p >= 1; --p) {
    // Near the end fewer than subLength bytes remain; those never match.
    std::string_view candidate = AText.substr(size_t(p - 1), size_t(subLength));
    if (SameTextLocale(candidate, ASub)) return int(p);
  }
  return 0;
}

int IndexInTextArray(std::string_view AText, std::initializer_list<std::string_view> AList,
                     bool ACaseSensitive) {
  int index = 0;
  for (std::string_view item : AList) {
    if (ACaseSensitive ? item == AText : SameTextLocale(item, AText)) return index;
    ++index;
  }
  return -1;
}

bool IsIPv4Text(std::string_view AText) {
  std::string rest = TrimText(AText);
  for (int part = 0; part < 4; ++part) {
    int32_t value = StrToIntDef(TakeToken(rest, ".", true, true), -1);
    if (value < 0 || value > 255) return false;
  }
  return true;
}

bool LooksLikeHostName(std::string_view AText) {
  if (!AText.empty() && AText[0] == '.') return false;
  return !IsIPv4Text(AText);
}

std::string DomainPart(std::string_view AHost) {
  int dot = TextPos(".", AHost);
  return std::string(dot > 0 ? AHost.substr(size_t(dot - 1)) : AHost);
}

// Joins the base path and a relative path, then walks the result once:
// runs of delimiters collapse, "<segment>/.." removes the segment, and a
// single "." segment stays. A delimiter ends the result only when the
// relative path itself ended with one (or was empty).
std::string ResolveRelativePath(std::string_view ABasePath, std::string_view APath,
                                std::string_view ADelimiter) {
  if (TextPos(ADelimiter, APath) == 1) return std::string(APath);
  if (ADelimiter.empty()) return std::string(ABasePath) + std::string(APath);
  bool keepTrailing = APath.empty() || EndsWith(APath, ADelimiter);
  std::string work(ABasePath);
  if (!work.empty() && !EndsWith(work, ADelimiter)) work += ADelimiter;
  work += APath;

  std::string result;
  size_t i = 0;
  while (i < work.size()) {
    std::string_view rest = std::string_view(work).substr(i);
    if (rest.substr(0, ADelimiter.size()) == ADelimiter) {
      if (i == 0 || !EndsWith(result, ADelimiter)) result += ADelimiter;
      i += ADelimiter.size();
    } else if (rest[0] == '.' && EndsWith(result, ADelimiter) && rest.substr(0, 2) == "..") {
      result.erase(result.size() - ADelimiter.size());
      while (!result.empty() && !EndsWith(result, ADelimiter))
        result.pop_back();
      i += 2;
    } else {
      result += rest[0];
      ++i;
    }
  }
  if (result != ADelimiter && EndsWith(result, ADelimiter) && !keepTrailing) {
    result.erase(result.size() - ADelimiter.size());
  }
  return result;
}

int64_t FindBytes(std::string_view APattern, const void* ABlock, int64_t ASize) {
  if (APattern.empty() || ABlock == nullptr || ASize <= 0 || int64_t(APattern.size()) > ASize) {
    return 0;
  }
  const void* found = memmem(ABlock, size_t(ASize), APattern.data(), APattern.size());
  if (found == nullptr) return 0;
  return int64_t(static_cast<const char*>(found) - static_cast<const char*>(ABlock)) + 1;
}

// Positions below are 1-based as in the folding rule: a piece ends at the
// last break character (or break text) seen before the column passes
// AMaxCol; text inside double quotes is never folded.
std::string WrapTextToWidth(std::string_view ALine, std::string_view ABreakText,
                            std::string_view ABreakChars, int AMaxCol) {
  auto at = [&](int64_t pos) { return ALine[size_t(pos - 1)]; };
  auto isBreakChar = [&](char c) { return ABreakChars.find(c) != std::string_view::npos; };
  const int64_t length = int64_t(ALine.size());
  const int64_t breakLength = int64_t(ABreakText.size());
  int64_t column = 1;
  int64_t i = 1;
  int64_t segmentStart = 1;
  int64_t breakPos = 0;
  bool insideQuotes = false;
  bool existingBreak = false;
  std::string output;
  while (i <= length) {
    char c = at(i);
    if (!ABreakText.empty() && c == ABreakText[0]) {
      if (!insideQuotes) {
        existingBreak =
            SameTextLocale(ABreakText, ALine.substr(size_t(i - 1), size_t(breakLength)));
        if (existingBreak) {
          i += breakLength - 1;
          breakPos = i;
        }
      }
    } else if (isBreakChar(c)) {
      if (!insideQuotes) breakPos = i;
    } else if (c == '"') {
      insideQuotes = !insideQuotes;
    }
    ++i;
    ++column;
    if (insideQuotes) continue;
    if (existingBreak || (column > AMaxCol && breakPos > segmentStart)) {
      column = i - breakPos;
      output += SubText(ALine, segmentStart, breakPos - segmentStart + 1);
      if (c != '"') {
        while (i <= length && (isBreakChar(at(i)) || at(i) == '\r' || at(i) == '\n'))
          ++i;
      }
      if (!existingBreak && i < length) output += ABreakText;
      ++breakPos;
      segmentStart = breakPos;
      existingBreak = false;
    }
  }
  output += SubText(ALine, segmentStart, length);
  return output;
}

void TIdReadMemoryStream::AttachBlock(const void* ABlock, int64_t ASize) {
  // The stream never writes, so dropping const is safe.
  SetPointer(static_cast<char*>(const_cast<void*>(ABlock)), ASize);
  FPosition = 0;
}

int64_t TIdReadMemoryStream::Write(const void*, int64_t) {
  return 0;
}

int MinOf(int A, int B) {
  return A < B ? A : B;
}

void SleepFor(int AMilliseconds) {
  if (AMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

uint64_t CurrentThreadId() {
  return uint64_t(::syscall(SYS_gettid));
}

// On Linux the main thread's identifier is the process identifier, which
// holds however early or from whichever thread this is first asked.
bool IsMainThread() {
  return CurrentThreadId() == uint64_t(::getpid());
}
