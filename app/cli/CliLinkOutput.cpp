/*
 * Builds the output lines of the link modes. TLinkLines checks each URL against the optional
 * accept and reject expressions and appends it as a plain line or, with Json set, as a JSON object
 * built with AppendJsonString. It gathers the lines in FBlock and hands them on once BlockSize
 * bytes are reached or Flush is called. TUniqueLines splits handed-on blocks back into lines and
 * keeps a set of the URLs seen, with LineUrl pulling the URL out of a JSON line. AppendJsonString
 * replaces bytes outside valid UTF-8 with U+FFFD.
 */
#include "app/cli/CliLinkOutput.h"

#include "base/ScopeExit.h"
#include "regex/RegExpr.h"

namespace {

std::unique_ptr<TRegExpr> Compile(const std::optional<std::string>& APattern) {
  if (!APattern) return nullptr;
  auto regex = std::make_unique<TRegExpr>();
  regex->SetExpression(*APattern);
  return regex;
}

// The length of the UTF-8 sequence at the start of AText, or 0 when it is
// not one (a stray continuation byte, an overlong form, a surrogate, a
// number past U+10FFFF, or a sequence cut short).
size_t Utf8SequenceLength(std::string_view AText) {
  const auto byte = [&AText](size_t i) { return uint8_t(AText[i]); };
  const uint8_t lead = byte(0);
  // Leads below 0xC2 are ASCII, stray continuation bytes or overlong two-byte leads, and leads
  // from 0xF5 up would pass U+10FFFF. For example, 0xE3 gives 3.
  size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || AText.size() < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Second-byte bounds stand in for full decoding: E0 needs A0 or more to reach U+0800, and ED
  // with A0 or more would encode U+D800 and up.
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
  if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
  if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
  return length;
}

// The URL of a line: the line itself, or the "url" member that a JSON
// line starts with (compared in its escaped form, which is one to one).
std::string_view LineUrl(std::string_view ALine, bool AJson) {
  if (!ALine.empty() && ALine.back() == '\n') ALine.remove_suffix(1);
  if (!AJson) return ALine;
  constexpr std::string_view Start = "{\"url\":\"";
  if (!ALine.starts_with(Start)) return ALine;
  size_t pos = Start.size();
  while (pos < ALine.size() && ALine[pos] != '"')
    pos += ALine[pos] == '\\' ? 2 : 1;
  return ALine.substr(Start.size(), pos - Start.size());
}

}  // namespace

void AppendJsonString(std::string& AOut, std::string_view AText) {
  static constexpr char Hex[] = "0123456789abcdef";
  for (size_t pos = 0; pos < AText.size();) {
    const char c = AText[pos];
    const uint8_t byte = uint8_t(c);
    if (byte >= 0x80) {
      const size_t length = Utf8SequenceLength(AText.substr(pos));
      if (length == 0) {
        // Each byte outside a valid sequence becomes one U+FFFD, and the scan resumes at the next
        // byte.
        AOut += "\\ufffd";
        ++pos;
      } else {
        AOut.append(AText.substr(pos, length));
        pos += length;
      }
      continue;
    }
    ++pos;
    if (c == '"' || c == '\\') {
      AOut += '\\';
      AOut += c;
    } else if (c == '\n') {
      AOut += "\\n";
    } else if (c == '\r') {
      AOut += "\\r";
    } else if (c == '\t') {
      AOut += "\\t";
    } else if (byte < 0x20) {
      AOut += "\\u00";
      AOut += Hex[byte >> 4];
      AOut += Hex[byte & 15];
    } else {
      AOut += c;
    }
  }
}

TLinkLines::TLinkLines(const TCliOptions& AOptions, std::string APage, const TLineSink& ALines)
    : FOptions(AOptions),
      FPage(std::move(APage)),
      FLines(ALines),
      FAccept(Compile(AOptions.AcceptRegex)),
      FReject(Compile(AOptions.RejectRegex)) {}

TLinkLines::~TLinkLines() = default;

bool TLinkLines::Accepted(std::string_view AUrl) {
  // A URL must match the accept expression when one is given and must not match the reject one, so
  // reject wins when both match.
  if (FAccept && !FAccept->Exec(AUrl)) return false;
  return !(FReject && FReject->Exec(AUrl));
}

void TLinkLines::Add(std::string_view AUrl, std::string_view AElement,
                     std::string_view AAttribute) {
  if (!Accepted(AUrl)) return;
  if (FOptions.Json) {
    AppendJsonLine(AUrl, AElement, AAttribute);
  } else {
    FBlock.append(AUrl);
  }
  // Both forms end with the line break.
  FBlock += '\n';
  // A block may overshoot BlockSize by up to one line, since it is checked only after a whole line
  // is appended.
  if (FBlock.size() >= BlockSize) Flush();
}

void TLinkLines::AppendJsonLine(std::string_view AUrl, std::string_view AElement,
                                std::string_view AAttribute) {
  FBlock += "{\"url\":\"";
  AppendJsonString(FBlock, AUrl);
  FBlock += "\",\"page\":\"";
  AppendJsonString(FBlock, FPage);
  FBlock += '"';
  // Matches of -e have an empty element, so their objects carry only url and page.
  if (!AElement.empty()) {
    FBlock += ",\"element\":\"";
    AppendJsonString(FBlock, AElement);
    FBlock += "\",\"attribute\":\"";
    AppendJsonString(FBlock, AAttribute);
    FBlock += '"';
  }
  FBlock += '}';
}

void TLinkLines::Flush() {
  if (FBlock.empty()) return;
  // Lines are handed on once, even when the sink raises.
  TScopeExit clear([this] { FBlock.clear(); });
  FLines(FBlock);
}

bool TUniqueLines::Admit(std::string_view ALine) {
  // Duplicates are judged by URL alone, so of two JSON lines for the same URL from different
  // elements only the first passes.
  return FSeen.emplace(LineUrl(ALine, FJson)).second;
}

std::string TUniqueLines::Filter(std::string_view ABlock) {
  std::string kept;
  while (!ABlock.empty()) {
    const size_t end = ABlock.find('\n');
    // A last line without a line break is taken whole.
    const size_t length = end == std::string_view::npos ? ABlock.size() : end + 1;
    const std::string_view line = ABlock.substr(0, length);
    if (Admit(line)) kept.append(line);
    ABlock.remove_prefix(length);
  }
  return kept;
}
