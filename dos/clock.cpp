// The system date and the DOS version.
#include <ctime>
#include <optional>

#include "dos/dos.h"

namespace dos {
namespace {
std::optional<Date> fixedToday;  // set by the tests so that date stamps are known
}  // namespace

Date today() {
  if (fixedToday) return *fixedToday;
  time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return Date{};
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Version version() { return Version{}; }

namespace testing {
void setToday(Date date) { fixedToday = date; }
void clearToday() { fixedToday.reset(); }
}  // namespace testing

}  // namespace dos
