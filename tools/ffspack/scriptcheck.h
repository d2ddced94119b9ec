// What a script must hold to uninstall what it promises, checked over the
// whole script once its lines have compiled: the names that the question,
// the final notice and the uninstall entry are made of, INSTALL after the
// FILE LIST and DONE after INSTALL (never before it). Shortcut commands
// before INSTALL are warned about, since they act before the user is asked,
// and WINDOW and OLE after it, since they need the files it removes, and
// names that would pass the path limit in their usual folders.
#pragma once
#include <string>
#include <vector>

#include "ffspack/compiler.h"

namespace ffspack
{

// On a refusal result.ok becomes false and result.error says why, as
// "FILE:LINE: message"; warnings are added to result.warnings.
void CheckScript(CompileResult &result, const std::string &fileName);

} // namespace ffspack
