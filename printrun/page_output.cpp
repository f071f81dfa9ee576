// The pages of a run: a PDF's bytes through the print stream, or one PNG picture a page.
#include "printrun/page_output.h"

#include <algorithm>
#include <cstring>

namespace printrun {

PageOutput::PageOutput(PrintStream& out) : out_(out) {
  if (out.png()) {
    pictures_ = std::make_unique<dos::PageFiles>(out.pngPath());
    dos::PageFiles& files = *pictures_;
    pdf::PictureSink sink;
    sink.beginPage = [&files] { return files.beginPage(); };
    sink.bytes = [&files](const unsigned char* data, size_t count) {
      return files.write(data, count) == count;
    };
    sink.endPage = [&files] { return files.endPage(); };
    document_ = std::make_unique<pdf::GridDocument>(sink, pdf::kPictureDotsPerInch);
    return;
  }
  document_ = std::make_unique<pdf::GridDocument>(
      [&out](const unsigned char* data, size_t count) {
        out.writeText(std::string_view(reinterpret_cast<const char*>(data), count));
        return !out.failed();
      });
}

void PageOutput::page(const pdf::Page& page) {
  document_->page(page);
  ++pages_;
}

void PageOutput::page(const pdf::PageGeometry& geometry,
                      const std::vector<pdf::GridText>& texts) {
  document_->page(geometry, texts);
  ++pages_;
}

bool PageOutput::failed() const {
  return out_.failed() || document_->failed() || picturesFailed_;
}

bool PageOutput::end() {
  if (pages_ == 0) {
    endedEmpty_ = true;
    return cancel();
  }
  bool made = document_->finish();
  if (pictures_ && made && !pictures_->commit()) {
    picturesFailed_ = true;
    made = false;
  }
  if (pictures_ && !made) pictures_->discard();
  const bool closed = out_.close();
  return made && closed;
}

bool PageOutput::cancel() {
  if (pictures_) pictures_->discard();
  return out_.cancel();
}

std::string PageOutput::failureReason() const {
  // The picture by its name alone: the destination (with the folder) is shown beside.
  if (pictures_ && pictures_->lastError() != 0) {
    const std::string page = pictures_->pagePath(std::max(pictures_->pages(), 1));
    return page.substr(page.find_last_of('/') + 1) + ": " +
           std::strerror(pictures_->lastError());
  }
  std::string reason = out_.failureReason();
  if (reason.empty() && document_->failed())
    return pictures_ ? "the pictures could not be made" : "the PDF could not be made";
  return reason;
}

}  // namespace printrun
