// The key decoder fed arbitrary bytes at arbitrary times: it must never crash and never
// deliver a key outside what the console expects (a plain 0 would read as "extended").
#include <cstdlib>

#include "console/keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  con::KeyDecoder decoder(1 + (size > 0 ? data[0] % 100 : 0));
  uint64_t now = 0;
  for (size_t i = 1; i + 1 < size; i += 2) {
    now += data[i] & 0x3F;  // 0-63 ms since the byte before, around the Esc delay
    if (data[i] & 0x40) decoder.timeout(now);
    decoder.add(data[i + 1], now);
    while (decoder.hasKey()) {
      con::DosKey key = decoder.takeKey();
      if (key.extended ? !con::isDecoderScanCode(key.code) : key.code == 0) std::abort();
    }
  }
  if (std::optional<uint64_t> due = decoder.deadline(); due && *due <= now) std::abort();
  return 0;
}
