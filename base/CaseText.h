// Case handling without regard to the user's locale.
//
// Every comparison "without regard to case" in the system goes through
// these: ASCII letters only, byte equality otherwise, so that no result
// depends on the locale and UTF-8 bodies are never altered.
#pragma once

#include <string>
#include <string_view>

char UpCaseChar(char c);
char LowCaseChar(char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// True when a and b are equal apart from the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);

// <0, 0, >0 like strcmp, comparing ASCII-upper-cased bytes as unsigned.
int CompareText(std::string_view a, std::string_view b);
