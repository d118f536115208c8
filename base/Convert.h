// Text <-> integer conversions of the platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A valid integer text is an optional '+' or '-' followed by one or more
// decimal digits, and its value fits the type. Nothing else: no blanks, no
// hexadecimal. (Callers that accept blanks trim first.)
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);

// Strict forms: raise EConvertError("'%s' is not a valid integer value").
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);

// Forms with a default returned for any invalid text.
int32_t StrToIntDef(std::string_view text, int32_t def);
int64_t StrToInt64Def(std::string_view text, int64_t def);

std::string IntToStr(int64_t value);
