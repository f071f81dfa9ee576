// The text print stream: where printed labels go as plain text (a printer port or the
// disk file OUT.TXT), with the error state the print run tests after every line.
#include <cerrno>
#include <cstring>
#include <utility>

#include "dos/dos.h"
#include "printrun/printrun.h"

namespace printrun {

namespace {

// The disk file is written in large blocks; a printer port gets every line at once.
constexpr size_t kDiskBuffer = 1 << 20;
constexpr size_t kPortBuffer = 512;  // a longer line goes to the port in pieces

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
    }
  }
  used_ = 0;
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
  dos::File file = dos::File::create(name);
  if (!file.isOpen()) file = dos::File::create(name);
  const bool buffered = file.isOpen() && !file.isDevice();
  start(std::move(file), buffered);
}

void PrintStream::openDestination(std::string_view destination) {
  file_.close();
  dos::File file = dos::File::openDestination(destination);
  // A command reads from a pipe, which takes blocks as well as lines.
  const bool isCommand = !destination.empty() && destination[0] == '|';
  const bool buffered = file.isOpen() && (isCommand || !file.isDevice());
  start(std::move(file), buffered);
}

void PrintStream::start(dos::File file, bool buffered) {
  file_.close();
  error_ = 0;
  failed_ = false;
  used_ = 0;
  file_ = std::move(file);
  // A failed open is not reported here: the first line written finds the error.
  if (!file_.isOpen()) recordError(file_.lastError());
  buffered_ = buffered;
  // A port's line is handed over whole at its line end.
  capacity_ = buffered_ ? kDiskBuffer : kPortBuffer;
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
  // The common case of a long run to the disk file: the line and its end straight into
  // the buffer.
  if (buffered_ && error_ == 0 && used_ + text.size() + 2 <= capacity_) {
    char* at = buffer_.get() + used_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());  // may hold null
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    used_ += text.size() + 2;
    return;
  }
  writeText(text);
  writeLineEnd();
}

void PrintStream::line(std::string_view text) { writeLine(text); }

void PrintStream::lines(const std::string_view* texts, int count, int emptyLines) {
  size_t bytes = 2 * static_cast<size_t>(count + emptyLines);
  for (int i = 0; i < count; ++i) bytes += texts[i].size();
  if (!buffered_ || error_ != 0 || used_ + bytes > capacity_) {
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
  if (file_.isOpen() && !file_.close()) {
    ok = false;
    recordError(file_.lastError());  // a printer command's failing end, say
  }
  file_ = dos::File{};
  buffer_.reset();
  capacity_ = used_ = 0;
  return ok;
}

}  // namespace printrun
