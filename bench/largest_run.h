// The labels of the print benchmarks: 200 addresses, every other one numbered, and the
// largest run the print panel allows of them (labels 1 thru 200, quantity 9999, one
// across: some 208 MB of output).
#pragma once

#include <fstream>
#include <string>

#include "labels/labels.h"

namespace bench {

constexpr int kLargestQuantity = 9999;

inline labels::LabelRecord benchLabel(int slot) {
  labels::LabelRecord label;
  label.labelName.assign("Customer " + std::to_string(slot));
  label.line(1).assign("Customer No. " + std::to_string(slot) + "  ####");
  label.line(2).assign("1234 North Lantern Street");
  label.line(3).assign("Apartment " + std::to_string(slot % 40 + 1));
  label.line(4).assign("Springfield, IL 62701");
  label.line(5).assign("United States");
  label.counterOn = static_cast<uint8_t>(slot % 2);
  label.counterStart = slot * 1000;
  label.counterInterval = 7;
  return label;
}

// The 200 labels as GLIMMER.DAT in the current directory.
inline void writeBenchDatafile() {
  std::ofstream out("glimmer.dat", std::ios::binary | std::ios::trunc);
  for (int slot = 1; slot <= labels::kSlots; ++slot) {
    const auto bytes = labels::encodeRecord(benchLabel(slot));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace bench
