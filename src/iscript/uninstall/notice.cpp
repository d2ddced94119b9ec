// The program's identity texts, its two message boxes (a question and a
// notice, neither with an owner window), the common-controls start-up and
// the lock that keeps two uninstalls of one product apart.
#include "iscript/uninstall/winmain.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "version.h"
#include <windows.h>
#include <commctrl.h>

const AppIdentityTexts AppIdentity = {"Uninstall", UNINSTALL_VERSION, UNINSTALL_BUILD_NAME,
                                      "Software\\Corvane\\Installer"};

static int quietRun;

int SetQuiet(int quiet)
{
    quietRun = quiet == 1;
    return 1;
}

int IsQuiet(void)
{
    return quietRun;
}

int AskYesNo(const char *text, const char *title)
{
    if (!title)
        title = "Uninstall...";
    if (quietRun) {
        LogPrint("[%s] %s Yes\n", title, text);
        return 1;
    }
    return MessageBoxA(NULL, text, title, MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO) != IDNO;
}

int ShowNotice(const char *text, const char *title)
{
    if (!title)
        title = "Uninstall problem...";
    if (quietRun)
        LogPrint("[%s] %s\n", title, text);
    else
        MessageBoxA(NULL, text, title, MB_TASKMODAL);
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

// A named mutex per product, created and kept until the process ends. The
// machine-wide name is tried first; where the user may not create one, the
// session's. A name that cannot be made at all does not hold anyone up.
int ClaimProductLock(const char *companyName, const char *productName)
{
    static const char *const namespaces[] = {"Global\\", "Local\\"};
    for (const char *space : namespaces) {
        char name[MAX_PATH];
        TextFormat(name, sizeof name, "%s%s %s %s", space, AppIdentity.programName, companyName, productName);
        for (char *c = name + TextLength(space); *c; c++)
            if (*c == '\\')
                *c = '/';
        HANDLE lock = CreateMutexA(NULL, FALSE, name);
        if (lock)
            return GetLastError() != ERROR_ALREADY_EXISTS;
    }
    return 1;
}
