// The system's paper size through libpaper.
#include <paper.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "pdf/pdf.h"

namespace pdf {

PaperSize a4() { return PaperSize{"a4", 595.0, 842.0}; }

PaperSize systemPaperSize() {
  const char* variable = std::getenv("PAPERSIZE");
  bool set = variable != nullptr && *variable != '\0';
  paperinit();
  if (!set) {
    const char* file = systempapersizefile();  // PAPERCONF or /etc/papersize
    set = file != nullptr && access(file, R_OK) == 0;
  }
  PaperSize size = a4();
  if (set) {
    if (char* name = systempapername()) {
      if (const struct paper* info = paperinfo(name)) {
        size = PaperSize{papername(info), paperpswidth(info), paperpsheight(info)};
      }
      std::free(name);
    }
  }
  paperdone();
  return size;
}

}  // namespace pdf
