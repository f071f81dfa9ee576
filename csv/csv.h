// Labels in and out as CSV: an RFC 4180 reader and writer, text between UTF-8 outside
// and code page 437 inside, the label columns of an export and an import, a template
// label whose {Column Name} fields a row of any CSV fills in, and the label source that
// prints a CSV through a template without storing its rows.
//
// It works on labels and files only; it draws nothing and prints nothing itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "labels/labels.h"
#include "printrun/printrun.h"

namespace csv {

// ---------------------------------------------------------------------------------------
// Bytes in
// ---------------------------------------------------------------------------------------

// Where a reader's bytes come from.
class Input {
 public:
  virtual ~Input() = default;
  // Up to count bytes into buffer; 0 at the end, -1 when reading failed (error()).
  virtual long read(char* buffer, size_t count) = 0;
  virtual std::string error() const { return {}; }
};

// The bytes of an open file (or of standard input).
class FileInput : public Input {
 public:
  explicit FileInput(dos::File& file) : file_(file) {}
  long read(char* buffer, size_t count) override;
  std::string error() const override;

 private:
  dos::File& file_;
};

// The bytes of a string (tests, the fuzzer).
class StringInput : public Input {
 public:
  explicit StringInput(std::string_view bytes) : bytes_(bytes) {}
  long read(char* buffer, size_t count) override;

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------

namespace detail {
class DecodingInput;
class ContactsParser;
}  // namespace detail

// How a file's bytes are to be read; what is left unsaid is found from the file.
struct ReadOptions {
  // The separator of a CSV's fields; 0: the one of comma, semicolon and tab that the
  // header row holds most of (comma when it holds none).
  char delimiter = 0;
  // The character set, as iconv names it (cp1252, latin1, UTF-16LE ...); empty: UTF-8,
  // or UTF-16 where the file starts with its byte-order mark.
  std::string encoding;
};

// Reads records one at a time, so that a file of any length takes the same memory.
//
// A CSV (RFC 4180, with the separator of ReadOptions): a field in double quotes may
// hold separators, line ends and doubled quotes. A record ends with CR LF, LF or a CR
// alone; a byte-order mark at the very start is skipped; a line with nothing on it is
// no record (it still counts as a row). A quote inside an unquoted field is taken as a
// character.
//
// A contacts file (vCard 2.1, 3.0 or 4.0, known by its first line BEGIN:VCARD, not by
// its name) reads as a CSV with the header of contactColumns() and one record per card.
class Reader {
 public:
  static constexpr size_t kMaxRecordBytes = 1 << 20;  // longer records are errors
  static constexpr size_t kMaxFields = 16384;

  static constexpr size_t kBlock = 1 << 20;  // bytes asked of the input at a time

