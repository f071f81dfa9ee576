// The text print stream: where printed labels go as plain text (a printer port or the
// disk file OUT.TXT), with the error state the print run tests after every line.
#include <cerrno>
#include <cstring>

#include "dos/dos.h"
#include "printrun/printrun.h"

namespace printrun {

namespace {

// Every destination is written in large blocks (a port also at every look of the run).
constexpr size_t kBufferBytes = 1 << 20;

const char* const kChoiceNames[] = {"lpt1", "lpt2", "lpt3", "out.txt"};

}  // namespace

PrintStream::PrintStream() = default;
PrintStream::~PrintStream() = default;

void PrintStream::recordError(int code) {
  if (error_ == 0) error_ = code != 0 ? code : EIO;
  failed_ = true;
}

// Hands the pending bytes to the file; a failure is kept as the stream's error.
void PrintStream::writeOut() {
  if (used_ == 0) return;
  if (error_ == 0) {
    if (!file_.isOpen()) {
      recordError(file_.lastError());
    } else if (file_.write(buffer_.get(), used_) != used_) {
      recordError(file_.lastError());
      // Given up while the destination took nothing: the run stops as on Esc.
      if (file_.cancelled()) cancelled_ = true;
    }
  }
  used_ = 0;
}

void PrintStream::handOver() {
  if (!buffered_) writeOut();
}

void PrintStream::append(const char* data, size_t count) {
  while (count > 0 && error_ == 0) {
    if (used_ == capacity_) writeOut();
    if (error_ != 0) return;
    size_t room = capacity_ - used_;
    size_t n = count < room ? count : room;
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
    data += n;
    count -= n;
  }
}

void PrintStream::open(int printerChoice) {
  if (printerChoice < 1 || printerChoice > 4) printerChoice = 1;
  const char* name = kChoiceNames[printerChoice - 1];

  file_.close();
  error_ = 0;
  failed_ = false;
  used_ = 0;
  cancelled_ = false;
  file_ = dos::File::create(name);
  if (!file_.isOpen()) file_ = dos::File::create(name);
  file_.setWaiter(waiter_);
  // A failed open is not reported here: the first line written finds the error.
  if (!file_.isOpen()) recordError(file_.lastError());
  // A port that is a file on a disk is written as the disk file is: it never keeps the
  // run waiting, and small writes would only slow it.
  buffered_ = file_.isOpen() && (!file_.isDevice() || file_.isRegularFile());
  capacity_ = kBufferBytes;
  buffer_.reset(new char[capacity_]);
}

void PrintStream::writeText(std::string_view text) {
  if (error_ != 0 || capacity_ == 0) return;
  append(text.data(), text.size());
}

void PrintStream::writeLineEnd() {
  if (error_ != 0) return;
  writeText("\r\n");
  if (!buffered_) writeOut();
}

void PrintStream::writeLine(std::string_view text) {
  writeText(text);
  writeLineEnd();
}

// The print run's lines are held for a port too, until the run looks at the keyboard.
void PrintStream::line(std::string_view text) {
  // The common case of a long run: the line and its end straight into the buffer.
  if (error_ == 0 && used_ + text.size() + 2 <= capacity_) {
    char* at = buffer_.get() + used_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());  // may hold null
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    used_ += text.size() + 2;
    return;
  }
  writeText(text);
  writeText("\r\n");
}

void PrintStream::lines(const std::string_view* texts, int count, int emptyLines) {
  size_t bytes = 2 * static_cast<size_t>(count + emptyLines);
  for (int i = 0; i < count; ++i) bytes += texts[i].size();
  if (error_ != 0 || used_ + bytes > capacity_) {
    RowSink::lines(texts, count, emptyLines);
    return;
  }
  // The whole row fits in the disk file's buffer: straight in.
  char* at = buffer_.get() + used_;
  for (int i = 0; i < count; ++i) {
    if (!texts[i].empty()) std::memcpy(at, texts[i].data(), texts[i].size());
    at += texts[i].size();
    *at++ = '\r';
    *at++ = '\n';
  }
  for (int i = 0; i < emptyLines; ++i) {
    *at++ = '\r';
    *at++ = '\n';
  }
  used_ += bytes;
}

int PrintStream::readError() {
  int code = error_;
  error_ = 0;
  failed_ = false;
  return code;
}

bool PrintStream::close() {
  writeOut();  // nothing when an error is kept
  bool ok = error_ == 0 && file_.isOpen();
  if (file_.isOpen() && !file_.close()) ok = false;
  if (file_.cancelled()) cancelled_ = true;  // given up while the command was finishing
  buffer_.reset();
  capacity_ = used_ = 0;
  return ok;
}

}  // namespace printrun
