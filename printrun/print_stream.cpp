// The text print stream: where printed labels go as plain text (a printer port or the
// disk file OUT.TXT), with the error state the print run tests after every line.
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "dos/dos.h"
#include "printrun/printrun.h"

namespace printrun {

namespace {

// Every destination is written in large blocks (a port also at every look of the run).
constexpr size_t kBufferBytes = 1 << 20;

const char* const kChoiceNames[] = {"lpt1", "lpt2", "lpt3", "out.txt"};

// What a printer choice writes as its destination is mapped: a native path, or a port's
// value.
std::string mappedDestination(int printerChoice) {
  return printerChoice == 4 ? dos::resolveName(kChoiceNames[3])
                            : dos::printerDestination(printerChoice);
}

// The label store's file that the printer choice would write onto; empty for none and
// for a printer command.
std::string storeFileOfChoice(int printerChoice) {
  const std::string value = mappedDestination(printerChoice);
  if (printerChoice == 4) return labels::storeFileUnder(value);
  const dos::Destination d = dos::parseDestination(value);
  return d.command ? std::string() : labels::storeFileUnder(d.target);
}

}  // namespace

// Writes a disk file's blocks on a thread of its own, one at a time, so that the kernel
// copies one block while the run composes the next. It holds a block of its own: a full
// block is swapped for it.
class PrintStream::BlockWriter {
 public:
  BlockWriter(dos::File& file, size_t capacity)
      : file_(file),
        block_(std::make_unique_for_overwrite<char[]>(capacity)),
        thread_([this] { work(); }) {}
  ~BlockWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Waits until the block before is written; then, unless a block has failed, takes
  // `full` (size bytes) and gives back the block it held. Returns the error of the
  // blocks written so far (0: none).
  int write(std::unique_ptr<char[]>& full, size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return size_ == 0; });
    if (error_ != 0) return error_;
    std::swap(full, block_);
    size_ = size;
    lock.unlock();
    changed_.notify_all();
    return 0;
  }

  // Waits until every block handed over is written; their error, or 0.
  int finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return size_ == 0; });
    return error_;
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return size_ != 0 || quit_; });
      if (size_ == 0) return;
      const size_t size = size_;
      lock.unlock();
      // The file is touched only here while a block is out, and only by the stream
      // once it has waited for the writer.
      int error = 0;
      if (file_.write(block_.get(), size) != size) {
        error = file_.lastError();
      } else {
        file_.startWriteBack();  // the sync at closing has less to wait for
      }
      lock.lock();
      if (error != 0 && error_ == 0) error_ = error;
      size_ = 0;
      changed_.notify_all();
    }
  }

  dos::File& file_;
  std::unique_ptr<char[]> block_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t size_ = 0;  // bytes of block_ to write; 0 while idle
  int error_ = 0;    // the first failure's code
  bool quit_ = false;
  std::thread thread_;
};

PrintStream::PrintStream() = default;
PrintStream::~PrintStream() = default;

void PrintStream::recordError(int code) {
  if (error_ == 0) error_ = code != 0 ? code : EIO;
  failed_ = true;
}

// Hands the pending bytes to the file; a failure is kept as the stream's error.
void PrintStream::writeOut(bool closing) {
  if (used_ == 0) return;
  // A disk file's first full block starts its writer; a run that ends within one block
  // is written here at closing.
  if (error_ == 0 && buffered_ && file_.isOpen() && (blocks_ || !closing)) {
    if (!blocks_) blocks_ = std::make_unique<BlockWriter>(file_, capacity_);
    if (int error = blocks_->write(buffer_, used_)) recordError(error);
  } else if (error_ == 0) {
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

  blocks_.reset();
  file_.close();
  // Opening would empty it (or replace it): the labels would be lost.
  if (const std::string storeFile = storeFileOfChoice(printerChoice);
      !storeFile.empty()) {
    start(dos::File());
    refusal_ = "It is " + labels::shownName(storeFile) + ", one of the labels' own files";
    refusedDestination_ = mappedDestination(printerChoice);
    error_ = EPERM;
    return;
  }
  dos::File file = dos::File::create(name);
  if (!file.isOpen()) file = dos::File::create(name);
  start(std::move(file));
}

void PrintStream::openDestination(std::string_view destination) {
  blocks_.reset();
  file_.close();
  start(dos::File::openDestination(destination));
}

void PrintStream::openFile(dos::File file) {
  blocks_.reset();
  file_.close();
  start(std::move(file));
}

void PrintStream::start(dos::File file) {
  refusal_.clear();
  refusedDestination_.clear();
  error_ = 0;
  failed_ = false;
  used_ = 0;
  cancelled_ = false;
  file_ = std::move(file);
  file_.setWaiter(waiter_);
  // A failed open is not reported here: the first line written finds the error. The
  // pictures of "png:PATH" are files of their own, so its port opens nothing.
  if (!file_.isOpen() && !file_.png()) recordError(file_.lastError());
  // A port that is a file on a disk is written as the disk file is: it never keeps the
  // run waiting, and small writes would only slow it.
  buffered_ = file_.isOpen() && (!file_.isDevice() || file_.isRegularFile());
  capacity_ = kBufferBytes;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

std::string PrintStream::pngPath() const {
  return png() ? dos::parseDestination(file_.destination()).target : std::string();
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

namespace {
// A row of labels is some tens to hundreds of bytes: copied 32 at a time, the last 32
// overlapping what went before, rather than through a call for each row.
void copyRow(char* to, const char* from, size_t count) {
  if (count < 32) {
    std::memcpy(to, from, count);
    return;
  }
  size_t done = 0;
  for (; done + 32 <= count; done += 32) std::memcpy(to + done, from + done, 32);
  if (done < count) std::memcpy(to + count - 32, from + count - 32, 32);
}
}  // namespace

void PrintStream::wholeRow(const RowGeometry&, std::string_view bytes) {
  if (error_ == 0 && used_ + bytes.size() <= capacity_) {
    copyRow(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  writeText(bytes);
}

std::span<char> PrintStream::room() {
  if (error_ != 0) return {};
  return {buffer_.get() + used_, capacity_ - used_};
}

int PrintStream::readError() {
  int code = error_;
  error_ = 0;
  failed_ = false;
  return code;
}

// Waits for the disk file's blocks still being written.
void PrintStream::finishBlocks() {
  if (!blocks_) return;
  if (int error = blocks_->finish()) recordError(error);
  blocks_.reset();
}

bool PrintStream::close() {
  writeOut(true);  // nothing when an error is kept
  finishBlocks();
  bool ok = error_ == 0 && (file_.isOpen() || file_.png());
  if (file_.isOpen() && !file_.close()) ok = false;
  if (file_.cancelled()) cancelled_ = true;  // given up while the command was finishing
  buffer_.reset();
  capacity_ = used_ = 0;
  return ok;
}

bool PrintStream::cancel() {
  if (!file_.cancelDiscards()) return close();
  used_ = 0;  // nothing more goes to an output that is given up
  finishBlocks();
  const bool ok = error_ == 0 || error_ == ECANCELED;
  file_.cancel();
  if (file_.cancelled()) cancelled_ = true;
  buffer_.reset();
  capacity_ = 0;
  return ok;
}

}  // namespace printrun
