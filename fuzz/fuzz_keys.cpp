// The key decoder fed arbitrary bytes at arbitrary times, in a UTF-8 or a Latin-1
// terminal, 8-bit meta on or off: it must never crash, never deliver a key outside what
// the console expects (a plain 0 would read as "extended"), and never leave a deadline
// in the past. And whatever the text of a string (OSC) that ends, no key comes of it.
//
// Input: one byte of settings (the Esc delay; bit 7 Latin-1, bit 6 meta), then pairs of
// a timing byte (bits 0-5 the milliseconds since the byte before, bit 6 a timeout
// first) and a byte from the terminal. The seeds (fuzz/fuzz_keys_seeds) are of this form.
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/keydecoder.h"

namespace {

void checkKeys(con::KeyDecoder& decoder, bool noneAllowed) {
  while (decoder.hasKey()) {
    con::DosKey key = decoder.takeKey();
    if (noneAllowed) std::abort();
    if (key.extended ? !con::isDecoderScanCode(key.code) : key.code == 0) std::abort();
  }
}

// What a Latin-1 terminal's bytes stand for, as the terminal backend would set it up.
con::InputCharset latin1(bool meta) {
  con::InputCharset charset;
  charset.utf8 = false;
  for (int i = 0; i < 128; ++i) {
    const int code = con::unicodeToCp437(static_cast<char32_t>(0x80 + i));
    charset.glyph[static_cast<size_t>(i)] = code >= 0x80 ? static_cast<uint8_t>(code) : 0;
  }
  charset.eightBitAlt = meta;
  return charset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t settings = size > 0 ? data[0] : 0;
  con::KeyDecoder decoder(1 + settings % 50);
  if (settings & 0x80) decoder.setInputCharset(latin1((settings & 0x40) != 0));
  uint64_t now = 0;
  std::string text;  // the terminal's bytes, for the string below
  for (size_t i = 1; i + 1 < size; i += 2) {
    now += data[i] & 0x3F;  // 0-63 ms since the byte before, around the Esc delay
    if (data[i] & 0x40) decoder.timeout(now);
    decoder.add(data[i + 1], now);
    text += static_cast<char>(data[i + 1]);
    checkKeys(decoder, false);
  }
  if (std::optional<uint64_t> due = decoder.deadline(); due && *due <= now) std::abort();

  // The same bytes as the text of an OSC string, without the bytes that end one: the
  // string is dropped whole, and it ends where its BEL is.
  con::KeyDecoder quiet(1 + settings % 50);
  if (settings & 0x80) quiet.setInputCharset(latin1((settings & 0x40) != 0));
  std::string osc = "\x1b]";
  for (char c : text)
    if (c != '\x07' && c != '\x18' && c != '\x1a' && c != '\x1b' && c != '\x9c') osc += c;
  osc += '\x07';
  for (char c : osc) quiet.add(static_cast<uint8_t>(c), 1000);
  checkKeys(quiet, true);
  if (quiet.deadline()) std::abort();
  return 0;
}
