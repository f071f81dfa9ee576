// Text files read line by line, with the line ends of DOS files and of Linux ones.
#include "dos/dos.h"

namespace dos {
namespace {
constexpr char kCtrlZ = 26;      // ends the text wherever it stands
constexpr size_t kChunk = 4096;  // bytes read from the file at a time
}  // namespace

bool TextReader::open(std::string_view bareName) {
  file_ = File::openRead(bareName);
  buffer_.clear();
  pos_ = 0;
  ended_ = !file_.isOpen();
  return file_.isOpen();
}

bool TextReader::openPath(const std::string& native) {
  file_ = File::openReadPath(native);
  buffer_.clear();
  pos_ = 0;
  ended_ = !file_.isOpen();
  return file_.isOpen();
}

// Pre: every buffered byte has been used. Reads the next chunk; false at the end.
bool TextReader::fill() {
  if (!file_.isOpen()) return false;
  buffer_.resize(kChunk);
  size_t got = file_.read(buffer_.data(), kChunk);
  buffer_.resize(got);
  pos_ = 0;
  return got > 0;
}

bool TextReader::atEnd() {
  if (ended_) return true;
  if (pos_ >= buffer_.size() && !fill()) ended_ = true;
  if (!ended_ && buffer_[pos_] == kCtrlZ) ended_ = true;
  return ended_;
}

bool TextReader::readLine(std::string& line, size_t maxChars) {
  line.clear();
  if (atEnd()) return false;
  while (true) {
    if (pos_ >= buffer_.size() && !fill()) {
      ended_ = true;  // the last line had no line end
      return true;
    }
    char c = buffer_[pos_];
    if (c == kCtrlZ) return true;  // left in place: atEnd() reports it
    ++pos_;
    if (c == '\n') return true;
    if (c == '\r') {
      // CR LF ends a line; so does a CR on its own (old Macintosh files).
      if ((pos_ < buffer_.size() || fill()) && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
    if (line.size() < maxChars) line += c;
  }
}

void TextReader::close() {
  file_.close();
  buffer_.clear();
  pos_ = 0;
  ended_ = true;
}

}  // namespace dos
