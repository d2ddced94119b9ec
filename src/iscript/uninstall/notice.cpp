// The program's identity texts, its two message boxes (a question and a
// notice, neither with an owner window) and the common-controls start-up.
#include "iscript/uninstall/winmain.h"
#include "version.h"
#include <windows.h>
#include <commctrl.h>

const AppIdentityTexts AppIdentity = {"Uninstall", UNINSTALL_VERSION, UNINSTALL_BUILD_NAME,
                                      "Software\\Corvane\\Installer"};

int AskYesNo(const char *text, const char *title)
{
    int answer =
        MessageBoxA(NULL, text, title ? title : "Uninstall...", MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO);
    return answer != IDNO;
}

int ShowNotice(const char *text, const char *title)
{
    MessageBoxA(NULL, text, title ? title : "Uninstall problem...", MB_TASKMODAL);
    return 1;
}

int CommonControlsStart(void)
{
    // Every class of the common controls library: Win95, date, ComboBoxEx,
    // rebar, IP-address and pager classes.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), 0x1FFF};
    InitCommonControlsEx(&controls);
    return 1;
}