  explicit Reader(Input& input, size_t block = kBlock);
  Reader(Input& input, ReadOptions options, size_t block = kBlock);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next record; false at the end of the input or on an error (failed()).
  bool next();
  // The fields of the record just read, valid until the next call.
  const std::vector<std::string_view>& fields() const { return fields_; }
  // The bytes of the file every field of the record is a part of (its separators and
  // quotes among them, no line end), when the record was read as a whole from them;
  // empty otherwise.
  std::string_view recordBytes() const { return recordBytes_; }
  // The row of the record just read, as a spreadsheet numbers its rows: 1 for the
  // first record (the header), one row for a record whatever line breaks its quoted
  // fields hold, and one for each line with nothing on it. A card of a contacts file
  // is the row it would be in a CSV of the cards: the first card is row 2.
  long row() const { return row_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // Once the first record is read: the separator of a CSV (0 for a contacts file),
  // and whether the file is a contacts file.
  char delimiter() const { return delimiter_; }
  bool contacts() const { return contacts_ != nullptr; }

 private:
  bool start();
  bool readMore(size_t& keepFrom);
  bool fail(std::string what);
  bool inputFailed();
  bool nextCsv();
  bool failTooLong();
  bool skipPendingLf();
  bool plainFieldEnd(size_t& start, size_t& in);
  bool quotedField(size_t& start, size_t& in);
  void passLineEnd(size_t start, size_t& in);
  bool plainRecord();
  bool nextContact();
  bool nextLine(std::string_view& line);
  void findDelimiter();

  Input& input_;
  ReadOptions options_;
  std::unique_ptr<detail::DecodingInput> decoder_;    // when the file is not UTF-8
  Input* source_;                                     // input_ or decoder_: UTF-8 bytes
  std::unique_ptr<detail::ContactsParser> contacts_;  // for a contacts file
  size_t block_;
  // The bytes read and not yet taken: [pos_, end_) of a buffer of capacity_ bytes
  // (and a few more, so that a scan may look at whole words past end_).
  size_t capacity_ = 0;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0, end_ = 0;
  bool atEnd_ = false;
  bool started_ = false;  // the character set, the format and the separator are known
  bool skipLf_ = false;   // a CR ended the last line at the end of the buffer
  char delimiter_ = ',';
  long row_ = 0;
  long nextRow_ = 1;
  long line_ = 0;  // a contacts file: the line just read
  // The fields of the record being read: where each starts after the record's first
  // byte, and its length.
  std::vector<std::pair<size_t, size_t>> spans_;
  std::vector<std::string_view> fields_;
  std::string_view recordBytes_;
  std::string error_;
};

// The header a contacts file reads with.
const std::vector<std::string>& contactColumns();

// For a header whose names were not what was needed, a hint (starting with a blank)
// at what may be wrong: names that hold another of the separators a file may use
// (--delimiter), or NUL bytes, as UTF-16 without its byte-order mark gives (--encoding);
// else empty.
std::string headerHint(const std::vector<std::string_view>& header, char delimiter);

// Whether iconv knows the character set (as --encoding names it).
bool encodingKnown(const std::string& name);

// Appends one field, in double quotes where it holds a comma, a quote, a line end, a
// blank at either end or a byte-order mark at its start (quotes doubled inside).
void appendField(std::string& out, std::string_view field);
// Appends a record: the fields separated by commas, then CR LF.
void appendRecord(std::string& out, const std::vector<std::string>& fields);

// ---------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------

// Why a text could not be brought into code page 437.
struct TextProblem {
  enum Kind { None, Malformed, NotInCodePage, LineBreak, Control } kind = None;
  char32_t codePoint = 0;  // the character (NotInCodePage, Control)
  // "is not UTF-8", "has no form in code page 437: ...", ...
  std::string describe() const;
};

// Appends a UTF-8 text in code page 437. The text is first composed (NFC: a letter
// and its combining accent become the accented letter). Each character the code page
// has becomes its byte (its picture characters included: ☺ is 01h); one it lacks
// becomes its close form where there is one (ł l, – -, “ ", … ..., μ µ, β ß), else its
// compatibility form (NFKC: ﬁ fi, ² 2), else the letter without its accents; a
// combining accent left over is left out; a tab becomes a blank. False (problem filled
// in) for a line break, another control code, a character without any such form, or
// bytes that are not UTF-8.
bool toCodePage(std::string_view utf8, std::string& out, TextProblem& problem);
// The code page 437 text as UTF-8, each byte as the glyph the PC shows.
std::string toUtf8(std::string_view cp437);
// A text from a file as a message quotes it: control codes (escape sequences, NUL,
// line ends) and bytes that are not UTF-8 as \xHH, C1 controls as \u0080-\u009F; the
// rest as it is.
std::string shown(std::string_view text);

// ---------------------------------------------------------------------------------------
// The label columns
// ---------------------------------------------------------------------------------------

// The header of an export, in its order.
const std::vector<std::string>& labelColumns();
// The field widths a row must keep to.
constexpr int kNameChars = 28;  // as the editor shows and edits a name
constexpr int kMaxWidth = 40;

// Every label in use, in slot order, with the header row first; trailing blanks of
// texts are dropped.
std::string exportLabels(const labels::LabelTable& table);

// How the values of a row become a label.
struct ImportRules {
  bool cut = false;  // a value longer than its field is cut instead of refusing the row
  // Templates: a line that filling leaves empty is dropped (the lines below move up)
  // and a separator an empty field leaves dangling is removed.
  bool tidy = true;
  bool name = true;  // templates: the name is made too (a print shows no name)
};

// Which rows of a CSV are used, by the row numbers the messages give (the header is
// row 1). Empty: every row.
class RowSelection {
 public:
  // "A-B[,C-D...]", a range being one number or two (decimal, 1 or more, A not after
  // B). False (error says why) for anything else.
  bool parse(std::string_view text, std::string& error);
  bool all() const { return ranges_.empty(); }
  bool contains(long row) const;
  // No row from this one on is selected.
  bool endsBefore(long row) const { return !all() && row > ranges_.back().second; }

