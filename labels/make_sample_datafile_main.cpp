// Writes the starting datafile that ships with the program: a few sample labels that
// show what a label can hold (an address, a counter, another size).
#include <cstdio>
#include <string>
#include <vector>

#include "labels/labels.h"

namespace {

labels::LabelRecord sample(const char* name, const std::vector<const char*>& lines) {
  labels::LabelRecord r;
  r.labelName.assign(name);
  r.dateStamp.assign(" 1/ 5/26");
  int k = 1;
  for (const char* line : lines) r.line(k++).assign(line);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  std::vector<labels::LabelRecord> records;
  records.push_back(sample(
      "Ada Lindqvist", {"Ada Lindqvist", "Harbour Lane 12", "Flat 3", "Nordby 4410"}));
  records.push_back(sample(
      "Bertrand Oyelaran",
      {"Dr. Bertrand Oyelaran", "17 Quarry Road", "Millbrook", "Westshire  WS4 9QT"}));
  auto counter =
      sample("Raffle tickets", {"", "  SPRING FAIR RAFFLE", "", "  Ticket No. ####"});
  counter.counterOn = 1;
  counter.counterStart = 1;
  counter.counterInterval = 1;
  records.push_back(counter);
  auto small = sample("Jar label", {"Quince jelly", "Autumn batch", "Keep cool"});
  small.width = 25;
  small.sizeFlags = {1, 0, 0, 0, 0};
  records.push_back(small);
  auto big = sample("Shipping label", {"FROM: Glimmerquist Labels", "      Mill Street 5",
                                       "", "TO:", "", ""});
  big.linesOfText = 6;
  big.topToTop = 12;
  big.sizeFlags = {0, 0, 0, 1, 0};
  records.push_back(big);

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  for (const auto& r : records) {
    const auto bytes = labels::encodeRecord(r);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
      std::perror(argv[1]);
      std::fclose(out);
      return 1;
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
