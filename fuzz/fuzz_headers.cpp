// Header lines from a server: lookups over arbitrary lines, folding on
// set, and the response and request records parsing them. The only failure
// allowed is the invalid-integer error of a bad Content-Range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Exception.h"
#include "http/IdHTTPHeaderInfo.h"

namespace {

// Clears the list, then adds one line per '\n'-separated piece, including a last, possibly empty,
// piece after a final '\n'. Only '\n' splits, so a '\r' stays at the end of its line.
void LoadLines(TIdHeaderList& AList, const std::string& AText) {
  AList.Clear();
  size_t start = 0;
  while (start <= AText.size()) {
    size_t end = AText.find('\n', start);
    if (end == std::string::npos) end = AText.size();
    AList.Add(AText.substr(start, end - start));
    start = end + 1;
  }
}

// Besides common header names, the empty name and a one-letter name test lookups with degenerate
// names.
const char* const Names[] = {"Content-Length", "Content-Range",    "Set-Cookie", "Date",
                             "Expires",        "WWW-Authenticate", "",           "X"};

void ExerciseList(const std::string& AText) {
  TIdHeaderList list;
  LoadLines(list, AText);
  // Name and value are asked for every line, including lines without a colon.
  for (int i = 0; i < list.Count(); ++i) {
    (void)list.NameOfLine(i);
    (void)list.ValueOfLine(i);
  }
  // One value list is shared by all the lookups below.
  TStringList values;
  for (const char* name : Names) {
    (void)list.HeaderValue(name);
    list.ExtractHeaderValues(name, &values);
  }
  // With a limit of 20, the value of up to 300 bytes set next is longer than a line may be, so
  // setting it exercises folding.
  list.LineWidthLimit = 20;
  if (list.Count() > 0) {
    std::string name = list.NameOfLine(0);
    // An empty first name is replaced by "X" so that set, read-back and reset all use a non-empty
    // name; the value is then set to "".
    list.SetHeaderValue(name.empty() ? "X" : name, AText.substr(0, 300));
    (void)list.HeaderValue(name.empty() ? "X" : name);
    list.SetHeaderValue(name.empty() ? "X" : name, "");
  }
}

// An EConvertError with any other message is rethrown so the fuzzer reports it; the
// invalid-integer one ends this record before it is rebuilt.
template <class TRecord>
void ParseRecord(const std::string& AText) {
  TRecord record;
  LoadLines(record.WireHeaders(), AText);
  try {
    record.ParseWireHeaders();
  } catch (const EConvertError& e) {
    if (e.Message().find("is not a valid integer value") == std::string::npos) throw;
    return;
  }
  record.BuildWireHeaders();
}

}  // namespace

// The same text goes through the plain list and then through both record types.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ExerciseList(text);
  ParseRecord<TIdResponseHeaderInfo>(text);
  ParseRecord<TIdRequestHeaderInfo>(text);
  return 0;
}
