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
  bool cancelled() const { return out_.cancelled(); }
  // The run stopped: pictures made so far are thrown away, earlier ones stay.
  void stopped() { stopped_ = true; }
  // Finishes the document and closes the stream; the pictures of a complete run that
  // made any replace the earlier ones. False when anything failed.
  bool end();
  std::string failureReason() const;

 private:
  PrintStream& out_;
  std::unique_ptr<dos::PageFiles> pictures_;  // for "png:PATH"
  std::unique_ptr<pdf::GridDocument> document_;
  bool stopped_ = false;
  bool picturesFailed_ = false;
};

}  // namespace printrun
