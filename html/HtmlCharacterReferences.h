// Character references in attribute values, decoded as the HTML tokenizer
// decodes them there.
//
// The tokenizer keeps an attribute value's raw bytes and decodes them once
// the value is complete: a reference's name or digits are alphanumerics
// and ';', none of which can end a value, so decoding the whole raw value
// gives what decoding during tokenization gives. The same pass applies the
// input stream's preprocessing to the value (CR LF and CR become LF, NUL
// becomes U+FFFD).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the decoded form of an attribute's raw value to AOut.
void AppendDecodedAttributeValue(std::string& AOut, std::string_view ARaw);

// Appends the UTF-8 form of a numeric character reference's number after the
// standard's replacements (zero, surrogates and numbers past U+10FFFF
// become U+FFFD; 0x80-0x9F map through the windows-1252 table).
void AppendNumericReference(std::string& AOut, uint32_t ANumber);

// The longest named reference (without '&') that AText starts with: its
// length in AText and its replacement; 0 when none.
struct TNamedReferenceMatch {
  size_t Length = 0;
  std::string_view Replacement;
};
TNamedReferenceMatch MatchNamedReference(std::string_view AText);
