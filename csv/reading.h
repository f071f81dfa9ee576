// What the reader of records uses beneath it, private to the CSV module: bytes of
// another character set brought into UTF-8 (iconv), and the cards of a contacts file
// made into records.
#pragma once

#include <iconv.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv.h"

namespace csv::detail {

// ---------------------------------------------------------------------------------------
// Character sets
// ---------------------------------------------------------------------------------------

// Whether the name is UTF-8's (the reader's own, read without iconv).
bool isUtf8Name(std::string_view name);

// The bytes of an input in a character set iconv knows, handed on as UTF-8. At bytes
// that are not valid in that set it hands over what came before them, then fails with
// invalid() set.
class DecodingInput : public Input {
 public:
  // Nothing (and why) when iconv does not know the set. prefix: bytes already read
  // from raw, which come first.
  static std::unique_ptr<DecodingInput> open(Input& raw, const std::string& encoding,
                                             std::string_view prefix, std::string& error);
  ~DecodingInput() override;
  DecodingInput(const DecodingInput&) = delete;
  DecodingInput& operator=(const DecodingInput&) = delete;

  long read(char* buffer, size_t count) override;
  std::string error() const override { return raw_.error(); }
  bool invalid() const { return invalid_; }
  const std::string& encoding() const { return encoding_; }

 private:
  DecodingInput(Input& raw, iconv_t cd, std::string encoding, std::string_view prefix);
  bool readRaw();  // more raw bytes after the ones not yet converted

  static constexpr size_t kRawBlock = 1 << 16;

  Input& raw_;
  iconv_t cd_;
  std::string encoding_;
  std::string raw_bytes_;  // raw bytes read; [rawPos_, raw_bytes_.size()) not converted
  size_t rawPos_ = 0;
  bool rawEnd_ = false;   // raw has no more
  bool flushed_ = false;  // iconv's own state has been written out at the end
  bool invalid_ = false;
  bool failed_ = false;  // raw could not be read
};

// The text of bytes in a character set as UTF-8; false (error says why) for a set
// iconv does not know or bytes that are not valid in it.
bool toUtf8From(std::string_view bytes, const std::string& encoding, std::string& out,
                std::string& error);

// ---------------------------------------------------------------------------------------
// Contacts files
// ---------------------------------------------------------------------------------------

// Reads the cards of a contacts file (vCard 2.1, 3.0, 4.0) from its lines, one at a
// time, as records of contactColumns(). It unfolds lines (3.0 and 4.0 drop the blank
// that starts a continued line, 2.1 keeps it), decodes QUOTED-PRINTABLE (with its soft
// line breaks), BASE64 and the CHARSET of 2.1, and undoes the escapes of text values.
// Of several addresses, e-mail addresses or telephone numbers, a card gives the
// preferred one (PREF, TYPE=PREF; the lowest PREF=n in 4.0), else the first.
class ContactsParser {
 public:
  enum class Step {
    More,    // the card goes on; give the next line
    Card,    // a card has ended: card() holds its fields
    Failed,  // error() says why
    End,     // (finish) no more cards
  };
  // decoded: the file came through DecodingInput, so that its bytes are UTF-8 already;
  // 2.1's CHARSET then applies only to what QUOTED-PRINTABLE or BASE64 encoded.
  explicit ContactsParser(bool decoded = false);
  // A line of the file without its line end; number counts from 1.
  Step addLine(std::string_view line, long number);
  // The end of the file; called again after Card until End.
  Step finish();
  // The fields of the card just ended, in the order of contactColumns(); valid until
  // the next call.
  const std::vector<std::string_view>& card() const { return fields_; }
  const std::string& error() const { return error_; }

 private:
  // A property a column is made of, as it stood in the file.
  struct Property {
    bool given = false;
    std::string value;  // after unfolding, still encoded
    bool quotedPrintable = false;
    bool base64 = false;
    std::string charset;  // 2.1's CHARSET
    int rank = 0;         // how preferred: lower first; kUnranked for none
    long line = 0;
  };
  enum Kind { kFn, kN, kOrg, kTitle, kAdr, kEmail, kTel, kKinds };

  Step take(const std::string& logical, long number);
  bool endCard();
  bool decode(const Property& p, std::string& out);
  void beginLine(std::string_view line, long number);

  bool decoded_;
  std::string pending_;  // the logical line being gathered (unfolded)
  long pendingLine_ = 0;
  bool pendingQp_ = false;    // its value is QUOTED-PRINTABLE: '=' at the end continues
  bool pendingSkip_ = false;  // a property no column needs: its continuations are dropped
  bool havePending_ = false;
  int depth_ = 0;        // cards open (2.1 may nest one in AGENT)
  long cardLine_ = 0;    // where the card being read began
  std::string version_;  // of the card being read
  Property props_[kKinds];
  std::vector<std::string> values_;
  std::vector<std::string_view> fields_;
  std::string error_;
};

}  // namespace csv::detail
