#include "console/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless.h"

namespace {

using con::DosKey;
using con::KeyDecoder;
namespace scan = con::scan;

DosKey P(uint8_t code) { return DosKey{code, false}; }
DosKey X(uint8_t scanCode) { return DosKey{scanCode, true}; }

std::string show(const std::vector<DosKey>& keys) {
  std::string s;
  char buf[16];
  for (const DosKey& k : keys) {
    std::snprintf(buf, sizeof buf, k.extended ? "[00 %02X]" : "[%02X]", k.code);
    s += buf;
  }
  return s.empty() ? "(none)" : s;
}

std::string escaped(std::string_view bytes) {
  std::string s;
  char buf[8];
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x1B) {
      s += "\\e";
    } else if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    }
  }
  return s;
}

std::vector<DosKey> drain(KeyDecoder& d) {
  std::vector<DosKey> keys;
  while (d.hasKey()) keys.push_back(d.takeKey());
  return keys;
}

// All bytes arrive together (one read), then the terminal stays silent.
std::vector<DosKey> decode(std::string_view bytes) {
  KeyDecoder d;
  for (char c : bytes) d.add(static_cast<uint8_t>(c), 1000);
  d.timeout(5000);
  return drain(d);
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<DosKey> keys;
};

void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<DosKey> got = decode(c.bytes);
    EXPECT_EQ(show(got), show(c.keys))
        << c.what << ": input \"" << escaped(c.bytes) << '"';
  }
}

// ---------------------------------------------------------------------------------------
// Sequences of the terminals we support
// ---------------------------------------------------------------------------------------

TEST(KeyDecoder, CursorKeysInBothModes) {
  runTable({
      {"xterm normal Up", "\x1b[A", {X(scan::Up)}},
      {"xterm normal Down", "\x1b[B", {X(scan::Down)}},
      {"xterm normal Right", "\x1b[C", {X(scan::Right)}},
      {"xterm normal Left", "\x1b[D", {X(scan::Left)}},
      {"xterm normal Home", "\x1b[H", {X(scan::Home)}},
      {"xterm normal End", "\x1b[F", {X(scan::End)}},
      {"application Up", "\x1bOA", {X(scan::Up)}},
      {"application Down", "\x1bOB", {X(scan::Down)}},
      {"application Right", "\x1bOC", {X(scan::Right)}},
      {"application Left", "\x1bOD", {X(scan::Left)}},
      {"application Home", "\x1bOH", {X(scan::Home)}},
      {"application End", "\x1bOF", {X(scan::End)}},
  });
}

TEST(KeyDecoder, EditingKeysInTildeForm) {
  runTable({
      {"Home (linux, screen, tmux)", "\x1b[1~", {X(scan::Home)}},
      {"Ins", "\x1b[2~", {X(scan::Ins)}},
      {"Del", "\x1b[3~", {X(scan::Del)}},
      {"End (linux, screen, tmux)", "\x1b[4~", {X(scan::End)}},
      {"PgUp", "\x1b[5~", {X(scan::PgUp)}},
      {"PgDn", "\x1b[6~", {X(scan::PgDn)}},
      {"rxvt Home", "\x1b[7~", {X(scan::Home)}},
      {"rxvt End", "\x1b[8~", {X(scan::End)}},
  });
}

TEST(KeyDecoder, FunctionKeysOfEveryTerminal) {
  runTable({
      {"SS3 F1", "\x1bOP", {X(scan::F1)}},
      {"SS3 F2", "\x1bOQ", {X(scan::F2)}},
      {"SS3 F3", "\x1bOR", {X(scan::F3)}},
      {"SS3 F4", "\x1bOS", {X(scan::F4)}},
      {"rxvt F1", "\x1b[11~", {X(scan::F1)}},
      {"rxvt F2", "\x1b[12~", {X(scan::F2)}},
      {"rxvt F3", "\x1b[13~", {X(scan::F3)}},
      {"rxvt F4", "\x1b[14~", {X(scan::F4)}},
      {"F5", "\x1b[15~", {X(scan::F5)}},
      {"F6", "\x1b[17~", {X(scan::F6)}},
      {"F7", "\x1b[18~", {X(scan::F7)}},
      {"F8", "\x1b[19~", {X(scan::F8)}},
      {"F9", "\x1b[20~", {X(scan::F9)}},
      {"F10", "\x1b[21~", {X(scan::F10)}},
      {"F11", "\x1b[23~", {X(scan::F11)}},
      {"F12", "\x1b[24~", {X(scan::F12)}},
      {"linux console F1", "\x1b[[A", {X(scan::F1)}},
      {"linux console F2", "\x1b[[B", {X(scan::F2)}},
      {"linux console F3", "\x1b[[C", {X(scan::F3)}},
      {"linux console F4", "\x1b[[D", {X(scan::F4)}},
      {"linux console F5", "\x1b[[E", {X(scan::F5)}},
      {"xterm modified-style F1", "\x1b[P", {X(scan::F1)}},
  });
}

