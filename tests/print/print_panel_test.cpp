// The print panel: its field editing, the parsing rule, validatePrintFields and the keys
// that end it.
#include <gtest/gtest.h>

#include <climits>

#include "console/headless.h"
#include "print/print_fixture.h"

namespace {

using namespace printtest;
using con::DosKey;

DosKey K(uint8_t plain) { return {plain, false}; }
DosKey X(uint8_t scanCode) { return {scanCode, true}; }
const DosKey kLeft = X(con::scan::Left), kRight = X(con::scan::Right),
             kUp = X(con::scan::Up), kDown = X(con::scan::Down), kDel = X(con::scan::Del),
             kBs = K(kBackspace), kEnt = K(kEnter);

// ---------------------------------------------------------------------------------------
// The parsing rule and validatePrintFields
// ---------------------------------------------------------------------------------------

struct ParseCase {
  std::string text;
  bool parses;
  long value;
};

TEST(ParseNumberTest, Rule) {
  const ParseCase cases[] = {
      {"7", true, 7},
      {"  42", true, 42},
      {"+5", true, 5},
      {"-12", true, -12},
      {"007", true, 7},
      {"$1F", true, 31},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"", false, 0},
      {"   ", false, 0},
      {"1 2", false, 0},
      {"12 ", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"1a", false, 0},
      {"$G", false, 0},
      {"1$", false, 0},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"99999999999999999999999", false, 0},
      {"$7FFFFFFF", true, INT32_MAX},
      {"$100000000", false, 0},
  };
  for (const ParseCase& c : cases) {
    long value = 99;
    EXPECT_EQ(screen::parseNumber(c.text, value), c.parses) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

struct ValidateCase {
  screen::PrintFields fields;
  printrun::PrintRequest request;  // first, last, quantity, across, margin
  bool valid;
};

TEST(ValidatePrintFieldsTest, FieldsBecomeTheRequest) {
  const ValidateCase cases[] = {
      {{"1  ", "1  ", "1   ", "1 ", "0 "}, {1, 1, 1, 1, 0}, true},
      {{"7  ", "   ", "1   ", "1 ", "0 "}, {7, 7, 1, 1, 0}, true},
      {{"0  ", "5  ", "1   ", "1 ", "0 "}, {1, 5, 1, 1, 0}, true},
      {{"   ", "5  ", "1   ", "1 ", "0 "}, {1, 5, 1, 1, 0}, true},
      {{"   ", "   ", "1   ", "1 ", "0 "}, {1, 0, 1, 1, 0}, true},
      {{"250", "999", "1   ", "1 ", "0 "}, {200, 200, 1, 1, 0}, true},
      {{"5  ", "0  ", "1   ", "1 ", "0 "}, {5, 0, 1, 1, 0}, true},
      {{"1 5", "8 8", "1   ", "1 ", "0 "}, {1, 0, 1, 1, 0}, true},
      {{"3  ", "9  ", "9999", "99", "99"}, {3, 9, 9999, 99, 99}, true},
      {{"3  ", "9  ", " 12 ", "  ", "  "}, {3, 9, 12, 0, 0}, true},
      {{"3  ", "9  ", "0   ", "2 ", "1 "}, {3, 9, 0, 2, 1}, true},
      {{"3  ", "9  ", "    ", "2 ", "1 "}, {3, 9, 0, 2, 1}, false},
      {{"3  ", "9  ", "1 2 ", "2 ", "1 "}, {3, 9, 0, 2, 1}, false},
  };
  for (const ValidateCase& c : cases) {
    screen::state().printFields = c.fields;
    bool valid = print::validatePrintFields();
    const printrun::PrintRequest& r = screen::state().printRequest;
    std::string label = "'" + c.fields.firstText + "' '" + c.fields.lastText + "' '" +
                        c.fields.quantityText + "' '" + c.fields.acrossText + "' '" +
                        c.fields.marginText + "'";
    EXPECT_EQ(valid, c.valid) << label;
    EXPECT_EQ(r.firstLabel, c.request.firstLabel) << label;
    EXPECT_EQ(r.lastLabel, c.request.lastLabel) << label;
    if (c.valid) {
      EXPECT_EQ(r.quantity, c.request.quantity) << label;
    }
    EXPECT_EQ(r.labelsAcross, c.request.labelsAcross) << label;
    EXPECT_EQ(r.leftMargin, c.request.leftMargin) << label;
  }
}

// ---------------------------------------------------------------------------------------
// Editing the fields
// ---------------------------------------------------------------------------------------

class PrintPanelTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    setLabel(1, {"label one"}, 35, 1, 1);
  }

  // Runs the panel over the keys and a final Esc; remembers where the cursor stood when
  // the Esc was read.
  void runPanel(const std::vector<DosKey>& script) {
    for (const DosKey& key : script)
      key.extended ? keys.pressExtended(key.code) : keys.press(key.code);
    keys.press(kEsc);
    keys.beforeTakeKey = [this] {
      cursorAtEnd = {keys.cursorColumn(), keys.cursorRow()};
    };
    print::printPanel();
    keys.beforeTakeKey = nullptr;
  }

  // The field texts as the screen shows them.
  screen::PrintFields shown() const {
    return {keys.text(68, 7, 3), keys.text(76, 7, 3), keys.text(69, 8, 4),
            keys.text(74, 9, 2), keys.text(72, 10, 2)};
  }

  void showFields() {
    const screen::PrintFields& f = screen::state().printFields;
    con::selectWholeScreen();
    for (auto [text, column, row] : {std::tuple{f.firstText, 68, 7},
                                     {f.lastText, 76, 7},
                                     {f.quantityText, 69, 8},
                                     {f.acrossText, 74, 9},
                                     {f.marginText, 72, 10}}) {
      con::gotoXY(column, row);
      con::writeGlyphs(text);
    }
  }

  std::pair<int, int> cursorAtEnd;
};

