// The failure lines of linkgrab-cli: "linkgrab-cli: URL: reason".
#pragma once

#include <exception>
#include <string>

// The line (without its line break) for a failure of AUrl (as the user
// wrote it). The reason is the exception's text on one line; an HTTP
// error gives its status line; a failed TLS handshake adds why ("Error
// connecting with SSL. certificate has expired"); an empty text is
// replaced by what is known about the failure, such as a scheme the
// client does not speak.
std::string FailureLine(const std::string& AUrl, const std::exception& AError);

// The reason given for a URL whose scheme the client does not speak.
std::string UnsupportedSchemeText(const std::string& AScheme);

// AText with every run of CR and LF replaced by one space, and without
// line breaks at either end.
std::string OnOneLine(const std::string& AText);