TEST(KeyDecoder, ModifiedKeysGiveTheBaseKey) {
  runTable({
      {"Ctrl-Up", "\x1b[1;5A", {X(scan::Up)}},
      {"Shift-End", "\x1b[1;2F", {X(scan::End)}},
      {"Shift-F1 (xterm)", "\x1b[1;2P", {X(scan::F1)}},
      {"Ctrl-F5", "\x1b[15;5~", {X(scan::F5)}},
      {"Alt-Del", "\x1b[3;3~", {X(scan::Del)}},
      {"Ctrl-F1 (old xterm SS3)", "\x1bO5P", {X(scan::F1)}},
      {"Shift-F3 (konsole SS3)", "\x1bO2R", {X(scan::F3)}},
      {"rxvt Ctrl-PgUp", "\x1b[5^", {X(scan::PgUp)}},
      {"rxvt Shift-Ins", "\x1b[2$", {X(scan::Ins)}},
      {"rxvt Ctrl-Shift-Del", "\x1b[3@", {X(scan::Del)}},
      {"rxvt Shift-Up", "\x1b[a", {X(scan::Up)}},
      {"rxvt Ctrl-Left", "\x1bOd", {X(scan::Left)}},
      {"rxvt Alt-Up (ESC ESC)", "\x1b\x1b[A", {X(scan::Up)}},
      {"Shift-Tab", "\x1b[Z", {X(0x0F)}},
      {"sub-parameters", "\x1b[1:5A", {X(scan::Up)}},
  });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  runTable({
      {"unassigned tilde number", "\x1b[99~", {}},
      {"shifted F keys of rxvt (25~)", "\x1b[25~a", {P('a')}},
      {"bracketed paste marker", "\x1b[200~x\x1b[201~", {P('x')}},
      {"device attributes reply", "\x1b[?1;2c", {}},
      {"SGR mouse report", "\x1b[<0;10;5M", {}},
      {"cursor position report", "\x1b[12;40R", {}},
      {"keypad centre", "\x1b[E", {}},
      {"modified keypad centre", "\x1b[1;5E", {}},
      {"modifyOtherKeys", "\x1b[27;5;9~", {}},
      {"intermediate byte", "\x1b[2 q", {}},
      {"linux console, no such F key", "\x1b[[Z", {}},
      {"unknown SS3", "\x1bOz", {}},
      {"overlong parameters", "\x1b[" + std::string(200, '1') + "~b", {P('b')}},
      {"Alt with punctuation", "\x1b,", {}},
      {"Alt-Enter", "\x1b\r", {}},
      {"Alt-Backspace", "\x1b\x7f", {}},
      {"Alt with a non-ASCII letter", "\x1b\xc3\xa9z", {P('z')}},
      {"bare CSI, nothing more", "\x1b[", {}},
      {"unfinished CSI broken by Enter", "\x1b[1\r", {P(13)}},
      {"unfinished CSI broken by a new ESC", "\x1b[1\x1bOP", {X(scan::F1)}},
  });
}

TEST(KeyDecoder, KeypadInApplicationMode) {
  runTable({
      {"keypad digits", "\x1bOp\x1bOq\x1bOy", {P('0'), P('1'), P('9')}},
      {"keypad Enter", "\x1bOM", {P(13)}},
      {"keypad operators",
       "\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn",
       {P('+'), P('-'), P('*'), P('/'), P('.')}},
  });
}

// ---------------------------------------------------------------------------------------
// Plain keys
// ---------------------------------------------------------------------------------------

