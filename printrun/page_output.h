// The pages of a run, made as a PDF through a print stream or as PNG pictures staged
// beside their destination; shared by the PDF sink and the sheet sink. Not part of the
// folder's public face.
#pragma once

#include <memory>
#include <string>

#include "dos/dos.h"
#include "pdf/pdf.h"
#include "printrun/printrun.h"

namespace printrun {

class PageOutput {
 public:
  explicit PageOutput(PrintStream& out);

  void page(const pdf::Page& page);
  void page(const pdf::PageGeometry& geometry, const std::vector<pdf::GridText>& texts);
  // A write has failed (the stream, a picture's file, or cairo).
  bool failed() const;
  // The output was given up (not by an end() that had no page to put out).
  bool cancelled() const { return !endedEmpty_ && out_.cancelled(); }
  // The run is complete: finishes the document and closes the stream; the pictures
  // replace the earlier ones. A run that made no page replaces nothing and sends no
  // printer an empty job: its output is cancelled, yet the run still ends as complete.
  // False when anything failed.
  bool end();
  // The run did not complete: the pictures made so far are thrown away (earlier ones
  // stay) and the stream is cancelled (PrintStream::cancel). False when anything failed.
  bool cancel();
  std::string failureReason() const;

 private:
  PrintStream& out_;
  std::unique_ptr<dos::PageFiles> pictures_;  // for "png:PATH"
  std::unique_ptr<pdf::GridDocument> document_;
  long long pages_ = 0;  // pages made so far
  bool endedEmpty_ = false;
  bool picturesFailed_ = false;
};

}  // namespace printrun
