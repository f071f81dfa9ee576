// Contacts files read as records: a table of cards as the versions write them (folded
// lines, escapes, 2.1's QUOTED-PRINTABLE and CHARSET, several addresses and the
// preferred one, several cards), found by their content, and the files that are not
// whole.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_fixture.h"

namespace {

using Columns = std::map<std::string, std::string>;

// The cards of a file, each as its columns that are not empty.
std::vector<Columns> cardsOf(const csvtest::ReadOutcome& read) {
  std::vector<Columns> cards;
  for (size_t r = 1; r < read.records.size(); ++r) {
    Columns card;
    for (size_t c = 0; c < read.records[r].size(); ++c) {
      if (!read.records[r][c].empty())
        card[csv::contactColumns()[c]] = read.records[r][c];
    }
    cards.push_back(card);
  }
  return cards;
}

TEST(CsvContactsTest, CardsReadAsRecordsUnderTheContactsHeader) {
  const csvtest::ReadOutcome got = csvtest::readRecords(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\r\nEND:VCARD\r\n");
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.records.size(), 3u);
  EXPECT_EQ(got.records[0],
            (std::vector<std::string>{"Full Name", "Given Name", "Family Name",
                                      "Organization", "Title", "Street",
                                      "Extended Address", "PO Box", "Locality", "Region",
                                      "Postal Code", "Country", "Email", "Phone"}));
  EXPECT_EQ(got.records[1].size(), 14u);
  EXPECT_EQ(got.rows, (std::vector<long>{1, 2, 3})) << "the cards as rows of a CSV";
  EXPECT_EQ(got.delimiter, 0);
}

TEST(CsvContactsTest, WhatEachVersionWritesComesOutAsTheColumns) {
  const struct {
    const char* what;
    std::string file;
    std::vector<Columns> cards;
  } cases[] = {
      {"3.0: folded lines lose one blank, escapes, the preferred of several addresses",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Public;Jane;Q.;Dr.;\r\nFN:Jane Q. \r\n Public\r\n"
       "ORG:Acme\\, Inc.;Sales\r\nTITLE:Head of\r\n  Things\r\n"
       "item1.ADR;TYPE=home:;;1 Home St;Springfield;IL;62701;USA\r\n"
       "ADR;TYPE=work,pref:PO 9;Suite 5;2 Work Ave\\nBuilding "
       "B;Shelby\\;ville;IL;62565;\r\n"
       "EMAIL;TYPE=internet:jane@example.com\r\nTEL;TYPE=cell:+1 555 0100\r\n"
       "NOTE:a \\\\ b\r\nEND:VCARD\r\n",
       {{{"Full Name", "Jane Q. Public"},
         {"Given Name", "Jane"},
         {"Family Name", "Public"},
         {"Organization", "Acme, Inc., Sales"},
         {"Title", "Head of Things"},
         {"PO Box", "PO 9"},
         {"Extended Address", "Suite 5"},
         {"Street", "2 Work Ave\nBuilding B"},
         {"Locality", "Shelby;ville"},
         {"Region", "IL"},
         {"Postal Code", "62565"},
         {"Email", "jane@example.com"},
         {"Phone", "+1 555 0100"}}}},
      {"2.1: QUOTED-PRINTABLE with soft line breaks, CHARSET, folding keeps its blank, "
       "a bare PREF, no FN",
       "BEGIN:VCARD\nVERSION:2.1\n"
       "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCr=\ngen\n"
       "ADR;HOME:;;Alte Gasse 3;Wien;;1010;Austria\n"
       "ADR;WORK;PREF;QUOTED-PRINTABLE;CHARSET=UTF-8:;;Hauptstra=C3=9Fe 1=0D=0A=\n"
       "Hinterhaus;Berlin;;10115;Germany\n"
       "TITLE:Head of\n Sales\n"
       "TEL;HOME:01\nTEL;CELL;PREF:0170 5\nEND:VCARD\n",
       {{{"Full Name", "J\xC3\xBCrgen M\xC3\xBCller"},
         {"Given Name", "J\xC3\xBCrgen"},
         {"Family Name", "M\xC3\xBCller"},
         {"Title", "Head of Sales"},
         {"Street",
          "Hauptstra\xC3\x9F"
          "e 1\nHinterhaus"},
         {"Locality", "Berlin"},
         {"Postal Code", "10115"},
         {"Country", "Germany"},
         {"Phone", "0170 5"}}}},
      {"4.0: the lowest PREF, quoted parameters, a telephone URI, the first of equals",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Zo\xC3\xAB\r\n"
       "ADR;PREF=2;TYPE=home:;;2 Second St;Two;;;\r\n"
       "ADR;LABEL=\"1 First St; Oneville: X\";PREF=1:;;1 First St;Oneville;;;\r\n"
       "EMAIL:first@example.org\r\nEMAIL:second@example.org\r\n"
       "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-555-0199\r\nEND:VCARD\r\n",
       {{{"Full Name", "Zo\xC3\xAB"},
         {"Street", "1 First St"},
         {"Locality", "Oneville"},
         {"Email", "first@example.org"},
         {"Phone", "+1-555-555-0199"}}}},
      {"several cards, an empty one, blank lines and letters in any case between",
       "\r\nbegin:vcard\r\nversion:3.0\r\nfn:One\r\nend:vcard\r\n\r\n"
       "BEGIN:VCARD\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Three\r\nEND:VCARD",
       {{{"Full Name", "One"}}, {}, {{"Full Name", "Three"}}}},
      {"2.1: a card in AGENT and a folded BASE64 photo are passed over",
       "BEGIN:VCARD\nVERSION:2.1\nFN:Boss\nAGENT:\nBEGIN:VCARD\nFN:Assistant\n"
       "TEL:9\nEND:VCARD\nPHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\n " +
           std::string(300, 'A') + "\n " + std::string(300, 'B') +
           "\n\nTEL:1\nEND:VCARD\n",
       {{{"Full Name", "Boss"}, {"Phone", "1"}}}},
      {"a BASE64 text value, and unknown properties left alone",
       "BEGIN:VCARD\nVERSION:3.0\nFN;ENCODING=b:SsO2cmc=\nX-SOCIAL:a:b;c\n"
       "CATEGORIES:x,y\nEND:VCARD\n",
       {{{"Full Name", "J\xC3\xB6rg"}}}},
  };
  for (const auto& c : cases) {
    const csvtest::ReadOutcome whole = csvtest::readRecords(c.file);
    EXPECT_EQ(whole.error, "") << c.what;
    EXPECT_EQ(cardsOf(whole), c.cards) << c.what;
    for (size_t step : std::initializer_list<size_t>{1, 3, 17}) {
      csvtest::TrickleInput input(c.file, step);
      const csvtest::ReadOutcome got = csvtest::readRecords(input, {}, 64);
      EXPECT_EQ(got.records, whole.records) << c.what << ", step " << step;
    }
  }
}

TEST(CsvContactsTest, AContactsFileInUtf16ReadsTheSame) {
  // A CHARSET of 2.1 names the set of bytes that QUOTED-PRINTABLE kept; text that came
  // through UTF-16 is no longer in it. Line ends are CR alone, as old Macs wrote them.
  const std::u16string text =
      u"BEGIN:VCARD\rVERSION:2.1\rFN:\u0141ucja\rN;CHARSET=ISO-8859-1:M\u00FCller;L\r"
      u"ADR;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:;;Stra=DFe 1\rEND:VCARD\r";
  std::string file = "\xFF\xFE";
  for (char16_t u : text) {
    file += static_cast<char>(u & 0xFF);
    file += static_cast<char>(u >> 8);
  }
  const csvtest::ReadOutcome got = csvtest::readRecords(file);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(cardsOf(got), (std::vector<Columns>{{{"Full Name", "\xC5\x81ucja"},
                                                 {"Family Name", "M\xC3\xBCller"},
                                                 {"Given Name", "L"},
                                                 {"Street",
                                                  "Stra\xC3\x9F"
                                                  "e 1"}}}));
}

TEST(CsvContactsTest, WhatContactsProgramsWriteReadsAsTheirCards) {
  const struct {
    const char* file;
    std::vector<Columns> cards;
  } cases[] = {
      {"vobject.vcf",  // Python's vobject: 3.0, folded, escaped, TYPE="WORK,PREF"
       {{{"Full Name", "J\xC3\xBCrgen M\xC3\xBCller"},
         {"Given Name", "J\xC3\xBCrgen"},
         {"Family Name", "M\xC3\xBCller"},
         {"Organization", "M\xC3\xBCller & S\xC3\xB6hne, GmbH, Vertrieb"},
         {"Title",
          "Leiter des Vertriebs f\xC3\xBCr die Region Nordrhein-Westfalen und das "
          "angrenzende Ausland"},
         {"Street",
          "Hauptstra\xC3\x9F"
          "e 1\nHinterhaus"},
         {"Locality", "K\xC3\xB6ln"},
         {"Region", "NRW"},
         {"Postal Code", "50667"},
         {"Country", "Germany"},
         {"Phone", "+49 221 1234"}},
        {{"Full Name", "Zo\xC3\xAB O'Neil"},
         {"Given Name", "Zo\xC3\xAB"},
         {"Family Name", "O'Neil"},
         {"Organization", "Caf\xC3\xA9; Bar"},
         {"Street", "12 Oak Lane, Apt 4"},
         {"Locality",
          "\xC5\x81\xC3\xB3"
          "d\xC5\xBA"},
         {"Postal Code", "90-001"},
         {"Country", "Poland"},
         {"Phone", "+48 1"}}}},
      {"abook.vcf",  // abook's export: no VERSION, bare parameters, blank lines between
       {{{"Full Name", "Bj\xC3\xB8rn \xC3\x85str\xC3\xB6m"},
         {"Given Name", "Bj\xC3\xB8rn"},
         {"Family Name", "\xC3\x85str\xC3\xB6m"},
         {"Street", "S\xC3\xB8ndergade 3"},
         {"Extended Address", "2. sal"},
         {"Locality",
          "\xC3\x86r\xC3\xB8sk\xC3\xB8"
          "bing"},
         {"Postal Code", "5970"},
         {"Country", "Denmark"},
         {"Email", "bjorn@example.dk"},
         {"Phone", "+45 1234"}},
        {{"Full Name",
          "Ana N\xC3\xBA\xC3\xB1"
          "ez"},
         {"Given Name", "Ana"},
         {"Family Name",
          "N\xC3\xBA\xC3\xB1"
          "ez"},
         {"Street", "Calle Mayor 5"},
         {"Locality", "M\xC3\xA1laga"},
         {"Region",
          "Andaluc\xC3\xAD"
          "a"},
         {"Postal Code", "29001"},
         {"Country",
          "Espa\xC3\xB1"
          "a"},
         {"Phone", "+34 600"}}}},
  };
  for (const auto& c : cases) {
    const std::string bytes = csvtest::addressBook(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const csvtest::ReadOutcome got = csvtest::readRecords(bytes);
    EXPECT_EQ(got.error, "") << c.file;
    EXPECT_EQ(cardsOf(got), c.cards) << c.file;
  }
}

// Lines of a folded value: count of them, each a blank and width letters.
std::string folded(int count, size_t width) {
  std::string out;
  for (int i = 0; i < count; ++i) out += " " + std::string(width, 'y') + "\n";
  return out;
}

TEST(CsvContactsTest, APropertyNoColumnNeedsMayBeOfAnyLength) {
  // A photo of 1.2 MB, folded, is passed over without being kept.
  const csvtest::ReadOutcome got =
      csvtest::readRecords("BEGIN:VCARD\nVERSION:3.0\nPHOTO;ENCODING=b:x\n" +
                           folded(20000, 60) + "FN:After\nEND:VCARD\n");
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(cardsOf(got), (std::vector<Columns>{{{"Full Name", "After"}}}));
}

TEST(CsvContactsTest, FilesThatAreNotWholeNameTheCard) {
  const struct {
    std::string file;
    const char* error;
    size_t cardsBefore;
  } cases[] = {
      {"BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\n",
       "row 3: the card that begins on line 4 has no END:VCARD before the end of the "
       "file",
       1},
      {"BEGIN:VCARD\nFN:A\nEND:VCARD\nFN:stray\nBEGIN:VCARD\nEND:VCARD\n",
       "row 3: line 4 is outside any card (a card starts with BEGIN:VCARD)", 1},
      {"BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=NO-SUCH-SET:x\nEND:VCARD\n",
       "row 2: line 3: CHARSET=NO-SUCH-SET is not a character set this system knows", 0},
      {"BEGIN:VCARD\nFN;CHARSET=UTF-16BE:x\nEND:VCARD\n",
       "row 2: line 2: the value is not valid UTF-16BE text", 0},
      {"BEGIN:VCARD\nFN:" + std::string(csv::Reader::kMaxRecordBytes + 1, 'x'),
       "row 2: line 2 is longer than 1048576 bytes", 0},
      {"BEGIN:VCARD\nFN:x\n" + folded(20000, 60),
       "row 2: the property on line 2 is longer than 1048576 bytes", 0},
  };
  for (const auto& c : cases) {
    const csvtest::ReadOutcome got = csvtest::readRecords(c.file);
    EXPECT_EQ(got.error, c.error) << c.file;
    EXPECT_EQ(got.records.size(), c.cardsBefore + (got.records.empty() ? 0 : 1))
        << c.file;
  }
}

}  // namespace