TEST(KeyDecoder, ControlKeys) {
  runTable({
      {"DEL is Backspace", "\x7f", {P(8)}},
      {"BS is Backspace", "\x08", {P(8)}},
      {"CR is Enter", "\r", {P(13)}},
      {"LF is Enter", "\n", {P(13)}},
      {"pasted CR LF is one Enter", "a\r\nb", {P('a'), P(13), P('b')}},
      {"two CRs are two Enters", "\r\r", {P(13), P(13)}},
      {"two LFs are two Enters", "\n\n", {P(13), P(13)}},
      {"CR LF CR LF", "\r\n\r\n", {P(13), P(13)}},
      {"LF CR", "\n\r", {P(13), P(13)}},
      {"Tab", "\t", {P(9)}},
      {"Ctrl-P", "\x10", {P(0x10)}},
      {"Ctrl-Q", "\x11", {P(0x11)}},
      {"Ctrl-S", "\x13", {P(0x13)}},
      {"Ctrl-C", "\x03", {P(0x03)}},
      {"Ctrl-Z", "\x1a", {P(0x1A)}},
      {"Ctrl-Space is the PC's 00h 03h, never a plain 0",
       std::string(1, '\0'),
       {X(0x03)}},
      {"printable ASCII", "aZ~ ", {P('a'), P('Z'), P('~'), P(' ')}},
  });
}

TEST(KeyDecoder, AltLettersAndDigitsGiveThePcScanCodes) {
  const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const uint8_t firsts[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    for (size_t i = 0; i < rows[r].size(); ++i) {
      uint8_t expected = static_cast<uint8_t>(firsts[r] + i);
      for (char letter : {rows[r][i], static_cast<char>(rows[r][i] - 'a' + 'A')}) {
        std::string bytes = std::string("\x1b") + letter;
        EXPECT_EQ(show(decode(bytes)), show({X(expected)})) << "Alt-" << letter;
      }
    }
  }
  const std::string digits = "1234567890";
  for (size_t i = 0; i < digits.size(); ++i) {
    std::string bytes = std::string("\x1b") + digits[i];
    EXPECT_EQ(show(decode(bytes)), show({X(static_cast<uint8_t>(0x78 + i))}))
        << "Alt-" << digits[i];
  }
  EXPECT_EQ(show(decode("\x1b"
                        "e\x1bx\x1b"
                        "c")),
            show({X(scan::AltE), X(scan::AltX), X(scan::AltC)}));
}

TEST(KeyDecoder, TypedUtf8BecomesCodePage437) {
  runTable({
      {"e acute", "\xc3\xa9", {P(0x82)}},
      {"n tilde", "\xc3\xb1", {P(0xA4)}},
      {"u umlaut", "\xc3\xbc", {P(0x81)}},
      {"pound sign", "\xc2\xa3", {P(0x9C)}},
      {"box drawing (3 bytes)", "\xe2\x94\x80", {P(0xC4)}},
      {"between ASCII",
       "a\xc3\xa9"
       "b",
       {P('a'), P(0x82), P('b')}},
      {"euro sign: not in the code page", "\xe2\x82\xac", {}},
      {"Greek beta: not the code page's sharp s", "\xce\xb2", {}},
      {"ohm sign: not the code page's omega", "\xe2\x84\xa6", {}},
      {"Greek omega: the code page's own", "\xce\xa9", {P(0xEA)}},
      {"emoji (4 bytes): not in the code page", "\xf0\x9f\x98\x80z", {P('z')}},
      {"smiley glyph is not Ctrl-A", "\xe2\x98\xba", {}},
      {"house glyph is not DEL", "\xe2\x8c\x82", {}},
      {"cut short by ASCII",
       "\xc3"
       "a",
       {P('a')}},
      {"cut short by ESC", "\xe2\x94\x1bOP", {X(scan::F1)}},
      {"stray continuation byte",
       "\x80\xbf"
       "a",
       {P('a')}},
      {"overlong slash", "\xc0\xaf", {}},
      {"overlong e acute", "\xe0\x83\xa9", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"raw Latin-1 e acute",
       "\xe9"
       "x",
       {P('x')}},
  });
}

// ---------------------------------------------------------------------------------------
// Time: the lone Esc, split reads
// ---------------------------------------------------------------------------------------

TEST(KeyDecoder, EscThenLetterIsAltBeforeTheDelayAndEscAfter) {
  struct Timing {
    uint64_t letterAt;
    bool timeoutCalledFirst;  // the backend's poll ran out before the letter came
    std::vector<DosKey> keys;
  } cases[] = {
      {49, false, {X(scan::AltE)}},  {49, true, {X(scan::AltE)}},
      {50, false, {P(27), P('e')}},  {50, true, {P(27), P('e')}},
      {500, false, {P(27), P('e')}},
  };
  for (const Timing& t : cases) {
    KeyDecoder d;
    d.add(0x1B, 100);
    if (t.timeoutCalledFirst) d.timeout(100 + t.letterAt);
    d.add('e', 100 + t.letterAt);
    d.timeout(100 + t.letterAt);
    EXPECT_EQ(show(drain(d)), show(t.keys))
        << "letter after " << t.letterAt << " ms"
        << (t.timeoutCalledFirst ? ", timeout first" : "");
  }
}

