// The program's entry: the self-relocation and the common-controls start-up
// (its message boxes and identity are declared for the engine in
// iscript/program.h).
#pragma once
#include "iscript/program.h"

/* winmain.cpp */

// Copies the program to the temporary folder and starts the copy; with wait
// 1 it waits for the copy and gives back its exit code.
int RelocateSelf(const char *rest, int wait, unsigned int *exitCode);

/* notice_win32.cpp */

int SetQuiet(int quiet);
int CommonControlsStart(void);
// Takes the machine-wide lock of one product's uninstall, held until the
// process ends; 0 when another process holds it.
int ClaimProductLock(const char *companyName, const char *productName);
