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
// Opening
// ---------------------------------------------------------------------------------------

// Opens path (links followed) with these open flags when it names a regular file or,
// with O_CREAT, nothing yet. Anything else is refused without waiting: a directory with
// EISDIR, a FIFO, a device or a socket with EINVAL. The open itself never blocks (a FIFO
// that takes the name meanwhile is opened without waiting, then refused). The descriptor,
// or -1 with the errno in error.
int openRegularFile(const std::string& path, int flags, int& error);

// ---------------------------------------------------------------------------------------
// Temporary files of a replacement
// ---------------------------------------------------------------------------------------

std::string directoryOf(const std::string& path);  // "." for a bare name

// Creates a new, empty file beside target, named ".<target's name>.new<pid>-<n>" so that
// the process that made it can be told from its name; the umask applies to it as to any
// file the program creates. The descriptor, or -1 with the errno in error.
int createTemporary(const std::string& target, std::string& tempPath, int& error);

// The id of the process that made the temporary file of this name, or 0 when the name is
// not one createTemporary gives.
long temporaryOwner(std::string_view name);

// Puts tempPath in place of target by rename, then makes the rename durable. When
// replaceExisting is false an entry already named target is left and the rename fails
// with EEXIST. 0 or the errno of the failure (the temporary is then still there).
int putInPlace(const std::string& tempPath, const std::string& target,
               bool replaceExisting);

// ---------------------------------------------------------------------------------------
// Injected write faults
// ---------------------------------------------------------------------------------------

// How many more bytes a file of this name may take before a write to it fails, and the
// errno it then fails with; false when no fault is set for the name.
bool writeFaultFor(std::string_view name, long long written, long long& allowed,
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
