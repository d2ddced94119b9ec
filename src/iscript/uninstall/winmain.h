// The program's entry: the self-relocation and the common-controls start-up
// (its message boxes and identity are declared for the engine in
// iscript/program.h).
#pragma once
#include "iscript/program.h"

int RelocateSelf(const char *rest);
int CommonControlsStart(void);
// Takes the machine-wide lock of one product's uninstall, held until the
// process ends; 0 when another process holds it.
int ClaimProductLock(const char *companyName, const char *productName);
