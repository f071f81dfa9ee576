// The GLIMMER program: start-up (settings, display, the title screen, loading the
// datafile), the command loop that dispatches every key to the editor and the panels,
// saving and quitting, and the farewell.
#pragma once

#include <string>
#include <vector>

#include "labels/labels.h"

namespace glimmer {

// The whole program: start-up, the command loop and shutdown. words are the command-line
// words in code page 437. All program state starts afresh, so a test may run it more
// than once in one process. Returns the exit code (0), also when the user ends the
// program at the missing-datafile question.
int glimmerMain(const std::vector<std::string>& words);

// The loop's starting state and its help line and label information.
void startLoop();
// startLoop, then one pass per key until quitRequested.
void commandLoop();
// Ctrl-Q: asks whether to end without saving.
void quitBox();

// Fills the table from GLIMMER.DAT with the loading dots under the title, or asks the
// missing-datafile question. False when the user chose to end the program there. The
// emergency copies that hold labels the datafile does not are offered first, the newest
// first (load one, keep it, remove it).
bool loadLabels();
// The ending hook of the command loop: an emergency copy when there are unsaved labels.
void writeEmergencyCopy();
// Writes GQT.996 and GLIMMER.DAT (forF8: "Saving " over the Quit box first). Empty when
// everything was written.
std::vector<labels::SaveFailure> saveLabels(bool forF8);

// Start-up and shutdown steps.
void showTitle();
void farewell();

// The starting datafile of an installation beside the program (empty when this glimmer
// is not installed, or its installation has none).
std::string installedStartingDatafile();
// Copies the starting datafile into the current directory as GLIMMER.DAT, as the
// installer does for a folder without one. Empty when copied, else the reason.
std::string copyStartingDatafile(const std::string& path);

}  // namespace glimmer
