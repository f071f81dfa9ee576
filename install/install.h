// install: copies the product from its distribution folder to a directory on the hard
// disk. The distribution folder is the directory install is started in (the current
// directory), not the one its executable lies in. The user types the destination
// (default C:\LABEL, C: being the home directory), which is created when missing (one
// level); then glimmer and the starting glimmer.dat (only where none is yet, so a
// reinstallation keeps the user's labels) are copied, and on request pagevue.doc,
// pagevue and buysheet.doc. The programs keep their executable bit. A closing note names
// the real directory and the commands that start the program there.
//
// It writes plain lines on the text console (no windows, no colours of its own) and
// reaches files and directories through the DOS layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace install {

constexpr int kFieldColumn = 20;      // the destination field starts at column 20 ...
constexpr int kFieldRow = 3;          // ... of row 3
constexpr int kFieldPositions = 70;   // columns 20-80 of row 3 and 1-9 of row 4
constexpr size_t kCopyBlock = 32000;  // files are copied through one buffer of this size

constexpr char kDefaultDestination[] = "C:\\LABEL";

// Runs install on the console and the DOS layer and returns its exit code (always 0).
// All state starts afresh at each call, so tests can run it in-process.
int installMain();

// A file of the distribution folder, by the name it has there and at the destination.
struct ShippedFile {
  const char* fileName;       // "glimmer", "glimmer.dat", ...
  bool program;               // an executable: its copy gets the executable bit
  bool neverReplace = false;  // an entry of its name at the destination is left
};
extern const ShippedFile kGlimmerProgram;    // the label program
extern const ShippedFile kStartingDatafile;  // copied only where none exists yet
extern const ShippedFile kManual;
extern const ShippedFile kViewerProgram;
extern const ShippedFile kOrderForm;

// The program-wide state, readable by tests while a run waits for a key or after it.
struct InstallState {
  std::string destination;           // as typed (70 positions while edited), then trimmed
  std::string startDirectory;        // native; the source of every copied file
  int fieldPosition = kFieldColumn;  // 20 plus the characters typed so far, 20-90
  bool firstKey = true;  // the next key other than Enter starts the field afresh
  // Lines to repeat on the terminal's own screen once install has ended (the terminal
  // backend takes install's screen away): the closing note or the error that ended it,
  // in UTF-8.
  std::vector<std::string> lastWords;
};
InstallState& installState();

// --- the destination field ---

// Edits the destination in place at the field; true when Enter is pressed on a field
// that is not all blank, false when Esc is pressed (the program is to end).
bool editDestination();
// The 78 characters the field takes (before letters are upper-cased).
bool isAcceptedCharacter(int ch);

// --- paths ---

// Blanks removed from the end, then every character of code 32 or less from the front.
std::string trimBlanks(std::string_view text);
// The path with a '\' added, unless it is empty or ends in ':' or '\'.
std::string withBackslash(std::string_view path);
// True when an entry of any kind (file, directory, link) has that name.
bool fileExists(std::string_view path);
// True for a drive on its own or its root: "C:", "C:\" (or "C:/").
bool isDriveRoot(std::string_view path);

// --- copying ---

// Opens the shipped file in the current directory for reading and begins its copy in
// the destination, under a temporary name there; writes the "Copying..." line. False
// when either cannot be opened. When the copy would be the source itself (install run in
// its own folder) the file is left alone, a line says so, and the pair counts as copied.
bool openCopyPair(const ShippedFile& file);
// Copies the open pair in blocks of kCopyBlock bytes, closes both and renames the copy
// into place: whatever had its name at the destination (a link included: the link is
// replaced, never its target) gives way only to a complete copy. False on a read or
// write error, a write that takes fewer bytes than it was handed, or a failing close or
// rename; the copy is then removed and what was there stays whole. A file that must
// never be replaced is not put in place over an entry that appeared meanwhile.
bool copyFileData();
// Why the last openCopyPair or copyFileData failed, as a line to show: empty when the
// file was simply missing from the start directory (the messages already say where to
// run install from), else which side failed and the system's reason.
std::string copyProblem();

// --- questions ---

enum class Answer { Yes, No, Escape };
// Reads keys until Y, N (either case) or Esc; writes the letter and ends the line.
Answer askYesNo();

// --- the closing note ---

// The note for a destination now entered, whose native directory is directory, in
// UTF-8 as the directory's name is.
std::vector<std::string> closingNote(std::string_view destination,
                                     const std::string& directory);
// The directory as a word the shell takes unchanged (quoted when it needs to be).
std::string shellWord(std::string_view text);

}  // namespace install
