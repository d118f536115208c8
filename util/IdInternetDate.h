// Internet date texts (RFC 822/1123, RFC 850, asctime) and UTC offsets.
#pragma once

#include <string>
#include <string_view>

#include "base/DateTime.h"
#include "util/IdException.h"

class EIdFailedToRetreiveTimeZoneInfo : public EIdException {
 public:
  EIdFailedToRetreiveTimeZoneInfo()
      : EIdException("Failed attempting to retrieve time zone information.") {}
};

int DayNameIndex(std::string_view AText);
int MonthNameIndex(std::string_view AText);
// The date and time as written (no zone shift), 0 on failure; AText is left
// holding what followed (normally the zone).
TDateTime ParseInternetDate(std::string& AText);
TDateTime TextToUtcOffset(std::string_view AText);
std::string UtcOffsetToText(TDateTime AOffset, bool AGmtAllowed);
TDateTime LocalUtcOffset();
TDateTime InternetDateToLocal(std::string_view AText);
// The same with the local offset already read (LocalUtcOffset costs system
// calls; a caller with several dates reads it once).
TDateTime InternetDateToLocal(std::string_view AText, TDateTime ALocalOffset);
std::string FormatInternetDate(TDateTime AValue, bool AGmtAllowed);
std::string FormatInternetDateGmt(TDateTime AValue);
