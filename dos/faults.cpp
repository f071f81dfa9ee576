// Injected write and read faults, so that the callers' handling of a full or damaged
// disk can be tested.
#include <string>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {
namespace {

struct WriteFault {
  bool set = false;
  std::string nameFragment;  // matched in any letter case
  long long afterBytes = 0;  // bytes a matching file takes before its writes fail
  int error = 0;
};
WriteFault fault;
WriteFault readFault;  // the same shape, for reads

}  // namespace

namespace detail {
bool writeFaultFor(std::string_view name, long long written, long long& allowed,
                   int& error) {
  if (!fault.set || !containsIgnoreCase(name, fault.nameFragment)) return false;
  allowed = written >= fault.afterBytes ? 0 : fault.afterBytes - written;
  error = fault.error;
  return true;
}
bool readFaultFor(std::string_view name, long long readSoFar, long long& allowed,
                  int& error) {
  if (!readFault.set || !containsIgnoreCase(name, readFault.nameFragment)) return false;
  allowed = readSoFar >= readFault.afterBytes ? 0 : readFault.afterBytes - readSoFar;
  error = readFault.error;
  return true;
}
}  // namespace detail

namespace testing {
void failWrites(std::string_view nameFragment, long long afterBytes, int error) {
  fault =
      WriteFault{true, std::string(nameFragment), afterBytes < 0 ? 0 : afterBytes, error};
}
void failReads(std::string_view nameFragment, long long afterBytes, int error) {
  readFault =
      WriteFault{true, std::string(nameFragment), afterBytes < 0 ? 0 : afterBytes, error};
}
void clearFaults() {
  fault = WriteFault{};
  readFault = WriteFault{};
}
}  // namespace testing

}  // namespace dos
