#include "support/capture_queue.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fixture.h"

namespace testsupport {

std::string captureQueueMissing() {
  if (commandOutput("lpstat -r 2>/dev/null").find("scheduler is running") ==
      std::string::npos)
    return "no CUPS scheduler is running ('sudo sh tools/cups-capture' sets one up)";
  // "device for labels: capture:/": the capture backend, never a real printer.
  const std::string device =
      commandOutput(std::string("lpstat -v ") + kCaptureQueue + " 2>/dev/null");
  if (device.find(std::string(kCaptureQueue) + ": capture:") == std::string::npos)
    return std::string("no capture queue '") + kCaptureQueue +
           "' ('sudo sh tools/cups-capture' sets it up)";
  if (!std::filesystem::is_directory(kCaptureDir))
    return std::string("no capture folder ") + kCaptureDir;
  return {};
}

std::set<std::string> capturedJobs() {
  std::set<std::string> jobs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(kCaptureDir, ec)) {
    if (entry.path().extension() == ".out") jobs.insert(entry.path().string());
  }
  return jobs;
}

std::string waitForJob(const std::set<std::string>& before,
                       const std::function<bool(const std::string&)>& wanted) {
  // A bounded wait for the queue to run the job, not a measurement.
  for (int tries = 0; tries < 300; ++tries) {
    for (const std::string& job : capturedJobs()) {
      if (before.count(job) != 0) continue;
      std::ifstream in(job, std::ios::binary);
      if (!in) continue;  // another user's job
      std::ostringstream contents;
      contents << in.rdbuf();
      if (wanted(contents.str())) return contents.str();
    }
    usleep(100000);
  }
  return {};
}

}  // namespace testsupport
