// Path macros of script arguments: "$0".."$5" and "$?" before a name relative
// to the installation folder.
#pragma once
#include "iscript/iscript.h"

/* pathmacro.cpp */

// destination holds size bytes; a longer result is cut to fit.
int ExpandPath(const InstallScript *script, const char *source, char *destination, int size);
// The same, and base (baseSize bytes) is the folder that the name starts
// from: the installation folder or the folder of its leading macro.
void ExpandPathFrom(const InstallScript *script, const char *source, char *destination, int size, char *base,
                    int baseSize);
