// Helpers shared by the CSV module's own files; not part of its public face.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace csv::detail {

// A header name as it is matched: blanks around it removed, ASCII letters in lower case.
std::string matchName(std::string_view name);
// "row 5, column "width": ", as every message about a value starts.
std::string where(long row, std::string_view column);
// False (error says so) when the row has a value beyond the header's columns.
bool checkRowLength(const std::vector<std::string_view>& row, size_t columns,
                    long rowNumber, std::string& error);

}  // namespace csv::detail