 private:
  std::vector<std::pair<long, long>> ranges_;  // ascending, none touching another
};

// Which rows a print or an import takes, and what becomes of a row that cannot be a
// label.
struct RowChoice {
  RowSelection rows;
  bool skipBad = false;  // such a row is passed over (and noted) instead of ending
};

// Reads label rows by the header's column names (any order, any letter case; missing
// columns take a new label's values).
class LabelColumns {
 public:
  // False (error names the column) for a column that is no label column, or one given
  // twice.
  bool useHeader(const std::vector<std::string_view>& header, std::string& error);
  // The label of a row: a new label (today's date) with the row's values. False (error
  // names the row and column) for a value that does not fit.
  bool fill(const std::vector<std::string_view>& row, long rowNumber,
            const labels::DateText& today, const ImportRules& rules,
            labels::LabelRecord& label, std::string& error) const;

 private:
  std::vector<int> fieldOf_;  // per CSV column: the label field it sets, -1 for none
  std::vector<std::string> names_;  // the header's names, for messages
};

// ---------------------------------------------------------------------------------------
// A template label
// ---------------------------------------------------------------------------------------

// A label whose name and lines hold {Column Name} fields. A row of a CSV with those
// columns gives a label with the fields replaced by its values ({{ and }} stand for a
// brace); size, counter and the rest are the template's.
//
// Tidying (ImportRules::tidy): a line that held a field and is left with nothing but
// blanks and separators is dropped, the lines below it moving up within the lines the
// label prints; blanks and separators (", ", "; ", " - ") that an empty field leaves at
// either end of a line are removed, and of those it leaves between two values only
// the strongest stays (a comma or semicolon before a dash, a dash before a blank). A
// line the template leaves empty stays where it is.
// A value with line breaks fills its line and the lines below it, which move down.
class Template {
 public:
  // False (error names the field and the header's nearest columns) when a {Column
  // Name} of the label is no column of the header. Column names are matched in any
  // letter case, blanks around them ignored.
  bool compile(const labels::LabelRecord& label,
               const std::vector<std::string_view>& header, std::string& error);
  // The label of a row; date is the label's date. False (error names the row and the
  // column or line) for a value that cannot be brought into code page 437, a line
  // longer than the label's width (a name longer than 28 characters), or more lines
  // than the label prints, unless cut.
  bool fill(const std::vector<std::string_view>& row, long rowNumber,
            const labels::DateText& date, const ImportRules& rules,
            labels::LabelRecord& label, std::string& error);
  // fill's checks without making the label.
  bool check(const std::vector<std::string_view>& row, long rowNumber,
             const ImportRules& rules, std::string& error,
             std::string_view rowBytes = {});

  // Rows printed straight as bytes (one label a row, to a text stream): what is worked
  // out once for the run's margin, line end and codes. False when the label's lines
  // cannot be put so (a code that prints as a blank among a filled line's own words).
  bool prepareRows(const printrun::DirectRows& rows);
  size_t rowBytesAtMost() const { return rowPlan_.most; }  // the most a row takes
  long long rowLines() const { return rowPlan_.lines; }    // printed lines a row takes
  // The row's label, as fill would make it, as the bytes the print run makes of it, at
  // `to` (rowBytesAtMost() bytes of room); the counter's runs of '#' are
  // counterRuns(). False, with nothing put, when the row needs fill's way: a value
  // that is not plain printable ASCII or that tidying removes, a line wider than the
  // label, a value beyond the header's columns. rowBytes: the bytes every value of
  // the row is part of (Reader::recordBytes()), or empty.
  bool writeRow(const std::vector<std::string_view>& row, std::string_view rowBytes,
                const ImportRules& rules, char* to, size_t& size);
  // Where in the last row written the counter goes: offsets from its start, lengths.
  struct CounterRun {
    uint16_t at = 0;
    uint8_t length = 0;
  };
  std::span<const CounterRun> counterRuns() const {
    return {rowPlan_.runs.data(), rowPlan_.runCount};
  }
  const labels::LabelRecord& label() const { return label_; }

