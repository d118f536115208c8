// JSON text for linkgrab-cli's machine-readable output.
#pragma once

#include <string>
#include <string_view>

// AText as a JSON string, quotes included. Page bytes are not always
// UTF-8, and JSON must be: valid UTF-8 sequences pass as they are, and
// every byte outside one is written as the code point of that byte value
// (\u00XX), so that the output always parses and no byte is lost.
std::string JsonString(std::string_view AText);