struct EditCase {
  const char* what;
  screen::PrintFields before;
  std::vector<DosKey> keys;
  screen::PrintFields after;
  std::pair<int, int> cursor;  // screen column and row when the panel waits again
};

void expectFields(const screen::PrintFields& got, const screen::PrintFields& want,
                  const std::string& what) {
  EXPECT_EQ(got.firstText, want.firstText) << what;
  EXPECT_EQ(got.lastText, want.lastText) << what;
  EXPECT_EQ(got.quantityText, want.quantityText) << what;
  EXPECT_EQ(got.acrossText, want.acrossText) << what;
  EXPECT_EQ(got.marginText, want.marginText) << what;
}

TEST_F(PrintPanelTest, FieldEditing) {
  const screen::PrintFields d{"123", "45 ", "67  ", "12", "34"};
  const EditCase cases[] = {
      {"nothing typed", d, {}, d, {68, 7}},
      {"first digit replaces the first field",
       d,
       {K('9')},
       {"9  ", "45 ", "67  ", "12", "34"},
       {69, 7}},
      {"digits fill the field",
       d,
       {K('9'), K('8'), K('7'), K('6')},
       {"986", "45 ", "67  ", "12", "34"},
       {70, 7}},
      {"after Left a digit overwrites",
       d,
       {K('9'), K('8'), kLeft, kLeft, K('5')},
       {"58 ", "45 ", "67  ", "12", "34"},
       {69, 7}},
      {"Right moves over characters", d, {kRight, kRight}, d, {70, 7}},
      {"Right stops at a blank",
       {"1  ", "   ", "1   ", "1 ", "0 "},
       {kRight, kRight, kRight},
       {"1  ", "   ", "1   ", "1 ", "0 "},
       {69, 7}},
      {"digit after Right does not clear",
       d,
       {kRight, K('0')},
       {"103", "45 ", "67  ", "12", "34"},
       {70, 7}},
      {"Enter copies into a last field that held a number",
       d,
       {kEnt},
       {"123", "123", "67  ", "12", "34"},
       {76, 7}},
      {"Right from character 3 keeps a last field with a number",
       d,
       {kRight, kRight, kRight},
       d,
       {76, 7}},
      {"Right from character 3 fills a blank last field",
       {"123", "   ", "1   ", "1 ", "0 "},
       {kRight, kRight, kRight},
       {"123", "123", "1   ", "1 ", "0 "},
       {76, 7}},
      {"last field fresh after the jump",
       d,
       {kEnt, K('7')},
       {"123", "7  ", "67  ", "12", "34"},
       {77, 7}},
      {"Left from the last field back to the first, fresh",
       d,
       {kEnt, K('7'), kLeft, kLeft, K('2')},
       {"2  ", "7  ", "67  ", "12", "34"},
       {69, 7}},
      {"Left at character 1 of the first field", d, {kLeft}, d, {68, 7}},
      {"Right at character 3 of the last field",
       d,
       {kEnt, kRight, kRight, kRight},
       {"123", "123", "67  ", "12", "34"},
       {78, 7}},
      {"Del on character 1", d, {kDel}, {"23 ", "45 ", "67  ", "12", "34"}, {68, 7}},
      {"Del on character 3 does nothing", d, {kRight, kRight, kDel}, d, {70, 7}},
      {"Backspace on character 3",
       d,
       {kRight, kRight, kBs},
       {"13 ", "45 ", "67  ", "12", "34"},
       {69, 7}},
      {"Backspace on character 1 does nothing", d, {kBs}, d, {68, 7}},
      {"Enter in the last field goes to the quantity",
       d,
       {kEnt, kEnt},
       {"123", "123", "67  ", "12", "34"},
       {69, 8}},
      {"quantity digit on character 1 clears the field",
       d,
       {kDown, K('5')},
       {"123", "45 ", "5   ", "12", "34"},
       {70, 8}},
      {"quantity clears again after Left",
       d,
       {kDown, K('5'), K('0'), kLeft, kLeft, K('8')},
       {"123", "45 ", "8   ", "12", "34"},
       {70, 8}},
      {"quantity digit on character 2 overwrites",
       d,
       {kDown, kRight, K('9')},
       {"123", "45 ", "69  ", "12", "34"},
       {71, 8}},
      {"quantity Del", d, {kDown, kDel}, {"123", "45 ", "7   ", "12", "34"}, {69, 8}},
      {"quantity Backspace",
       d,
       {kDown, kRight, kBs},
       {"123", "45 ", "7   ", "12", "34"},
       {69, 8}},
      {"quantity Right stops at a blank", d, {kDown, kRight, kRight, kRight}, d, {71, 8}},
      {"quantity fills four places",
       d,
       {kDown, K('1'), K('2'), K('3'), K('4'), K('5')},
       {"123", "45 ", "1235", "12", "34"},
       {72, 8}},
      {"across digit replaces both characters",
       d,
       {kDown, kDown, K('3')},
       {"123", "45 ", "67  ", "3 ", "34"},
       {75, 9}},
      {"across Backspace only moves", d, {kDown, kDown, kRight, kBs}, d, {74, 9}},
      {"across Del does nothing", d, {kDown, kDown, kDel}, d, {74, 9}},
      {"across second digit",
       d,
       {kDown, kDown, K('3'), K('4'), K('5')},
       {"123", "45 ", "67  ", "35", "34"},
       {75, 9}},
      {"margin fresh on character 2 blanks only it",
       d,
       {kDown, kDown, kDown, kRight, K('9')},
       {"123", "45 ", "67  ", "12", "39"},
       {73, 10}},
      {"margin Backspace only moves", d, {kDown, kDown, kDown, kRight, kBs}, d, {72, 10}},
      {"margin Left from character 2 keeps the field",
       d,
       {kDown, kDown, kDown, kRight, kLeft},
       d,
       {72, 10}},
      {"margin Del does nothing", d, {kDown, kDown, kDown, kDel}, d, {72, 10}},
      {"margin Backspace on character 1 does nothing",
       d,
       {kDown, kDown, kDown, kBs},
       d,
       {72, 10}},
      {"across Right stops at a blank",
       {"1  ", "1  ", "1   ", "  ", "0 "},
       {kDown, kDown, kRight},
       {"1  ", "1  ", "1   ", "  ", "0 "},
       {74, 9}},
      {"across Right stops on character 2",
       d,
       {kDown, kDown, kRight, kRight},
       d,
       {75, 9}},
      {"quantity Backspace on character 1 does nothing", d, {kDown, kBs}, d, {69, 8}},
      {"quantity Right stops on character 4",
       {"1  ", "1  ", "1234", "1 ", "0 "},
       {kDown, kRight, kRight, kRight, kRight, kRight},
       {"1  ", "1  ", "1234", "1 ", "0 "},
       {72, 8}},
      {"quantity Enter goes to the across field", d, {kDown, kEnt}, d, {74, 9}},
      {"Del on character 1 of the last field",
       d,
       {kEnt, kDel},
       {"123", "23 ", "67  ", "12", "34"},
       {76, 7}},
      {"margin Right stops at a blank",
       {"1  ", "1  ", "1   ", "1 ", "  "},
       {kDown, kDown, kDown, kRight},
       {"1  ", "1  ", "1   ", "1 ", "  "},
       {72, 10}},
      {"Enter walks the rows and stops on the last",
       d,
       {kEnt, kEnt, kEnt, kEnt, kEnt},
       {"123", "123", "67  ", "12", "34"},
       {72, 10}},
      {"Up and Down stop at the ends",
       d,
       {kUp, kDown, kDown, kDown, kDown, kUp},
       d,
       {74, 9}},
      {"letters with the codes of keys are ignored",
       d,
       {K('D'), K('<'), K('='), K('H'), K('P'), K('K'), K('M'), K('S')},
       d,
       {68, 7}},
  };
  for (const EditCase& c : cases) {
    screen::state().printFields = c.before;
    showFields();
    runPanel(c.keys);
    expectFields(screen::state().printFields, c.after, c.what);
    expectFields(shown(), c.after, std::string(c.what) + " (on the screen)");
    EXPECT_EQ(cursorAtEnd, c.cursor) << c.what;
    EXPECT_EQ(keys.keysLeft(), 0u) << c.what;
    EXPECT_FALSE(fileExists("out.txt")) << c.what;
  }
}

