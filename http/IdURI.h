// TIdURI: a URL split into its parts, and built again from them.
//
// The split is a plain scan for "://", "@", ":", "/", "?", "=" and "#"
// (and the brackets around an IPv6 host, which Host holds without them);
// nothing is percent-encoded or decoded, so every part keeps its bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/EnumSet.h"
#include "base/Persistent.h"
#include "util/IdException.h"

class EIdURIException : public EIdException {
 public:
  using EIdException::EIdException;
};

enum TIdURIExtra { ueCredentials, ueFragment };
using TIdURIExtras = TSet<TIdURIExtra>;

class TIdURI : public TObject {
 public:
  // Loads AURI when it is not empty.
  explicit TIdURI(std::string_view AURI = {});

  // The parts, plain settable texts.
  std::string Resource;  // last path segment: index.html
  std::string Scheme;    // http
  std::string FullText;  // the whole URL as last loaded or composed
  std::string Port;      // 8080 (not checked to be a number)
  std::string Path;      // directory part with its slashes: /dir/sub/
  std::string Host;      // example.com, 10.0.0.1 or ::1 (no brackets)
  std::string Fragment;  // after "#", without it
  std::string Username;
  std::string Password;
  std::string Query;  // with its leading "?" (or "=")

  // Stores AURI in FullText (backslashes read as slashes) and splits it.
  void LoadText(std::string_view AURI);
  // Builds a URL from the parts; raises EIdURIException when Scheme or Host
  // is empty.
  std::string ComposeText(TIdURIExtras AExtras) const;
  // Stores the full form in FullText and returns the URL without
  // credentials and fragment.
  std::string AbsoluteText();

  // Replaces every backslash by a slash.
  static void NormalizeSlashes(std::string& AText);
  // A host as a URL, a Host header or a CONNECT target writes it: an IPv6
  // address ("::1") in brackets, any other host as it is.
  static std::string BracketedHost(const std::string& AHost);

 private:
  void SplitHostPort(std::string AAuthority);
  void SplitPath(std::string_view AText, std::string_view APrefix);
};
