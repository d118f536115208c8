// The lines of the link modes: each link (or match of -e) as its URL, or
// with --json as a JSON object, after --accept-regex and --reject-regex,
// handed on in blocks of whole lines; and the --unique filter, which lets
// each line's URL out once per run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/cli/CliFetch.h"
#include "app/cli/CliOptions.h"

class TRegExpr;

// A line goes to ALines once a block of lines has gathered (one write per
// link would cost more than finding it) or at Flush, which the owner calls
// when the links end and before a failure is reported, so that the lines
// found so far go out first.
class TLinkLines {
 public:
  // APage: the page's URL as it is printed in JSON lines.
  TLinkLines(const TCliOptions& AOptions, std::string APage, const TLineSink& ALines);
  ~TLinkLines();

  // One link; AElement and AAttribute are empty for a match of -e.
  void Add(std::string_view AUrl, std::string_view AElement = {}, std::string_view AAttribute = {});
  // Hands on the lines gathered so far.
  void Flush();

 private:
  // Lines are handed on once this many bytes have gathered.
  static constexpr size_t BlockSize = 64 * 1024;

  bool Accepted(std::string_view AUrl);
  void AppendJsonLine(std::string_view AUrl, std::string_view AElement,
                      std::string_view AAttribute);

  const TCliOptions& FOptions;
  std::string FPage;
  const TLineSink& FLines;
  std::unique_ptr<TRegExpr> FAccept;
  std::unique_ptr<TRegExpr> FReject;
  std::string FBlock;
};

// --unique: a line passes when no line with the same URL passed before.
class TUniqueLines {
 public:
  explicit TUniqueLines(bool AJson) : FJson(AJson) {}
  bool Admit(std::string_view ALine);
  // The lines of ABlock that pass, in order.
  std::string Filter(std::string_view ABlock);

 private:
  bool FJson;
  std::unordered_set<std::string> FSeen;
};

// AText as the body of a JSON string: quotes, backslashes and control
// bytes escaped, bytes that are not UTF-8 replaced by U+FFFD.
void AppendJsonString(std::string& AOut, std::string_view AText);
