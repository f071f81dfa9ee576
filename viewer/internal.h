// The viewer's operations, shared by its own files; not part of its public face.
#pragma once

#include <string>

#include "viewer/viewer.h"

namespace viewer::detail {

// The program-wide state, writable.
ViewerState& state();

// True when document line n (1-based) is an order-form marker line.
bool isOrderFormMarker(int n);

// A notice in place of the key line (UTF-8 text), until clearNotice() or the next key
// the key loop reads: text and then reason, whole, on the key line and, when they need
// it, on the frame's top line below it too (see con::fitReason).
void showNotice(const std::string& text, const std::string& reason = {});
void clearNotice();

// ---- the printer (printing.cpp) ----

// Forgets any printer of an earlier run; for a device or file destination opens LPT1
// now, once for the whole run. A command destination is started per print instead.
void openPrinterAtStart();
// Closes LPT1 at the end of the run.
void closePrinterAtEnd();

void printScreen();     // F1
void printOrderForm();  // F5
void printAll();        // F10

}  // namespace viewer::detail
