// Helpers shared by the stock folder's own files; not part of its public face.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace stock::detail {

// The value of an environment variable, empty when it is not set.
std::string environmentValue(const char* name);
// $XDG_CONFIG_HOME/glimmerquist (~/.config/glimmerquist when it is not set).
std::string configFolder();
// A whole file by native path; failure with the system's reason.
base::Result<std::string> readWholeFile(const std::string& path);

// dir/name, without doubling a '/' at the end of dir.
std::string joinPath(const std::string& dir, std::string_view name);

std::string lowerAscii(std::string_view text);
// Lower case, blanks at the ends taken off, every run of blanks one blank.
std::string normalName(std::string_view text);
// Blanks (and tabs) at both ends taken off.
std::string_view trimmed(std::string_view text);

}  // namespace stock::detail
