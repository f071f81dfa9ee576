// The DOS services the programs use, provided on Linux: files by bare name in the
// current directory, text lines, atomic replacement of user data, the system date, the
// DOS version, the printer ports LPT1-LPT3, and directories and drives.
//
// A failing operation returns an error to its caller; nothing ever prompts.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace dos {

class PortWaiter;

// ---------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------

// The file a bare DOS name stands for in the current directory: an existing entry whose
// name matches in any letter case, else the name in lower case (for creating it).
std::string resolveName(std::string_view bareName);

// The names in the current directory, read once: for asking about many bare names
// (the numbered copies a folder may hold) without a search of the directory for each.
class FolderNames {
 public:
  // The directory as it is now; one that cannot be read holds no names.
  static FolderNames read();
  // Whether an entry's name matches the bare name in any letter case, as resolveName
  // would find it.
  bool has(std::string_view bareName) const;

 private:
  std::vector<std::string> lower_;  // every entry's name in lower case, sorted
};

// The printer port a name stands for: 1-3 for "lpt1".."lpt3" (any case, optional
// trailing ':'), else 0.
int printerPortOf(std::string_view name);

// ---------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------

// An open file or device, read or written as bytes or fixed-size records. A name
// "lpt1".."lpt3" opens that printer port (see below) for writing. Movable, not copyable;
// closes on destruction (close() reports the outcome). A File keeps the errno of its
// first failure (lastError()) rather than giving back a Status from every read and
// write: a stream of many small writes is looked at once, at close() or where its caller
// reports, which makes the reason of it.
class File {
 public:
  File() noexcept;  // defined where Port is complete, as the moves and the destructor are
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  // What a File opened on a printer port holds beyond its descriptor (the DOS layer's
  // own, in dos/internal.h).
  struct Port;

  // Opens an existing regular file for reading. Anything else fails at once, without
  // waiting in the open: a directory with EISDIR, a FIFO, a device or a socket with
  // EINVAL (a link is followed to what it names).
  static File openRead(std::string_view bareName);
  // Creates the file empty (or empties an existing regular file) and opens it for
  // writing; a name that stands for a directory, a FIFO, a device or a socket fails as
  // in openRead and is left as it is. For a printer port, opens its destination, which
  // may well be a device or a command.
  static File create(std::string_view bareName);
  // Opens a destination value as a printer port's is opened (see Printer ports below):
  // a path, "|command", "pdf:PATH" or "pdf|COMMAND". For a PDF form the File takes the
  // bytes of the PDF; pdf() tells the caller to make one.
  static File openDestination(std::string_view value);
  // openRead on a native path (install copies between directories).
  static File openReadPath(const std::string& path);
  // Creates or empties whatever the native path names, a device included.
  static File createPath(const std::string& path);
  // Opens for reading whatever the native path names but a directory: a pipe or a
  // device too (a FIFO waits for its writer). For input the user names on the command
  // line, such as a CSV file read from a process.
  static File openReadAny(const std::string& path);
  // The program's standard input and output (a copy of the descriptor: closing the File
  // leaves the program's own open).
  static File standardInput();
  static File standardOutput();
  // An unnamed file to write and read back (in $TMPDIR, else /tmp): nothing of it is
  // left on the disk once it is closed, however the program ends.
  static File temporary();
  // Back to the first byte, to read what was written. False (lastError()) on failure.
  bool rewind();

  bool isOpen() const { return fd_ >= 0; }
  bool isDevice() const;       // a printer port or a character device
  bool isRegularFile() const;  // a file on a disk (a printer port's included)

  // Bytes read (0 at the end or on an error).
  size_t read(void* buffer, size_t count);
  bool readRecord(void* buffer, size_t recordSize);  // a whole record or false
  // Writes every byte or reports failure. Returns the count written.
  size_t write(const void* data, size_t count);
  bool writeAll(std::string_view data) {
    return write(data.data(), data.size()) == data.size();
  }
  // Has the disk start on what was written to a regular file so far, without waiting
  // for it, so that a sync at the end finds little left to write; nothing elsewhere.
  // A failure shows at that sync.
  void startWriteBack();

