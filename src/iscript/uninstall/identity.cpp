// The program's identity texts: its name, version and build name, and the
// registry base key of the installer family.
#include "iscript/program.h"
#include "version.h"

const AppIdentityTexts AppIdentity = {"Uninstall", UNINSTALL_VERSION, UNINSTALL_BUILD_NAME,
                                      "Software\\Corvane\\Installer"};
