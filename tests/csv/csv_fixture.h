// Small helpers of the CSV tests.
#pragma once

#include <string>

#include "labels/labels.h"

namespace csvtest {

inline labels::DateText dateOf(const char* text) {
  labels::DateText d;
  d.assign(text);
  return d;
}

// A text without its trailing blanks.
inline std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace csvtest
