// The CUPS capture queue of tools/cups-capture, for the tests that print through lp:
// whether this machine has it, and the jobs it has kept. A test that prints names the
// queue itself (LPDEST or -d): it never prints to the machine's default printer.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace testsupport {

inline constexpr char kCaptureQueue[] = "labels";
inline constexpr char kCaptureDir[] = "/var/tmp/capture";

// Empty when a CUPS scheduler runs and its queue "labels" captures into kCaptureDir;
// else why a test that prints through it cannot run here.
std::string captureQueueMissing();

// The jobs captured so far: their files in kCaptureDir, each one whole.
std::set<std::string> capturedJobs();

// The contents of a job captured since `before` for which `wanted` holds, waited for a
// bounded while (the jobs of other tests come meanwhile); empty when none came.
std::string waitForJob(const std::set<std::string>& before,
                       const std::function<bool(const std::string&)>& wanted);

}  // namespace testsupport
