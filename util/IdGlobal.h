// Text, address and memory helpers shared by every protocol layer.
//
// Positions are 1-based, 0 meaning "not found"; none of these raise.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/Stream.h"
#include "util/IdInternetDate.h"

// Bytes from position AStart (below 1 counts as 1), at most ACount of them.
std::string SubText(std::string_view AText, int64_t AStart, int64_t ACount);
// Remove every byte <= 32 from both ends / the left / the right.
std::string TrimText(std::string_view AText);
std::string TrimLeftText(std::string_view AText);
std::string TrimRightText(std::string_view AText);
// Equality without regard to (ASCII) case.
bool SameTextLocale(std::string_view A, std::string_view B);
// a..z to A..Z, every other byte unchanged.
std::string UpperCaseAscii(std::string_view AText);

int TextPos(std::string_view ASub, std::string_view AText);
std::string TakeToken(std::string& AText, std::string_view ADelimiter, bool ARemove = true,
                      bool ACaseSensitive = true);
std::string TakeTokenNoCase(std::string& AText, std::string_view ADelimiter, bool ARemove = true);
int LastPos(std::string_view ASub, std::string_view AText, int AStart = -1);
int IndexInTextArray(std::string_view AText, std::initializer_list<std::string_view> AList,
                     bool ACaseSensitive);
bool IsIPv4Text(std::string_view AText);
bool LooksLikeHostName(std::string_view AText);
std::string DomainPart(std::string_view AHost);
std::string ResolveRelativePath(std::string_view ABasePath, std::string_view APath,
                                std::string_view ADelimiter);
// Position of APattern within the first ASize bytes of ABlock, or 0.
int64_t FindBytes(std::string_view APattern, const void* ABlock, int64_t ASize);
// ABreakChars is the set of break bytes.
std::string WrapTextToWidth(std::string_view ALine, std::string_view ABreakText,
                            std::string_view ABreakChars, int AMaxCol);

// A read-only stream over a block the caller owns; writes return 0.
class TIdReadMemoryStream : public TCustomMemoryStream {
 public:
  void AttachBlock(const void* ABlock, int64_t ASize);
  int64_t Write(const void* ABuffer, int64_t ACount) override;
};

int MinOf(int A, int B);
void SleepFor(int AMilliseconds);
uint64_t CurrentThreadId();
bool IsMainThread();