  long long size() const;                           // -1 when unknown (a device)
  long long wholeRecords(size_t recordSize) const;  // size div recordSize, 0 if unknown
  // Closes; false when anything failed since the file was opened (a failed open, read
  // or write, the close itself, a command's non-zero exit status or death by signal).
  // For a port this ends the output as complete: a command sees the end of its input,
  // a staged PDF file is put in place (when nothing failed; else it is removed).
  bool close();
  // Ends the output as cancelled: a command is stopped (SIGTERM to its process group,
  // SIGKILL after a second) while its input is still open, so that it never sees a
  // normal end of it; a staged PDF file is removed, leaving the destination as it was.
  // Anything else is closed as by close(): what was written stays written. When nothing
  // had failed before, lastError() is ECANCELED and cancelled() true.
  void cancel();
  // cancel() leaves nothing of the output: the port is a command or a staged file.
  bool cancelDiscards() const;
  // errno of the first failure (EIO for a command's failing exit status, ECANCELED when
  // the waiter gave up), 0 if none.
  int lastError() const { return error_; }

  // --- printer ports ---
  // The destination value as mapped ("|lp -s -o raw", "/dev/usb/lp0", "pdf:x.pdf"); the
  // native path for a plain file.
  std::string destination() const;
  // The port takes a PDF (its value is "pdf:PATH" or "pdf|COMMAND"), or pictures of
  // pages ("png:PATH"; pdf() is true for it as well, as the caller renders both).
  bool pdf() const;
  bool png() const;
  // Why the first failure happened, as a user reads it: the last line a command wrote on
  // its standard error, else how it ended ("exited with status 3"), else the system's
  // reason (strerror). Empty when nothing failed.
  std::string reason() const;
  // How a port waits while its destination takes no more bytes or a command is still
  // finishing at close (not owned; nullptr: plain poll(), no giving up). Files that are
  // not ports never wait.
  void setWaiter(PortWaiter* waiter);
  // The output was given up before anything failed: the waiter gave up (a command still
  // running was stopped), or cancel() was called.
  bool cancelled() const;

 private:
  friend class StagedFile;
  static File openPort(int port);
  static File standardStream(int fd, const char* name);
  // A file of this name on the descriptor an open gave, or, for fd < 0, one whose open
  // failed with error.
  static File opened(std::string name, int fd, int error);
  void fail(int error);
  int fd_ = -1;
  std::unique_ptr<Port> port_;
  std::string name_;         // the native path, or "lpt1".."lpt3" for a port
  long long written_ = 0;    // bytes written so far (the tests' faults count them)
  long long readSoFar_ = 0;  // bytes read so far (the same for reads)
  int error_ = 0;
};

// Reads a file as text lines: CR LF ends a line, so does a bare LF (files edited on
// Linux) or a CR on its own; Ctrl-Z (26) or the physical end ends the text. Every other
// byte is kept as it is.
class TextReader {
 public:
  bool open(std::string_view bareName);
  bool openPath(const std::string& native);  // a native path (an installed document)
  bool atEnd();
  // The next line without its line end, at most maxChars characters; the rest of a
  // longer line is skipped. False at the end of the text.
  bool readLine(std::string& line, size_t maxChars);
  void close();

 private:
  File file_;
  std::string buffer_;
  size_t pos_ = 0;
  bool ended_ = false;
  bool fill();
};

// Replaces the file of this bare name in the current directory with data, atomically:
// a temporary file in the same directory, every write checked, fsync, close checked, the
// old file's mode kept, rename over the old name, fsync of the directory. A symbolic
// link is followed to the file it names (the link stays). A missing file is created, as
// File::create would.
// Refused before anything is written: an existing file that is write-protected (its
// owner may not write it, or this user may not) and anything that is not a regular file.
// On failure the old file stays, no temporary file is left, and the failure's reason is
// a strerror text or one of the texts below.
base::Status replaceFile(std::string_view bareName, std::string_view data);
// The same for a native path (no DOS name rules: the name is taken as it is).
base::Status replaceFilePath(const std::string& nativePath, std::string_view data);
inline constexpr char kWriteProtectedReason[] = "The file is write-protected";
inline constexpr char kNotRegularReason[] = "Not a regular file";

