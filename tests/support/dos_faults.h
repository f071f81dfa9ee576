// The DOS layer's injected faults and its record of fsyncs, for tests. They come with
// the test library dos-faults, which puts its own forms of the DOS layer's data steps
// (dos/internal.h: writeData, readData, syncData, syncFolder, closeData) in place of the
// plain ones; the programs do not link it and carry none of this.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos::testing {

// Writes to files whose native path contains nameFragment (in any letter case; a port
// is named "lpt1".."lpt3") fail with errno error once afterBytes bytes have been written
// to that file, as on a full disk; replaceFile() fails the same way.
void failWrites(std::string_view nameFragment, long long afterBytes, int error = 28);
// Reads from files whose native path contains nameFragment fail with errno error once
// afterBytes bytes have been read from that file, as on a damaged disk.
void failReads(std::string_view nameFragment, long long afterBytes, int error = 5);
// An fsync of a file's data whose path (what its descriptor names at that moment)
// contains nameFragment, in any letter case, fails with errno error and syncs nothing.
void failDataSyncs(std::string_view nameFragment, int error = 5);
// The same for the fsync of a folder whose path contains nameFragment.
void failFolderSyncs(std::string_view nameFragment, int error = 5);
// Closing a file or port whose name (as for failWrites) contains nameFragment fails
// with errno error, as a delayed write error would; the descriptor is closed all the
// same.
void failCloses(std::string_view nameFragment, int error = 5);
// Every fault above taken away, and the fsyncs no longer recorded.
void clearFaults();

// One fsync as it was made.
struct SyncRecord {
  bool folder = false;  // a folder's (after a rename), else a file's data
  std::string path;     // what the descriptor named at that moment (absolute)
  uint64_t inode = 0;   // the file or folder synced
  // For a folder: the names in it at that moment, sorted ("." and ".." left out).
  std::vector<std::string> names;
};
// From now on (until clearFaults) every fsync the DOS layer makes is recorded, failed
// ones too, in the order made; what was recorded before is forgotten.
void recordSyncs();
std::vector<SyncRecord> recordedSyncs();

// How the file `name` in `folder` (absolute) was put in place, judged by the fsyncs
// recorded: empty when its data was synced while it still had a temporary name beside
// it (so before the rename) and the folder was synced after that with the file in it
// and the temporary gone; else what is missing, for a test's message.
std::string durabilityFault(const std::vector<SyncRecord>& syncs,
                            const std::string& folder, const std::string& name);

}  // namespace dos::testing
