// printf-style formatting into a std::string.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

// One argument of Format: any integer, a floating-point value or text.
using FormatArg = std::variant<int64_t, uint64_t, double, std::string_view>;

// Formats with the conversions %s %d %u %x %X %f %g %c and %%, the flags
// '-' and '0', a width and a precision ("%0.2d", "%.4d", "%5s"). Each
// conversion consumes the next argument; integer conversions accept any
// integer argument whatever its width. A missing argument or a
// conversion that does not fit its argument raises EConvertError
// ("Format '%s' invalid or incompatible with argument").
std::string FormatArgs(std::string_view format, std::initializer_list<FormatArg> args);

namespace format_detail {
template <class T>
FormatArg ToArg(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return FormatArg(int64_t(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return FormatArg(int64_t(value));
  } else if constexpr (std::is_integral_v<T>) {
    return FormatArg(uint64_t(value));
  } else if constexpr (std::is_enum_v<T>) {
    return FormatArg(int64_t(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return FormatArg(double(value));
  } else {
    return FormatArg(std::string_view(value));
  }
}
}  // namespace format_detail

// Format("Socket Error # %d\r\n%s", code, text)
template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatArgs(format, {format_detail::ToArg(args)...});
}
