// The URL of a <meta http-equiv="refresh"> content attribute, by the HTML
// standard's shared declarative refresh steps ("5; url=next.html").
#pragma once

#include <optional>
#include <string_view>

// The URL text of AContent (a view into it), or nullopt when the content
// does not parse or names no URL (a refresh of the page itself).
std::optional<std::string_view> ParseMetaRefreshUrl(std::string_view AContent);
