// The print stream: where printed labels go (a printer port or the disk file OUT.TXT),
// with the error state the print run tests after every line.
#include "print/print_stream.h"

#include <cerrno>
#include <cstring>

#include "dos/dos.h"
#include "labels/labels.h"
#include "print/print.h"

namespace print {

namespace detail {
PrintStream stream;
}  // namespace detail

namespace {

using detail::stream;

// The disk file is written in large blocks; a printer port gets every line at once, so
// that a printer error shows after the line that caused it.
constexpr size_t kDiskBuffer = 1 << 20;
constexpr size_t kPortBuffer = 512;  // a longer line goes to the port in pieces

// Allocated for the whole run of the program, as every table is; pages not yet used
// take no memory.
char diskBuffer[kDiskBuffer];
char portBuffer[kPortBuffer];

const char* const kChoiceNames[] = {"lpt1", "lpt2", "lpt3", "out.txt"};

void recordError(int code) {
  if (stream.error == 0) stream.error = code != 0 ? code : EIO;
}

// Hands the pending bytes to the file; a failure is kept as the stream's error.
void writeOut() {
  if (stream.used == 0) return;
  if (stream.error == 0) {
    if (!stream.file.isOpen()) {
      recordError(stream.file.lastError());
    } else if (stream.file.write(stream.buffer, stream.used) != stream.used) {
      recordError(stream.file.lastError());
    }
  }
  stream.used = 0;
}

void append(const char* data, size_t count) {
  while (count > 0 && stream.error == 0) {
    if (stream.used == stream.capacity) writeOut();
    if (stream.error != 0) return;
    size_t room = stream.capacity - stream.used;
    size_t n = count < room ? count : room;
    std::memcpy(stream.buffer + stream.used, data, n);
    stream.used += n;
    data += n;
    count -= n;
  }
}

}  // namespace

std::string_view printerChoiceText(int choice) {
  switch (choice) {
    case 1:
      return "parallel port #1";
    case 2:
      return "parallel port #2";
    case 3:
      return "parallel port #3";
    case 4:
      return "disk file: OUT.TXT";
    default:
      return "";
  }
}

void openPrintStream() {
  uint8_t& choice = labels::settings.printerChoice;
  if (choice < 1 || choice > 4) choice = 1;
  const char* name = kChoiceNames[choice - 1];

  stream.file.close();
  stream.error = 0;
  stream.used = 0;
  stream.file = dos::File::create(name);
  if (!stream.file.isOpen()) stream.file = dos::File::create(name);
  // A failed open is not reported here: the first line written finds the error.
  if (!stream.file.isOpen()) recordError(stream.file.lastError());
  stream.buffered = stream.file.isOpen() && !stream.file.isDevice();
  // A port's line is handed over whole at its line end.
  stream.buffer = stream.buffered ? diskBuffer : portBuffer;
  stream.capacity = stream.buffered ? kDiskBuffer : kPortBuffer;
}

void writeText(std::string_view text) {
  if (stream.error != 0 || stream.capacity == 0) return;
  append(text.data(), text.size());
}

void writeLineEnd() {
  if (stream.error != 0) return;
  writeText("\r\n");
  if (!stream.buffered) writeOut();
}

void writeLine(std::string_view text) {
  if (detail::appendLine(text)) return;
  writeText(text);
  writeLineEnd();
}

int readStreamError() {
  int code = stream.error;
  stream.error = 0;
  return code;
}

bool closePrintStream() {
  writeOut();  // nothing when an error is kept
  bool ok = stream.error == 0 && stream.file.isOpen();
  if (stream.file.isOpen() && !stream.file.close()) ok = false;
  stream.file = dos::File{};
  stream.buffer = nullptr;
  stream.capacity = stream.used = 0;
  return ok;
}

}  // namespace print