// Removes every temporary file this process has made (replaceFile, StagedFile, a staged
// PDF) and not yet renamed or removed. Async-signal-safe: for a handler that ends the
// program, so that a stopped run leaves no temporary behind.
void removeTemporariesNow();

// Removes, from the current directory, the temporary files that replaceFile (or a
// StagedFile) left behind when its process was killed part-way: those whose creating
// process, named in the temporary's name, is no longer running. A temporary of a running
// process is left alone. Returns the number removed.
int removeStaleTemporaries();

// A file written under a temporary name in the directory of its destination (a native
// path) and put in place by rename only once it is complete, so that a failure at any
// step leaves whatever had the destination's name as it was. An entry of that name is
// replaced itself: a symbolic link there is replaced, never the file it names.
// Writes to it meet the write faults of the destination's name. Discarded (the temporary
// removed) unless committed.
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { discard(); }

  // Creates the temporary file; false on failure (lastError()).
  bool open(const std::string& destination);
  bool isOpen() const { return file_.isOpen(); }
  // Writes every byte or reports failure. Returns the count written.
  size_t write(const void* data, size_t count) { return file_.write(data, count); }
  // Lets whoever may read the file run it too (a program's copy).
  void makeExecutable();
  // Gives the temporary the mode of the regular file it is to replace, if there is one,
  // as a file written under that name would keep its mode.
  void keepMode();
  // A File of its own (another descriptor) on the temporary, for a writer that owns what
  // it writes to; it meets the destination's write faults. commit() still makes the data
  // durable and puts it in place once the writer has closed it.
  File writer();
  // Makes the data durable, closes the file and renames it over the destination (when
  // replaceExisting is false an entry already there is left and the commit fails with
  // EEXIST). False, with the temporary removed, when anything failed since open.
  bool commit(bool replaceExisting = true);
  // Removes the temporary file, if any.
  void discard();
  // errno of the first failure, 0 if none.
  int lastError() const { return error_ != 0 ? error_ : file_.lastError(); }

 private:
  File file_;
  std::string destination_;
  std::string tempPath_;
  int error_ = 0;
};

// Removes the file of this bare name; a failure (strerror's words) when it could not be
// removed. A name that stands for nothing counts as removed.
base::Status removeFile(std::string_view bareName);

// ---------------------------------------------------------------------------------------
// What is on disk, and locks
// ---------------------------------------------------------------------------------------

// What a bare name in the current directory stands for at this moment.
struct EntryInfo {
  bool exists = false;     // an entry of that name, a dangling link too
  bool link = false;       // the entry itself is a symbolic link
  bool regular = false;    // it is, or its links lead to, a regular file
  long long size = -1;     // of that regular file
  int64_t modifiedNs = 0;  // its modification time, nanoseconds since 1970
};
EntryInfo lookAt(std::string_view bareName);

// Where a write to this native path lands: the path with its symbolic links followed
// (a dangling link's target too); the path itself when it names nothing yet.
std::string linkedPath(const std::string& nativePath);

// The native directory where the file of this bare name lives: the directory of the
// file its links lead to when it is a link to an existing regular file, else the
// current one.
std::string directoryHolding(std::string_view bareName);

// An exclusive advisory lock (flock) on a directory, held by this process until the
// object is destroyed or released. Other processes that ask for the same lock are
// refused and told who holds it; nothing else stops them (it is advisory).
class DirectoryLock {
 public:
  enum class Outcome {
    Taken,          // this process holds the lock now
    HeldElsewhere,  // another open of the directory holds it: holder()
    NotPossible,    // the directory cannot be opened or locked here (lastError())
  };
  DirectoryLock() = default;
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() { release(); }

  // Takes the lock without waiting.
  Outcome take(const std::string& nativeDirectory);
  void release();
  bool held() const { return fd_ >= 0; }
  // For HeldElsewhere: the process that holds the lock, as the kernel lists it
  // (/proc/locks); 0 when it cannot be found.
  long holder() const { return holder_; }
  int lastError() const { return error_; }

