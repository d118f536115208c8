#include "base/Format.h"

#include <cstdio>

#include "base/Exception.h"

namespace {

// One parsed conversion: "%-05.2d" gives flags "-0", width 5, precision 2.
struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  char conversion = 0;
};

[[noreturn]] void RaiseFormatError(std::string_view format) {
  // Built by hand: formatting the message with Format could recurse.
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

int ReadNumber(std::string_view format, size_t& i) {
  int value = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    if (value > 100000) RaiseFormatError(format);
    value = value * 10 + (format[i] - '0');
    ++i;
  }
  return value;
}

// Parses the conversion after a '%' at format[i - 1]; i ends after it.
Conversion ParseConversion(std::string_view format, size_t& i) {
  Conversion conv;
  while (i < format.size() && std::string_view("-0+ #").find(format[i]) != std::string_view::npos) {
    conv.flags += format[i++];
  }
  if (i < format.size() && format[i] >= '0' && format[i] <= '9') conv.width = ReadNumber(format, i);
  if (i < format.size() && format[i] == '.') {
    ++i;
    conv.precision = ReadNumber(format, i);
  }
  // Length modifiers carry no meaning here: every integer arrives as 64 bits.
  while (i < format.size() && (format[i] == 'l' || format[i] == 'h'))
    ++i;
  if (i >= format.size()) RaiseFormatError(format);
  conv.conversion = format[i++];
  return conv;
}

// printf of one value with the parsed flags, width and precision; length
// is the C length modifier matching the value's type.
template <class T>
void AppendPrintf(std::string& out, const Conversion& conv, const char* length, T value) {
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap
  // (-Wrestrict) inside the inlined string concatenation of "." + text.
  std::string cformat = "%";
  cformat += conv.flags;
  if (conv.width >= 0) cformat += std::to_string(conv.width);
  if (conv.precision >= 0) {
    cformat += '.';
    cformat += std::to_string(conv.precision);
  }
  cformat += length;
  cformat += conv.conversion;
  int size = std::snprintf(nullptr, 0, cformat.c_str(), value);
  if (size < 0)
    throw EConvertError("Format '" + cformat + "' invalid or incompatible with argument");
  size_t start = out.size();
  out.resize(start + size_t(size) + 1);
  std::snprintf(out.data() + start, size_t(size) + 1, cformat.c_str(), value);
  out.resize(start + size_t(size));
}

// %s by hand, so that text with NUL bytes or without a terminator is
// copied whole.
void AppendText(std::string& out, const Conversion& conv, std::string_view text) {
  if (conv.precision >= 0 && size_t(conv.precision) < text.size()) {
    text = text.substr(0, size_t(conv.precision));
  }
  size_t pad =
      conv.width > 0 && size_t(conv.width) > text.size() ? size_t(conv.width) - text.size() : 0;
  bool left = conv.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, ' ');
  out.append(text);
  if (left) out.append(pad, ' ');
}

bool IsInteger(const FormatArg& arg) {
  return std::holds_alternative<int64_t>(arg) || std::holds_alternative<uint64_t>(arg);
}

void AppendInteger(std::string& out, const Conversion& conv, const FormatArg& arg) {
  bool isSigned = std::holds_alternative<int64_t>(arg);
  int64_t s = isSigned ? std::get<int64_t>(arg) : 0;
  uint64_t u = isSigned ? uint64_t(s) : std::get<uint64_t>(arg);
  switch (conv.conversion) {
    case 'd':
    case 'i':
      if (isSigned) {
        AppendPrintf(out, conv, "ll", static_cast<long long>(s));
      } else {
        Conversion asUnsigned = conv;
        asUnsigned.conversion = 'u';
        AppendPrintf(out, asUnsigned, "ll", static_cast<unsigned long long>(u));
      }
      return;
    case 'c':
      AppendText(out, conv, std::string(1, char(u)));
      return;
    default:  // u x X
      AppendPrintf(out, conv, "ll", static_cast<unsigned long long>(u));
      return;
  }
}

}  // namespace

std::string FormatArgs(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  auto next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    i = percent + 1;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Conversion conv = ParseConversion(format, i);
    if (next == args.end()) RaiseFormatError(format);
    const FormatArg& arg = *next++;
    switch (conv.conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'c':
        if (!IsInteger(arg)) RaiseFormatError(format);
        AppendInteger(out, conv, arg);
        break;
      case 'f':
      case 'g':
      case 'e':
        if (!std::holds_alternative<double>(arg)) RaiseFormatError(format);
        AppendPrintf(out, conv, "", std::get<double>(arg));
        break;
      case 's':
        if (!std::holds_alternative<std::string_view>(arg)) RaiseFormatError(format);
        AppendText(out, conv, std::get<std::string_view>(arg));
        break;
      default:
        RaiseFormatError(format);
    }
  }
  return out;
}