TEST(KeyDecoder, LoneEscWaitsForItsDeadline) {
  KeyDecoder d;
  EXPECT_FALSE(d.deadline());
  d.add(0x1B, 1000);
  ASSERT_TRUE(d.deadline());
  EXPECT_EQ(*d.deadline(), 1050u);
  d.timeout(1049);
  EXPECT_FALSE(d.hasKey());
  d.timeout(1050);
  EXPECT_EQ(show(drain(d)), show({P(27)}));
  EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoder, EscPressedTwiceIsTwoEscs) {
  KeyDecoder d;
  d.add(0x1B, 0);
  d.add(0x1B, 10);
  d.timeout(60);
  EXPECT_EQ(show(drain(d)), show({P(27), P(27)}));
  d.add(0x1B, 100);
  d.add(0x1B, 110);
  d.add(0x1B, 120);
  d.timeout(200);
  EXPECT_EQ(show(drain(d)), show({P(27), P(27), P(27)}));
  d.add(0x1B, 300);
  d.add(0x1B, 310);
  d.add('x', 320);
  EXPECT_EQ(show(drain(d)), show({P(27), X(scan::AltX)}));
}

TEST(KeyDecoder, BareSs3AfterTheDelayIsAltO) {
  KeyDecoder d;
  d.add(0x1B, 0);
  d.add('O', 0);
  EXPECT_FALSE(d.hasKey());
  d.timeout(50);
  EXPECT_EQ(show(drain(d)), show({X(0x18)}));
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  struct Split {
    std::string first, second;
    uint64_t gap;
    std::vector<DosKey> keys;
  } cases[] = {
      {"\x1b", "[A", 30, {X(scan::Up)}},
      {"\x1b[", "A", 30, {X(scan::Up)}},
      {"\x1b[1;5", "A", 49, {X(scan::Up)}},
      {"\x1b[1", "5~", 20, {X(scan::F5)}},
      {"\x1bO", "P", 40, {X(scan::F1)}},
      {"\x1b[[", "B", 40, {X(scan::F2)}},
      {"\xc3", "\xa9", 200, {P(0x82)}},  // UTF-8 has no deadline
      // Left unfinished past the delay: the piece is dropped, what follows is new.
      {"\x1b[", "A", 50, {P('A')}},
  };
  for (const Split& s : cases) {
    KeyDecoder d;
    for (char c : s.first) d.add(static_cast<uint8_t>(c), 1000);
    if (d.deadline()) d.timeout(std::min(*d.deadline() - 1, 1000 + s.gap));
    EXPECT_FALSE(d.hasKey()) << escaped(s.first) << " alone";
    for (char c : s.second) d.add(static_cast<uint8_t>(c), 1000 + s.gap);
    d.timeout(5000);
    EXPECT_EQ(show(drain(d)), show(s.keys))
        << '"' << escaped(s.first) << "\" then \"" << escaped(s.second) << "\" after "
        << s.gap << " ms";
  }
}

TEST(KeyDecoder, DelayRunsFromTheLatestByte) {
  KeyDecoder d;
  d.add(0x1B, 0);
  d.add('[', 40);
  d.add('1', 80);
  d.add('~', 120);
  EXPECT_EQ(show(drain(d)), show({X(scan::Home)}));
}

TEST(KeyDecoder, BytesOfOneReadBelongTogetherEvenWithTheShortestDelay) {
  KeyDecoder d(1);
  for (char c : std::string("\x1b[A\x1b"
                            "e"))
    d.add(static_cast<uint8_t>(c), 7);
  d.add(0x1B, 7);
  d.timeout(8);
  EXPECT_EQ(show(drain(d)), show({X(scan::Up), X(scan::AltE), P(27)}));
}