 private:
  int fd_ = -1;
  long holder_ = 0;
  int error_ = 0;
};

// ---------------------------------------------------------------------------------------
// Date and version
// ---------------------------------------------------------------------------------------

struct Date {
  int year = 1980;
  int month = 1;
  int day = 1;
};
Date today();  // the local date

struct Version {
  int major = 5;
  int minor = 0;
};
Version version();

// ---------------------------------------------------------------------------------------
// Printer ports
// ---------------------------------------------------------------------------------------
// LPT1-LPT3 are each a destination: a path (device or file, opened for writing; a
// regular file is created empty) or '|' followed by a shell command that reads the print
// stream on its standard input; its own output never reaches the screen. GLIMMER_LPT1..3
// override the defaults (an empty value keeps the default): LPT1 "|lp -s -o raw", LPT2
// "/dev/usb/lp0", LPT3 "/dev/lp0". Nothing is created under /dev: a missing device is a
// port that cannot be opened.
// A destination that cannot be opened, a failing write and a command ending with a
// non-zero status are errors of the File that opened the port. The command runs through
// /bin/sh -c with no descriptor of this program but its standard input; opening a port
// sets SIGPIPE to be ignored, so a write into a command that has ended fails (EPIPE).

// The value "pdf:PATH" writes a PDF file at PATH, "pdf|COMMAND" pipes a PDF into the
// command (the caller renders it: File::pdf()). A PATH that is a regular file (its links
// followed) or nothing yet is staged: written under a temporary name beside it and put in
// place by close() only when nothing failed, so that a run that stops or fails leaves
// the earlier file as it was; a device or FIFO there is written in place. "png:PATH" asks
// for one PNG picture per page, PATH-1.png, PATH-2.png ... (PageFiles below, staged the
// same way); its File opens nothing itself.
//
// A command never sees a normal end of its input for a job that did not complete: each
// has a guard, a small process of its own holding a copy of the command's input, which
// stops the command (as cancel() does) when this program goes without closing the port,
// however it goes: an ending signal, a crash, SIGKILL.
//
// Writes to a port never block: while the destination takes nothing, the port waits in
// poll() through the PortWaiter it was given, which may also watch the keyboard and give
// up. A command's standard error is kept (its last line is the reason of a failure);
// when the waiter gives up, the command's process group gets SIGTERM, then SIGKILL after
// a second, and is reaped. Closing a command's port waits for it the same way.

std::string printerDestination(int port);  // 1..3
bool printerIsCommand(int port);           // "|command" or "pdf|command"
// The destination a printer set-up gives a port, used when its GLIMMER_LPTn is not set
// (an empty value: the default again).
void setConfiguredDestination(int port, std::string_view value);
// A variable that every printer command started from now on finds in its environment
// (an empty value takes it away again), such as the page size of the run it prints.
void setCommandVariable(std::string_view name, std::string_view value);

// A destination value taken apart.
struct Destination {
  bool command = false;  // target is a shell command, else a path
  bool pdf = false;      // the stream is a PDF (or PNG pictures of its pages)
  bool png = false;      // PNG pictures of the pages at the path
  std::string target;    // the path or the command
};
Destination parseDestination(std::string_view value);

// Waits on behalf of a printer port. fds are the port's own descriptors (revents to be
// filled in as poll() does); the waiter may watch more (the keyboard). continuing is
// true while the same wait goes on (nothing was taken since the last call).
class PortWaiter {
 public:
  virtual ~PortWaiter() = default;
  // Waits up to timeoutMs (never -1) for a descriptor to be ready. False to give up.
  virtual bool wait(pollfd* fds, int count, int timeoutMs, bool continuing) = 0;
  // The wait is over (the port went on or gave up).
  virtual void waitEnded() {}
};