TEST_F(PrintPanelTest, EntersWithABlockCursorOnTheFirstField) {
  con::SetCursorType(con::CursorType::Normal);
  con::CursorShape shape = con::CursorShape::Underline;
  keys.beforeTakeKey = [&] { shape = keys.cursorShape(); };
  keys.press(kEsc);
  print::printPanel();
  EXPECT_EQ(shape, con::CursorShape::Block);
}

TEST_F(PrintPanelTest, DigitsAreShownInTheInputFieldColours) {
  keys.press('4');
  keys.press(kEsc);
  print::printPanel();
  EXPECT_EQ(keys.charAt(68, 7), '4');
  EXPECT_EQ(keys.fgAt(68, 7), 14);
  EXPECT_EQ(keys.bgAt(68, 7), 1);
  EXPECT_EQ(keys.fgAt(69, 7), 14) << "the blanked rest of the field";
}

struct EndCase {
  DosKey key;
  bool pending;
};

TEST_F(PrintPanelTest, EndingKeys) {
  const EndCase cases[] = {
      {K(kEsc), false},         {X(con::scan::F2), true},   {X(con::scan::F3), true},
      {X(con::scan::F4), true}, {X(con::scan::F5), true},   {X(con::scan::F6), true},
      {X(con::scan::F8), true}, {X(con::scan::F10), false},
  };
  for (const EndCase& c : cases) {
    screen::edit() = {};
    c.key.extended ? keys.pressExtended(c.key.code) : keys.press(c.key.code);
    // The caption that the plain border takes away again.
    con::selectWholeScreen();
    con::gotoXY(63, 11);
    con::write(" Esc to Exit ");
    print::printPanel();
    EXPECT_EQ(screen::edit().key, c.key.code);
    EXPECT_EQ(screen::edit().pendingKey, c.pending) << int(c.key.code);
    for (int column = 59; column <= 79; ++column) {
      EXPECT_EQ(keys.charAt(column, 11), 0xCD) << column;
      EXPECT_EQ(keys.fgAt(column, 11), 7);
      EXPECT_EQ(keys.bgAt(column, 11), 0);
    }
  }
}