TEST(KeyDecoder, EscDelayFromTheEnvironment) {
  struct {
    const char* value;
    int ms;
  } cases[] = {{nullptr, 50}, {"", 50},    {"100", 100}, {"25", 25},      {"0", 1},
               {"-5", 1},     {"abc", 50}, {"20ms", 50}, {"99999", 10000}};
  for (const auto& c : cases)
    EXPECT_EQ(con::escDelayFromEnvironment(c.value), c.ms)
        << (c.value ? c.value : "(unset)");

  KeyDecoder slow(con::escDelayFromEnvironment("100"));
  slow.add(0x1B, 0);
  slow.add('e', 99);
  EXPECT_EQ(show(drain(slow)), show({X(scan::AltE)}));
  slow.add(0x1B, 200);
  slow.timeout(299);
  EXPECT_FALSE(slow.hasKey());
  slow.timeout(300);
  EXPECT_EQ(show(drain(slow)), show({P(27)}));
}

// All bytes arrive together in a terminal of this character set, 8-bit meta on or off.
std::vector<DosKey> decodeIn(const char* codeset, std::string_view bytes,
                             bool eightBitAlt = false) {
  KeyDecoder d;
  d.setInputCharset(con::makeInputCharset(codeset, eightBitAlt));
  for (char b : bytes) d.add(static_cast<uint8_t>(b), 1000);
  d.timeout(5000);
  return drain(d);
}

TEST(KeyDecoder, SingleByteCharacterSets) {
  // In a locale that is not UTF-8, a byte 80h-FFh that is no part of a UTF-8 character
  // is the set's character, or, with 8-bit meta on, an Alt key sent with the eighth bit
  // set where the set has no character there (or the character is not in code page
  // 437); with it off (the default), nothing.
  struct {
    const char* codeset;
    bool meta;
    std::string bytes;
    std::vector<DosKey> keys;
  } cases[] = {
      {"ANSI_X3.4-1968", true, "\xE5", {X(scan::AltE)}},
      {"ANSI_X3.4-1968", true, "\xF8\xE3", {X(scan::AltX), X(scan::AltC)}},
      {"ANSI_X3.4-1968", true, "\xB1\xA0", {X(0x78)}},  // Alt-1; 8-bit blank is nothing
      {"ISO-8859-1", true, "\xE9\xD1\xE5", {P(0x82), P(0xA5), P(0x86)}},  // é Ñ å
      {"ISO-8859-1", true, "\xC1\xC0", {X(0x1E)}},  // Á, À: not in code page 437
      {"ISO-8859-1", true, "\x1b\xE9x", {P('x')}},  // Alt with a non-ASCII letter
      {"ISO-8859-1", true, "\x1b[A\xFC", {X(scan::Up), P(0x81)}},
      {"UTF-8",
       true,
       "\xc3\xa9\xE5",
       {P(0x82)}},  // UTF-8 as ever; a broken byte is nothing
      // 8-bit meta off, as it is unless GLIMMER_8BIT_ALT turns it on.
      {"ANSI_X3.4-1968", false, "\xE5", {}},
      {"ANSI_X3.4-1968", false, "\xF8\xE3x", {P('x')}},
      {"ISO-8859-1", false, "\xE9\xD1\xE5", {P(0x82), P(0xA5), P(0x86)}},  // é Ñ å
      {"ISO-8859-1", false, "\xC1\xC0", {}},
      {"ISO-8859-1", false, "\xC4\xD6\xDC\xDF", {P(0x8E), P(0x99), P(0x9A), P(0xE1)}},
      {"ISO-8859-1", false, "\xA3\xBD", {P(0x9C), P(0xAB)}},  // £ ½: no lead bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(decodeIn(c.codeset, c.bytes, c.meta)), show(c.keys))
        << c.codeset << (c.meta ? " meta" : "") << ": " << escaped(c.bytes);
  }
  // A multi-byte set other than UTF-8: its bytes are not taken apart into Alt keys.
  con::InputCharset eucjp = con::makeInputCharset("EUC-JP");
  EXPECT_FALSE(eucjp.utf8);
  EXPECT_FALSE(eucjp.eightBitAlt);
}

