// Identifiers of the program's resources: its icons and the progress window
// (117), and those of the dialogs of the update and the registration.
#pragma once
#include "iscript/uninstall/register/resource.h"
#include "iscript/uninstall/update/resource.h"

#define IDI_UNINSTALL 1
#define IDI_REGISTER  2
#define IDI_UPDATE    3

#define IDD_PROGRESS 117

#define IDC_PROGRESS_BAR 1012