 private:
  // One piece of a text: literal code page 437 characters, or a column's value.
  struct Piece {
    std::string literal;
    int column = -1;
    // Of a literal: the lengths of the separator characters at its start and at its
    // end (the whole literal: both are its length).
    size_t sepBefore = 0, sepAfter = 0;
  };
  struct Text {
    std::vector<Piece> pieces;
    std::string source;    // as it stands in the template, for messages
    bool verbatim = true;  // no field and no doubled brace: the template's text as it is
    std::string plain;     // verbatim: the text without trailing blanks
  };
  // A column's value of the current row in code page 437.
  struct Value {
    long row = -1;             // the row it is of
    bool ascii = false;        // printable ASCII: the row's own bytes are the text
    std::string_view raw;      // the row's bytes
    std::string converted;     // the text when not ascii
    std::vector<size_t> ends;  // a value of several lines: where each ends in text()
    bool blank = false;        // nothing but blanks
    std::string_view text() const { return ascii ? raw : std::string_view(converted); }
  };
  // A line of a filled text, and the template line it comes from.
  struct Filled {
    std::string text;
    int source = 0;
    bool verbatim = false;  // the template's own line
  };
  bool compileText(std::string_view text, const std::vector<std::string_view>& header,
                   Text& out, std::string& error);
  bool value(const std::vector<std::string_view>& row, long rowNumber, int column,
             const Value*& out, std::string& error);
  bool convert(size_t column, long rowNumber, std::string& error);
  const Value& valueOf(int column) const { return values_[static_cast<size_t>(column)]; }
  bool make(const std::vector<std::string_view>& row, long rowNumber,
            const ImportRules& rules, labels::LabelRecord* label, std::string& error);
  bool makeInPlace(int t, long rowNumber, const ImportRules& rules,
                   labels::LabelRecord* label, std::string& error);
  bool makeName(long rowNumber, const ImportRules& rules, labels::LabelRecord* label,
                std::string& error);
  bool makeLines(long rowNumber, const ImportRules& rules, labels::LabelRecord* label,
                 std::string& error);
  // Building a line from its tokens.
  void build(const Text& text, int source, bool tidy, bool oneLine);
  void startLine();
  void separator(std::string_view s, bool tidy);
  void hole(std::string_view s, bool tidy);
  void content(std::string_view s, bool tidy);
  void endLine(int source, bool tidy);
  std::string tooWide(long rowNumber, int t, size_t chars, size_t room) const;
  bool fitsInPlace(const std::vector<std::string_view>& row, std::string_view rowBytes,
                   const ImportRules& rules);
  void noteRuns(const char* rowStart, const char* from, const char* to);

  // A piece of a filled line: the template's own characters, or a column's value.
  struct Op {
    size_t at = 0, size = 0;  // of a literal: where it stands in QuickLines::chars
    int column = -1;
  };
  struct OpRange {
    size_t first = 0, end = 0;  // of RowPlan::ops
    size_t literals = 0;        // characters of its own pieces
    bool hash = false;          // ... a '#' among them
  };
  // How the label's printed lines become bytes, for the margin, line end and codes it
  // was worked out for.
  struct PrintedLine {
    size_t text = 0;  // of texts_
    OpRange pieces;   // a filled line's
    // The template's own line: its printed bytes (length of them), blanks after them
    // up to 40.
    std::string bytes;
    size_t length = 0;
    std::vector<CounterRun> runs;  // ... its runs of '#' (at: from the line's start)
  };
  struct RowPlan {
    bool prepared = false, usable = false;
    int margin = 0;
    std::string lineEnd;
    bool everyCode = false;
    std::vector<PrintedLine> printed;
    std::string emptyLines;  // the line ends of the empty lines after the text (at
    size_t emptyLength = 0;  // least 40 bytes, blanks after them)
    size_t most = 0;
    long long lines = 0;
    std::array<CounterRun, labels::kLines * labels::kLineWidth / 2> runs{};
    size_t runCount = 0;
  };
  RowPlan rowPlan_;
  // The filled lines as flat tables of pieces, for fitsInPlace and writeRow.
  struct QuickLines {
    std::vector<int> columns;                          // the lines take, each once
    std::vector<Op> ops;                               // line after line
    std::string chars;                                 // the literals' characters
    std::vector<OpRange> filled;                       // every filled line's
    std::array<OpRange, 1 + labels::kLines> byText{};  // ... by its text
  };
  QuickLines quickLines_;
  void compileQuick();
  std::string_view piece(const Op& op) const {
    return op.column >= 0 ? quick_[static_cast<size_t>(op.column)]
                          : std::string_view(quickLines_.chars).substr(op.at, op.size);
  }
  bool valueHash_ = false;  // a value of the row may hold a '#' (a counter's place)
  std::vector<std::string_view> quick_;  // per column: the row's value, on the quick way