TEST(KeyDecoder, EveryDeliveredScanCodeIsKnown) {
  // Every single byte and every ESC + byte: never a plain 0, never a stray scan code.
  for (int b = 0; b < 256; ++b) {
    for (bool afterEsc : {false, true}) {
      std::string bytes = afterEsc ? std::string("\x1b") : std::string();
      bytes += static_cast<char>(b);
      for (const DosKey& k : decode(bytes)) {
        if (k.extended)
          EXPECT_TRUE(con::isDecoderScanCode(k.code)) << escaped(bytes);
        else
          EXPECT_NE(k.code, 0) << escaped(bytes);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Keys are only keys: UTF-8 in every locale, 8-bit meta, strings, C1, mouse reports
// ---------------------------------------------------------------------------------------

// A terminal that sends UTF-8 while the locale says C, POSIX or Latin-1 (ssh, a
// container): its letters are letters. ł and š (C5h ...) once erased the label as
// Alt-E; é and ü (C3h ...) centred it as Alt-C.
TEST(KeyDecoder, Utf8IsACharacterInEveryLocale) {
  struct {
    const char* codeset;
    bool meta;
    std::string bytes;
    std::vector<DosKey> keys;
  } cases[] = {
      {"ANSI_X3.4-1968", false, "\xc3\xa9", {P(0x82)}},         // é
      {"ANSI_X3.4-1968", true, "\xc3\xa9", {P(0x82)}},          // é, not Alt-C
      {"ANSI_X3.4-1968", true, "\xc3\xbc", {P(0x81)}},          // ü, not Alt-C
      {"ANSI_X3.4-1968", true, "\xc5\x82x", {P('x')}},          // ł: no glyph, not Alt-E
      {"ANSI_X3.4-1968", true, "\xc5\xa1x", {P('x')}},          // š: no glyph, not Alt-E
      {"ANSI_X3.4-1968", true, "\xe2\x94\x80", {P(0xC4)}},      // ─
      {"ANSI_X3.4-1968", true, "\xf0\x9f\x98\x80z", {P('z')}},  // an emoji: nothing
      {"ISO-8859-1", false, "\xc3\xa9", {P(0x82)}},
      {"ISO-8859-1", true, "caf\xc3\xa9", {P('c'), P('a'), P('f'), P(0x82)}},
      {"ISO-8859-1", false, "\xc3\xb1\xe9", {P(0xA4), P(0x82)}},  // UTF-8 ñ, Latin-1 é
      // Latin-1 bytes that only look like the start of UTF-8: the set's characters.
      {"ISO-8859-1", false, "\xc4", {P(0x8E)}},  // Ä alone
      {"ISO-8859-1",
       false,
       "\xc4"
       "a",
       {P(0x8E), P('a')}},                                          // Ä a
      {"ISO-8859-1", false, "\xe9\xe9", {P(0x82), P(0x82)}},        // é é
      {"ISO-8859-1", false, "\xe4\x1b[A", {P(0x84), X(scan::Up)}},  // ä, then Up
      {"ISO-8859-1", false, "\xe0\x83\xa9", {P(0x85)}},  // à, C1 83h, © (an overlong)
      // A Latin-1 pair that is UTF-8 is read as UTF-8 (Ä © is U+0129, not in the code
      // page).
      {"ISO-8859-1", false, "\xc4\xa9", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(decodeIn(c.codeset, c.bytes, c.meta)), show(c.keys))
        << c.codeset << (c.meta ? " meta" : "") << ": " << escaped(c.bytes);
  }
  // In a single-byte set a lead byte waits only the Esc delay for the rest: a Latin-1
  // letter typed alone comes through, and one typed later stands for itself.
  KeyDecoder d;
  d.setInputCharset(con::makeInputCharset("ISO-8859-1"));
  d.add(0xC4, 1000);
  ASSERT_TRUE(d.deadline());
  EXPECT_EQ(*d.deadline(), 1050u);
  d.timeout(1049);
  EXPECT_FALSE(d.hasKey());
  d.add(0xA9, 1060);  // © after the delay: not the rest of a character
  EXPECT_EQ(show(drain(d)), show({P(0x8E)}));
  KeyDecoder utf8;
  utf8.add(0xC3, 1000);
  EXPECT_FALSE(utf8.deadline()) << "a UTF-8 terminal sends a character whole";
}

TEST(KeyDecoder, EightBitMetaIsOffUnlessTheSettingTurnsItOn) {
  struct {
    const char* value;
    bool on;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false},  {"no", false},
               {"off", false},   {"1", true}, {"yes", true}, {"ON", true},
               {"True", true},   {"2", false}};
  for (const auto& c : cases)
    EXPECT_EQ(con::eightBitAltFromEnvironment(c.value), c.on)
        << (c.value ? c.value : "(unset)");
  EXPECT_EQ(show(decodeIn("ANSI_X3.4-1968", "\xE5\xE3")), show({}));
  EXPECT_EQ(show(decodeIn("ANSI_X3.4-1968", "\xE5\xE3", true)),
            show({X(scan::AltE), X(scan::AltC)}));
  EXPECT_FALSE(con::makeInputCharset("ISO-8859-1").eightBitAlt);
  EXPECT_FALSE(con::makeInputCharset("UTF-8", true).eightBitAlt) << "UTF-8 has no meta";
}

// Replies a terminal sends unasked or late (colours, capabilities, status), and the
// strings of other programs: dropped whole, the key after them delivered.
TEST(KeyDecoder, StringsAreReadAndDropped) {
  const std::string st = "\x1b\\";
  runTable({
      {"OSC colour reply, BEL",
       "\x1b]11;rgb:ffff/ffff/ffff\x07"
       "a",
       {P('a')}},
      {"OSC, ESC \\", "\x1b]10;rgb:0000/0000/0000" + st + "b", {P('b')}},
      {"OSC, 8-bit ST",
       "\x1b]0;title\x9c"
       "c",
       {P('c')}},
      {"OSC, ST as UTF-8",
       "\x1b]0;t\xc2\x9c"
       "d",
       {P('d')}},
      {"OSC with UTF-8 text (\xc5\x9c ends in 9Ch)",
       "\x1b]2;\xc5\x9c x\x07"
       "e",
       {P('e')}},
      {"OSC with Enter, Tab and key bytes in it", "\x1b]2;a\rb\t[A OP\x7f\x07", {}},
      {"DCS status reply", "\x1bP1$r0m" + st + "f", {P('f')}},
      {"DCS capability reply", "\x1bP1+r544e=787465726d" + st + "g", {P('g')}},
      {"APC (kitty graphics reply)", "\x1b_Gi=1;OK" + st + "h", {P('h')}},
      {"PM", "\x1b^private message" + st + "i", {P('i')}},
      {"SOS", "\x1bXstart of string" + st + "j", {P('j')}},
      {"8-bit OSC",
       "\x9d"
       "0;title\x07"
       "k",
       {P('k')}},
      {"8-bit DCS",
       "\x90"
       "1$r0m\x9c"
       "l",
       {P('l')}},
      {"8-bit SOS, PM, APC",
       "\x98s\x9c\x9ep\x9c\x9f"
       "a\x9cm",
       {P('m')}},
      {"OSC as UTF-8 C1",
       "\xc2\x9d"
       "0;t\xc2\x9c"
       "n",
       {P('n')}},
      {"ended by CAN", "\x1b]0;x\x18o", {P('o')}},
      {"ended by SUB", "\x1bPq\x1ap", {P('p')}},
      {"a long one", "\x1b]2;" + std::string(10000, 'x') + "\x07q", {P('q')}},
      {"two in a row", "\x1b]11;?\x07\x1bP0$r" + st + "r", {P('r')}},
      {"cut off by a key", "\x1b]11;rgb:ff\x1b[A", {X(scan::Up)}},
      {"cut off by a key of its own ESC", "\x1bPabc\x1bOP", {X(scan::F1)}},
      {"cut off at the end", "\x1b]11;rgb:ff", {}},
      {"ESC P alone is Alt-P", "\x1bP", {X(0x19)}},
      {"ESC X alone is Alt-X", "\x1bX", {X(scan::AltX)}},
      {"Alt-P, then Up at once", "\x1bP\x1b[A", {X(0x19), X(scan::Up)}},
      {"ESC ] alone is nothing", "\x1b]", {}},
  });
  // Latin-1: the same strings, and 9Ch inside a Latin-1 text still ends it.
  EXPECT_EQ(show(decodeIn("ISO-8859-1", "\x1b]0;caf\xe9\x07z")), show({P('z')}));
  EXPECT_EQ(show(decodeIn("ISO-8859-1",
                          "\x9d"
                          "0;t\x9cz")),
            show({P('z')}));
}

TEST(KeyDecoder, StringsSplitAcrossReadsOrCutOff) {
  struct Split {
    std::string first, second;
    uint64_t gap;
    std::vector<DosKey> keys;
  } cases[] = {
      {"\x1b]11;rgb:ff", "ff/0/0\x07x", 300, {P('x')}},  // held within kStringDelayMs
      {"\x1b]", "0;t\x07", 30, {}},
      {"\x1b", "]0;t\x07", 30, {}},
      {"\x1bP", "1$r\x1b\\", 30, {}},               // within the Esc delay: DCS
      {"\x1b]0;x\x1b", "\\z", 30, {P('z')}},        // ST split between its bytes
      {"\x1b]0;t\xc2", "\x9cz", 30, {P('z')}},      // ST as UTF-8, split
      {"\x1b]0;\xc5", "\x9c.\x07z", 30, {P('z')}},  // a UTF-8 letter split
      {"\x1bP", "q", 50, {X(0x19), P('q')}},        // past it: Alt-P, then q
      {"\x1b]0;cut", "a", 500, {P('a')}},           // cut off: the next key is one
      {"\x1b[M ", "!!a", 30, {P('a')}},             // a mouse report split
  };
  for (const Split& s : cases) {
    KeyDecoder d;
    for (char c : s.first) d.add(static_cast<uint8_t>(c), 1000);
    if (d.deadline()) d.timeout(std::min(*d.deadline() - 1, 1000 + s.gap));
    EXPECT_FALSE(d.hasKey()) << escaped(s.first) << " alone";
    for (char c : s.second) d.add(static_cast<uint8_t>(c), 1000 + s.gap);
    d.timeout(5000);
    EXPECT_EQ(show(drain(d)), show(s.keys))
        << '"' << escaped(s.first) << "\" then \"" << escaped(s.second) << "\" after "
        << s.gap << " ms";
  }
  KeyDecoder d;
  for (char c : std::string("\x1b]0;t")) d.add(static_cast<uint8_t>(c), 1000);
  ASSERT_TRUE(d.deadline());
  EXPECT_EQ(*d.deadline(), 1000u + con::kStringDelayMs);
}

// 8-bit C1 controls (raw, and as UTF-8) are controls, never typed text: CSI and SS3 begin
// the sequences their 7-bit forms do, the rest alone are nothing.
TEST(KeyDecoder, C1ControlsAreReadAndDropped) {
  for (int b = 0x80; b <= 0x9F; ++b) {
    KeyDecoder d;
    d.add(static_cast<uint8_t>(b), 1000);
    d.timeout(1000 + con::kStringDelayMs);
    d.add('a', 1000 + con::kStringDelayMs);
    EXPECT_EQ(show(drain(d)), show({P('a')}))
        << escaped(std::string(1, static_cast<char>(b))) << " then a key after the delay";
  }
  runTable({
      {"8-bit CSI Up",
       "\x9b"
       "A",
       {X(scan::Up)}},
      {"8-bit CSI Del",
       "\x9b"
       "3~",
       {X(scan::Del)}},
      {"8-bit SS3 F1", "\x8fP", {X(scan::F1)}},
      {"8-bit CSI reply", "\x9b?1;2cx", {P('x')}},
      {"8-bit bracketed paste marks",
       "\x9b"
       "200~y\x9b"
       "201~",
       {P('y')}},
      {"NEL as UTF-8", "\xc2\x85z", {P('z')}},
      {"CSI as UTF-8",
       "\xc2\x9b"
       "B",
       {X(scan::Down)}},
  });
  EXPECT_EQ(show(decodeIn("ISO-8859-1",
                          "\x9b"
                          "A\x85"
                          "b")),
            show({X(scan::Up), P('b')}));
}

// The program asks for no mouse, but a program before it may have left a mode on.
TEST(KeyDecoder, MouseReportsOfEveryFormAreDropped) {
  runTable({
      {"X10 press", "\x1b[M !!a", {P('a')}},
      {"X10 release", "\x1b[M#5(b", {P('b')}},
      {"X10 past column 95 (raw bytes)",
       "\x1b[M \xa0\x90"
       "c",
       {P('c')}},
      {"X10 past column 162: a lead byte alone", "\x1b[M \xc8!d", {P('d')}},
      {"X10, the last value a lead byte alone",
       "\x1b[M !\xd0"
       "e",
       {P('e')}},
      {"UTF-8 form (1005)", "\x1b[M \xc4\x80!f", {P('f')}},
      {"UTF-8 form, both values", "\x1b[M@\xc4\x80\xc8\x80g", {P('g')}},
      {"SGR press (1006)", "\x1b[<0;10;5Mh", {P('h')}},
      {"SGR release", "\x1b[<0;10;5mi", {P('i')}},
      {"SGR wheel", "\x1b[<64;200;100Mj", {P('j')}},
      {"urxvt (1015)", "\x1b[32;10;5Mk", {P('k')}},
      {"8-bit CSI X10", "\x9bM !!l", {P('l')}},
      {"many in a row",
       "\x1b[M !!\x1b[M#!!\x1b[<0;1;1M\x1b[<0;1;1m\x1b[35;2;2Mm",
       {P('m')}},
      {"cut off", "\x1b[M ", {}},
  });
  EXPECT_EQ(show(decodeIn("ISO-8859-1", "\x1b[M \xe9\xe9n")), show({P('n')}));
}

}  // namespace
