// Helpers shared by the DOS layer's own files; not part of its public face.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos.h"

namespace dos {

// What a File opened on a printer port holds beyond its descriptor.
struct File::Port {
  int pid = -1;  // the destination command's process, -1 for a path destination
};

namespace detail {

// ---------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------

std::string lowerAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool containsIgnoreCase(std::string_view text, std::string_view fragment);

// dir/name, without doubling the '/' of the root.
std::string joinPath(const std::string& dir, std::string_view name);

// The name of the entry in dir that matches name: the exact one when it exists, else
// one differing only in letter case (the first in byte order when several do).
bool findEntry(const std::string& dir, std::string_view name, std::string& found);

// ---------------------------------------------------------------------------------------
// Injected write and read faults
// ---------------------------------------------------------------------------------------

// How many more bytes a file of this name may take before a write to it fails, and the
// errno it then fails with; false when no fault is set for the name.
bool writeFaultFor(std::string_view name, long long written, long long& allowed,
                   int& error);
// The same for reads: how many more bytes may be read before a read fails.
bool readFaultFor(std::string_view name, long long readSoFar, long long& allowed,
                  int& error);

// ---------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------

// Writes every byte, retrying short writes and interruptions; the bytes written, with
// errno in *error when fewer than count.
size_t writeFully(int fd, const void* data, size_t count, int* error);

// Makes a write into a closed pipe fail with EPIPE instead of ending the program.
void ignoreBrokenPipes();

// Waits for a destination command to end: 0 when it exited with status 0, EIO when it
// exited otherwise or was killed, else the errno of waiting.
int finishCommand(int pid);

}  // namespace detail
}  // namespace dos
