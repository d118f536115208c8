// Internet date texts from servers and cookies: parsing never fails, and
// a parsed date formats back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/IdInternetDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string rest = text;
  TDateTime date = ParseInternetDate(rest);
  (void)TextToUtcOffset(rest);
  TDateTime local = InternetDateToLocal(text);
  if (date > 0) {
    (void)FormatInternetDate(date, true);
    (void)FormatInternetDateGmt(date);
  }
  if (local > 0) (void)FormatInternetDate(local, false);
  return 0;
}