  labels::LabelRecord label_;
  std::vector<Text> texts_;                           // [0] the name, [1..6] the lines
  std::vector<std::string> names_;                    // the header's names, for messages
  std::vector<Value> values_;                         // per column
  std::vector<int> nameColumns_, lineColumns_;        // the columns each takes, each once
  std::vector<std::pair<size_t, size_t>> lineSpans_;  // of the value being converted
  // The line being built: its text, and (tidying) the separators waiting after its
  // last value, the strongest of them, whether an empty field lies among them, and
  // whether the line has a value yet.
  std::string scratch_;
  std::string pending_;
  std::string strongest_;
  bool pendingHole_ = false;
  bool lineHasValue_ = false;
  std::vector<Filled> filled_;  // the lines built, the first filledCount_ in use
  size_t filledCount_ = 0;
};
// A row whose every field is empty (spreadsheets write these at the end of a sheet).
bool isEmptyRow(const std::vector<std::string_view>& row);

// ---------------------------------------------------------------------------------------
// Printing a CSV through a template
// ---------------------------------------------------------------------------------------

// The rows of a CSV (its header already read) as labels of the template, each printed
// quantity times in a row, all under the template's slot, so that one counter runs on
// from row to row. Empty rows and rows the choice leaves out are passed over. At a row
// that cannot be made a label the source ends and failed() tells why, unless the
// choice skips such rows (skipped() tells which and why).
class MergeSource : public printrun::LabelSource {
 public:
  MergeSource(Reader& reader, Template& form, int slot, int quantity,
              const labels::DateText& date, const ImportRules& rules,
              const RowChoice& choice = {});
  int next(printrun::SourceLabel* out, int max) override;
  // Reads every row as next() would, checking each without making its label; the
  // count of rows that would be printed.
  long long check();
  bool failed() const override { return !error_.empty(); }
  const std::string& error() const { return error_; }
  long rowsPrinted() const { return rows_; }
  long emptyRows() const { return emptyRows_; }
  // The rows passed over as bad: "row 4, column "City": holds ...", one per row.
  const std::vector<std::string>& skipped() const { return skipped_; }

 private:
  static constexpr int kBatch = 128;

  // The next row to print into label (check: only checked); false at the end.
  bool nextRow(labels::LabelRecord* label);
  // The next row chosen that is not empty, read; false at the end.
  bool readRow();

 public:
  // Rows the template can put as bytes go straight into the run's room, each quantity
  // times; the first that cannot waits for next().
  bool writeRows(printrun::DirectRows& rows) override;

 private:
  bool held_ = false;    // the row read last is still to be made a label by next()
  bool direct_ = false;  // rows go straight as bytes: next() hands one row at a time

  Reader& reader_;
  Template& form_;
  int slot_;
  int quantity_;
  labels::DateText date_;
  ImportRules rules_;
  RowChoice choice_;
  std::unique_ptr<labels::LabelRecord[]> labels_;  // the labels of one call
  // The row being handed over and its copies still to come.
  const labels::LabelRecord* current_ = nullptr;
  int copiesLeft_ = 0;
  bool ended_ = false;
  long rows_ = 0;
  long emptyRows_ = 0;
  std::vector<std::string> skipped_;
  std::string error_;
};

}  // namespace csv
