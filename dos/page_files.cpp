// The PNG pictures of a print's pages, each staged beside its destination and put in
// place together once the print is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace {

std::string withoutPngEnding(std::string path) {
  if (path.size() > 4 && detail::equalsIgnoreCase(path.substr(path.size() - 4), ".png"))
    path.resize(path.size() - 4);
  return path;
}

}  // namespace

PageFiles::PageFiles(std::string path) : stem_(withoutPngEnding(std::move(path))) {}

std::string PageFiles::pagePath(int page) const {
  return stem_ + "-" + std::to_string(page) + ".png";
}

bool PageFiles::beginPage() {
  if (error_ != 0) return false;
  if (fd_ >= 0) endPage();
  std::string temporary;
  int error = 0;
  fd_ = detail::createTemporary(pagePath(pages() + 1), temporary, error);
  if (fd_ < 0) {
    error_ = error;
    return false;
  }
  temporaries_.push_back(temporary);
  ++pages_;
  written_ = 0;
  return true;
}

size_t PageFiles::write(const void* data, size_t count) {
  if (fd_ < 0 || error_ != 0) {
    if (error_ == 0) error_ = EBADF;
    return 0;
  }
  int error = 0;
  const size_t done =
      detail::writeData(fd_, nullptr, data, count, &error, pagePath(pages()), written_);
  written_ += static_cast<long long>(done);
  if (done < count) error_ = error;
  return done;
}

bool PageFiles::endPage() {
  if (fd_ < 0) return error_ == 0;
  if (error_ == 0) error_ = detail::syncData(fd_);
  if (int closed = detail::closeData(fd_, pagePath(pages())); closed != 0 && error_ == 0)
    error_ = closed;
  fd_ = -1;
  return error_ == 0;
}

bool PageFiles::commit() {
  endPage();
  if (error_ != 0) {
    discard();
    return false;
  }
  for (size_t i = 0; i < temporaries_.size(); ++i) {
    if (int error = detail::putInPlace(temporaries_[i], pagePath(static_cast<int>(i) + 1),
                                       true)) {
      error_ = error;
      temporaries_.erase(temporaries_.begin(),
                         temporaries_.begin() + static_cast<long>(i));
      discard();
      return false;
    }
  }
  const int made = pages_;
  temporaries_.clear();
  // Pictures numbered on from an earlier, longer print would read as part of this one.
  struct stat st;
  for (int page = made + 1;
       lstat(pagePath(page).c_str(), &st) == 0 && S_ISREG(st.st_mode); ++page)
    unlink(pagePath(page).c_str());
  return true;
}

void PageFiles::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  for (const std::string& temporary : temporaries_) detail::removeTemporary(temporary);
  temporaries_.clear();
}

}  // namespace dos
