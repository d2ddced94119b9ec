// The program's entry: the self-relocation and the common-controls start-up
// (its message boxes and identity are declared for the engine in
// iscript/program.h).
#pragma once
#include "iscript/program.h"
#include "iscript/uninstall/exitcode.h"

/* relocate_win32.cpp */

// Copies the program to the temporary folder, starts the copy with the
// arguments (its "-Spawn" among them) and waits for it; *exitCode is the
// outcome the copy reported, EXIT_NOT_REMOVED when it reported none.
int RelocateSelf(const char *arguments, unsigned int *exitCode);
// Starts the program at path with its command line (which the system may
// change), inheriting of this process's handles the one given only (where
// the system can name it, Windows Vista on; before, every inheritable
// handle); the process's handle, or null with the system's error.
void *StartInheritingOnly(const char *path, char *command, void *handle);
// In the copy: takes the pipe that the waiting program handed it, and
// writes the exit code into it just before the end.
int TakeOutcomePipe(void);
int ReportOutcome(unsigned int exitCode);

/* notice_win32.cpp */

void SetQuiet(int quiet);
// The options' help in a message box of its own, shown in a quiet run too:
// it was asked for.
void ShowOptionsHelp(void);
int CommonControlsStart(void);
// Takes the machine-wide lock of one product's uninstall, held until the
// process ends; 0 when another process holds it.
int ClaimProductLock(const char *companyName, const char *productName);
