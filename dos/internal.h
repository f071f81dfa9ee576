// Helpers shared by the DOS layer's own files; not part of its public face.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "dos/dos.h"

namespace dos {

// What a File opened on a printer port holds beyond its descriptor: the destination, the
// command behind it and its standard error, and the way the port waits.
struct File::Port {
  std::string value;      // the destination as mapped
  bool pdf = false;       // the port takes a PDF
  bool png = false;       // ... or pictures of its pages, which open files of their own
  bool command = false;   // the destination is a command
  int pid = -1;           // the command's process, -1 for a path
  int group = -1;         // its process group: its guard's, or its own without a guard
  int pidFd = -1;         // readable once the command has ended; -1 without pidfd
  int errorFd = -1;       // read end of the command's standard error, -1 once closed
  std::string errorTail;  // the last bytes the command wrote on its standard error
  bool reaped = false;    // the command has been waited for
  int status = 0;         // its wait status, once reaped
  PortWaiter* waiter = nullptr;
  bool cancelled = false;  // given up (by the waiter or cancel()) before anything failed
  // The guard of a command (see startGuard in printer.cpp): its process, and the write
  // end of the line it waits on; -1 once it is dismissed.
  int guardPid = -1;
  int guardFd = -1;
  // A "pdf:PATH" to a file: written under this temporary name beside the file, which
  // the output replaces only when it is complete; empty for a port written in place.
  std::string stagedPath;
  std::string stagedTarget;  // the file the output replaces (its links followed)
  bool staged = false;       // the output was staged (and stays so after closing)

  // Writes every byte to fd (the port's non-blocking descriptor), waiting while it takes
  // nothing. The count written; errno in *error when fewer (ECANCELED: gave up).
  size_t write(int fd, const char* data, size_t count, int* error);
  // After the descriptor is closed: waits for the command to end (the waiter may give
  // up, which stops it) and reaps it. 0 when it ended with status 0, else an errno
  // (EIO for a failing status, ECANCELED when stopped).
  int finish();
  // The last line of the command's standard error, blanks for control characters.
  std::string lastErrorLine() const;
  // How the command ended, when it failed ("exited with status 3"); empty otherwise.
  std::string exitText() const;
  // SIGTERM to the command's process group, SIGKILL once it has ended or a second later;
  // the command is reaped. Called while its input is still open, so that it never sees
  // a normal end of its input. Nothing when it has been reaped already.
  void stop();
  // Tells the guard that the job is complete: its copy of the command's input closes,
  // so that the command sees the end of its input once the port's own closes too. The
  // guard still stops the command should the program go before it is reaped.
  void endGuardedInput();
  // Sends the guard away once the command has been reaped. Nothing without a guard.
  void dismissGuard();
  // The staged output put in place (0) or removed after a failure (the errno); fd, the
  // descriptor of the port of this name, is closed.
  int commitStaged(int fd, int error, const std::string& name);
  // The staged output removed, the destination left as it was.
  void discardStaged();

 private:
  bool await(int fd, short events, bool& continuing);
  void drainErrors();
  bool ended();
  void reap(bool block);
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

// The file a path finally names, following symbolic links (also a dangling one, whose
// target is then created): 0, or the errno of the failure.
int followLinks(std::string& path);

// The temporaries this process has made and not yet renamed or removed, kept where a
// signal handler can find them (removeTemporariesNow). A path too long to keep, or one
// beyond the few kept, is left to removeStaleTemporaries.
void noteTemporary(const std::string& tempPath);
void forgetTemporary(const std::string& tempPath);
// unlink, and forgetTemporary.
void removeTemporary(const std::string& tempPath);

// Puts tempPath in place of target by rename, then makes the rename durable. When
// replaceExisting is false an entry already named target is left and the rename fails
// with EEXIST. 0 or the errno of the failure (the temporary is then still there).
int putInPlace(const std::string& tempPath, const std::string& target,
               bool replaceExisting);

// ---------------------------------------------------------------------------------------
// The steps the tests fail or watch (io_seam.cpp)
// ---------------------------------------------------------------------------------------
// Every byte of a file the DOS layer writes or reads, every fsync and the close of
// every File and temporary goes through one of these. The library's own definitions are
// weak and do the plain step; the test library dos-faults defines them again to fail them
// (a full or damaged disk) or to record them (durability), and its definitions take their
// place in a program it is linked into. So the programs that ship keep no fault state and
// check none.

// Writes every byte to fd, the descriptor of the file or port of this name (its native
// path, or "lpt1".."lpt3"), which has taken `written` bytes so far: through the port's
// writer when port is given, else writeFully. The count written, with the errno in
// *error when fewer than count.
size_t writeData(int fd, File::Port* port, const void* data, size_t count, int* error,
                 const std::string& name, long long written);
// One read(2) from fd, the descriptor of the file of this name, from which `readSoFar`
// bytes have been read: what read(2) returns, with errno set on failure.
ssize_t readData(int fd, void* buffer, size_t count, const std::string& name,
                 long long readSoFar);
// fsync(2) of a file's data, before the file is renamed into place: 0 or the errno.
int syncData(int fd);
// fsync(2) of a folder, after a rename in it: 0 or the errno.
int syncFolder(int fd);
// close(2) of fd, the descriptor of the file or port of this name: 0 or the errno (not
// EINTR: Linux frees the descriptor even then, so it is closed).
int closeData(int fd, const std::string& name);

// ---------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------

// Writes every byte, retrying short writes and interruptions; the bytes written, with
// errno in *error when fewer than count.
size_t writeFully(int fd, const void* data, size_t count, int* error);

// Makes a write into a closed pipe fail with EPIPE instead of ending the program.
void ignoreBrokenPipes();

}  // namespace detail
}  // namespace dos
