// The wait a Retry-After header asks for (RFC 9110 10.2.3).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

// Milliseconds to wait: the value is either delay-seconds ("120") or an
// HTTP date, measured from ANow. A date in the past is no wait at all.
// Empty when the value is neither.
std::optional<int64_t> RetryAfterMs(std::string_view AValue,
                                    std::chrono::system_clock::time_point ANow);