// The PNG pictures of a print's pages: PATH-1.png, PATH-2.png ... (a ".png" that ends
// PATH is taken off first). Each page is written to a temporary file beside its
// destination and all are put in place only by commit(), once the whole print is there;
// until then (and when the print stops or fails) the files of an earlier print stay as
// they were. Writes meet the write faults of the destination's name.
class PageFiles {
 public:
  explicit PageFiles(std::string path);
  ~PageFiles() { discard(); }
  PageFiles(const PageFiles&) = delete;
  PageFiles& operator=(const PageFiles&) = delete;

  // Starts the next page's file; false on failure (lastError()).
  bool beginPage();
  size_t write(const void* data, size_t count);  // to the page begun, every byte or less
  bool endPage();  // makes the page durable and closes it; false on failure
  // Puts every page in place, then removes the pictures an earlier, longer print left
  // after the last page. False when anything failed (what was in place before stays).
  bool commit();
  void discard();                        // removes the temporary files
  int pages() const { return pages_; }   // pages begun
  std::string pagePath(int page) const;  // the destination of page 1, 2, ...
  int lastError() const { return error_; }

 private:
  std::string stem_;                      // PATH without its ".png"
  std::vector<std::string> temporaries_;  // one per page begun, until committed
  int pages_ = 0;
  int fd_ = -1;            // the page being written
  long long written_ = 0;  // bytes of that page (for the write faults)
  int error_ = 0;
};

// ---------------------------------------------------------------------------------------
// Directories and drives
// ---------------------------------------------------------------------------------------
// A DOS path may use '\' or '/'. "C:" stands for the user's home directory; other drive
// letters are not mapped. A path starting with '/' is a native absolute path; any other
// is relative to the current directory. Existing components are found in any letter case.

// The native path (absolute) a DOS path stands for; false for an unmapped drive or an
// empty path. A component that does not exist is kept as typed.
bool nativePath(std::string_view dosPath, std::string& native);
// The same for a file: a last component that does not exist is put in lower case, as
// File::create does with bare names.
bool nativeFilePath(std::string_view dosPath, std::string& native);
std::string currentDirectory();  // native, absolute
bool changeDirectory(std::string_view dosPath);
bool makeDirectory(std::string_view dosPath);  // one level; the parent must exist
bool exists(std::string_view dosPath);         // any kind of entry
bool sameFile(const std::string& nativeA, const std::string& nativeB);
// A native directory entered by its own name (no DOS path rules: a '\' is a character).
bool changeNativeDirectory(const std::string& native);
// The names of the regular files (links followed) in a native directory, sorted; empty
// when there is none or it cannot be read.
std::vector<std::string> filesIn(const std::string& nativeDirectory);
// Makes a native directory with the missing ones above it; true when it is there.
bool makeNativeDirectories(const std::string& native);
// The folder a user named (native; a leading "~" or "~/" is the home directory, as a
// shell would have it: a desktop entry hands the word over as it is) made the current
// directory, so that every bare name is found there. A folder that does not exist is
// made first when `create` is set (its parent must exist). True when it was made, false
// when it was there; the reason ("PATH: No such file or directory") when it cannot be
// made or entered.
base::Result<bool> enterFolder(std::string_view folder, bool create);

// ---------------------------------------------------------------------------------------
// The program's own installation
// ---------------------------------------------------------------------------------------
// An installed program finds the files shipped with it in folders given relative to the
// folder that holds its executable (say "../share/glimmerquist" beside "bin").

// The folder of the running executable (native, absolute; empty when unknown).
std::string programDirectory();
// The native path of the regular file `name` in programDirectory()/relativeDir, with
// "." and ".." taken out; empty when there is no such file.
std::string installedFile(std::string_view relativeDir, std::string_view name);

namespace testing {
// programDirectory() reports this folder from now on; an empty one restores the real.
void setProgramDirectory(const std::string& native);
}  // namespace testing

// ---------------------------------------------------------------------------------------
// Test hooks
// ---------------------------------------------------------------------------------------
namespace testing {
// The date today() reports from now on (until clearToday()).
void setToday(Date date);
void clearToday();
// Injected faults (failWrites, failReads, failDataSyncs, failCloses, ...) come with the
// test library dos-faults (tests/support/dos_faults.h), which the programs do not link.
}  // namespace testing

}  // namespace dos
