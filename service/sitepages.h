#pragma once

#include <optional>
#include <string>

// The few pages of the vendor's web site that the wizard and the demo products open.
namespace SitePages {

// The HTML page at a path (a trailing slash does not matter), or nothing.
std::optional<std::string> pageAt(const std::string& path);

} // namespace SitePages
