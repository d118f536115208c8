// Internal consistency checks that stay on in release builds.
#pragma once

#include <string_view>

// Raises EAssertionFailed with the message "<message> (<unit>, line <line>)"
// when condition is false. For checks that cannot fail while the code is
// right; they make a broken invariant loud instead of corrupting data.
void CheckAssert(bool condition, std::string_view message, std::string_view unit, int line);
