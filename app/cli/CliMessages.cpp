#include "app/cli/CliMessages.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/cli/CliOptions.h"
#include "base/CaseText.h"
#include "http/IdHTTP.h"
#include "tls/IdSSLExceptions.h"

namespace {

// The scheme of a URL, "" when it has none.
std::string SchemeOf(const std::string& AUrl) {
  const size_t end = AUrl.find("://");
  return end == std::string::npos ? std::string() : AUrl.substr(0, end);
}

// The class name of an exception, as written in the source.
std::string ClassName(const std::exception& AError) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(AError).name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeid(AError).name());
}

// What to say when the exception brought no text.
std::string ReasonWithoutText(const std::string& AUrl, const std::exception& AError) {
  const std::string scheme = SchemeOf(UrlWithScheme(AUrl));
  if (!scheme.empty() && !SameText(scheme, "http") && !SameText(scheme, "https")) {
    return UnsupportedSchemeText(scheme);
  }
  if (dynamic_cast<const EIdUnknownProtocol*>(&AError) != nullptr) {
    return "the URL names no scheme the client speaks";
  }
  return "failed without a message (" + ClassName(AError) + ")";
}

// What a failed handshake tells after its fixed text: the verdict of the
// certificate check ("certificate has expired", "hostname mismatch") when
// the server's certificate was refused, else OpenSSL's own account.
std::string HandshakeReason(const std::string& AReason) {
  if (AReason.ends_with(')')) {
    const size_t open = AReason.rfind(" (");
    if (open != std::string::npos) return AReason.substr(open + 2, AReason.size() - open - 3);
  }
  return AReason;
}

}  // namespace

std::string UnsupportedSchemeText(const std::string& AScheme) {
  return "unsupported scheme \"" + AScheme + "\" (only http and https are spoken)";
}

std::string OnOneLine(const std::string& AText) {
  std::string line;
  line.reserve(AText.size());
  bool inBreak = false;
  for (char c : AText) {
    if (c == '\r' || c == '\n') {
      inBreak = true;
      continue;
    }
    if (inBreak && !line.empty()) line += ' ';
    inBreak = false;
    line += c;
  }
  return line;
}

std::string FailureLine(const std::string& AUrl, const std::exception& AError) {
  std::string reason;
  if (const auto* http = dynamic_cast<const EIdHTTPProtocolException*>(&AError)) {
    reason = OnOneLine(http->Message());
  } else {
    reason = OnOneLine(AError.what());
  }
  if (const auto* tls = dynamic_cast<const EIdOSSLConnectError*>(&AError)) {
    if (!tls->Reason().empty()) reason += " " + OnOneLine(HandshakeReason(tls->Reason()));
  }
  if (reason.empty()) reason = ReasonWithoutText(AUrl, AError);
  return "linkgrab-cli: " + OnOneLine(AUrl) + ": " + reason;
}
