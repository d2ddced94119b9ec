// The flat file system: the scrambled container appended to the program's
// own file (its layout is iscript/format/container.h), and the two file
// operations that the script loader uses (declared in iscript/program.h).
#pragma once
#include "iscript/program.h"

/* ffs.cpp */

int FfsOpen(const char *path);
void FfsClose(void);
