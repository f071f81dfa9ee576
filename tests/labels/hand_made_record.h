// A datafile record put together byte by byte, independent of the encoder, and the label
// it stands for: every field away from the fresh-slot values.
#pragma once

#include <string>

#include "labels/labels.h"

namespace labeltest {

inline std::string handMadeRecord() {
  std::string b;
  for (int k = 1; k <= 6; ++k) {
    b += char(40);
    std::string line = "Line " + std::to_string(k) + " of the label";
    line.resize(40, ' ');
    line[39] = char('a' + k);  // the last column counts too
    b += line;
  }
  b += char(29);
  std::string name = "Lindqvist, Ada";
  name.resize(29, ' ');
  b += name;
  b += char(8);
  b += "12/31/99";
  b += std::string{char(38), char(0)};                               // width 38
  b += std::string{char(4), char(0)};                                // 4 lines of text
  b += std::string{char(0x09), char(0x01)};                          // top to top 265
  b += char(1);                                                      // counter on
  b += std::string{char(0x78), char(0x56), char(0x34), char(0x12)};  // 0x12345678
  b += std::string{char(0xD4), char(0xFE)};                          // interval -300
  b += std::string{char(0), char(0), char(1), char(0), char(0)};     // third size entry
  return b;
}

inline labels::LabelRecord handMadeLabel() {
  labels::LabelRecord r;
  for (int k = 1; k <= 6; ++k) {
    std::string line = "Line " + std::to_string(k) + " of the label";
    line.resize(40, ' ');
    line[39] = char('a' + k);
    r.line(k).assign(line);
  }
  r.labelName.assign("Lindqvist, Ada");
  r.dateStamp.assign("12/31/99");
  r.width = 38;
  r.linesOfText = 4;
  r.topToTop = 265;
  r.counterOn = 1;
  r.counterStart = 0x12345678;
  r.counterInterval = -300;
  r.sizeFlags = {0, 0, 1, 0, 0};
  return r;
}

}  // namespace labeltest