TEST_F(PrintPanelTest, EveryKeyReadIsKeptInTheKeyVariable) {
  std::vector<int> seen;
  keys.beforeTakeKey = [&] { seen.push_back(screen::edit().key); };
  keys.press('5');
  keys.pressExtended(con::scan::Right);
  keys.press(kEsc);
  print::printPanel();
  EXPECT_EQ(seen, (std::vector<int>{0, '5', con::scan::Right}));
}

TEST_F(PrintPanelTest, F10WithTheDefaultsPrintsOneCopyOfLabelOne) {
  keys.pressExtended(con::scan::F10);
  print::printPanel();
  EXPECT_EQ(out(), "label one\r\n");
}

TEST_F(PrintPanelTest, F10WithABlankQuantityPrintsNothing) {
  screen::state().printFields.quantityText = "    ";
  keys.pressExtended(con::scan::F10);
  print::printPanel();
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(PrintPanelTest, F10WithTheRangeTypedPrintsIt) {
  setLabel(2, {"label two"}, 35, 1, 1);
  setLabel(3, {"label three"}, 35, 1, 1);
  keys.type("2");
  keys.press(kEnter);
  keys.type("3");
  keys.press(kEnter);
  keys.type("2");
  keys.pressExtended(con::scan::F10);
  print::printPanel();
  EXPECT_EQ(out(), lines({"label two", "label three", "label two", "label three"}));
}

TEST_F(PrintPanelTest, AfterAPrintRunTheFieldsEditAsOnTheFirstVisit) {
  screen::state().printFields = {"1  ", "1  ", "3   ", "1 ", "2 "};
  showFields();
  keys.pressExtended(con::scan::F10);
  print::printPanel();
  EXPECT_EQ(out(), lines({"  label one", "  label one", "  label one"}));

  std::string quantityShown;
  keys.beforeTakeKey = [&] {
    if (quantityShown.empty()) quantityShown = shown().quantityText;
  };
  keys.pressExtended(con::scan::Down);
  keys.type("2");
  keys.pressExtended(con::scan::Down);
  keys.pressExtended(con::scan::Down);
  keys.type("1");
  keys.pressExtended(con::scan::F10);
  print::printPanel();
  keys.beforeTakeKey = nullptr;
  EXPECT_EQ(quantityShown, "3   ") << "the panel shows the values it was left with";
  expectFields(screen::state().printFields, {"1  ", "1  ", "2   ", "1 ", "1 "},
               "second visit");
  EXPECT_EQ(out(), lines({" label one", " label one"}));
}

TEST_F(PrintPanelTest, CtrlPOpensThePrinterMenuAndThePanelGoesOn) {
  screen::state().settings.printerChoice = 1;
  keys.press(kCtrlP);
  keys.type("4");
  keys.press(kEnter);
  keys.type("5");
  runPanel({});
  EXPECT_EQ(screen::state().settings.printerChoice, 4);
  EXPECT_EQ(screen::state().printFields.firstText, "5  ")
      << "the first field is still fresh";
  EXPECT_EQ(shown().firstText, "5  ");
  EXPECT_EQ(keys.fgAt(68, 7), 14) << "the input-field colours are back";
}

}  // namespace
