// What the label store's files share inside the store.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace labels::detail {

inline constexpr std::string_view kDatafile = "glimmer.dat";

// The whole file of this bare name, when it is a regular file no larger than a datafile
// may be (kLargestDatafile). False when it is missing, not a regular file, larger, or
// fails to read.
bool readSmallFile(std::string_view bareName, std::string& bytes);

// Keeps the whole of GLIMMER.DAT as it is now in a backup: under the first backup name
// that is free, or that already holds exactly these bytes. A backup that holds anything
// else is never written over. The bare name it is kept under, or why it could not be
// kept.
base::Result<std::string> keepBackup();
// The name keepBackup would use now (for telling the user beforehand).
std::string nextBackupName();

}  // namespace labels::detail
