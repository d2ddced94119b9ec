// The program's two message boxes (a question and a notice, neither with an
// owner window; a quiet run writes them to the log instead), the options'
// help, the common-controls start-up and the lock that keeps two uninstalls
// of one product apart.
#include "iscript/uninstall/winmain.h"
#include "iscript/uninstall/options.h"
#include "basalt/diag.h"
#include "basalt/syscall.h"
#include "basalt/text.h"
#include <windows.h>
#include <commctrl.h>

static int QuietRun;

void SetQuiet(int quiet)
{
    QuietRun = quiet == 1;
}

int IsQuiet(void)
{
    return QuietRun;
}

int AskYesNo(const char *text, const char *title)
{
    if (!title)
        title = "Uninstall...";
    if (QuietRun) {
        LogPrint("[%s] %s Yes\n", title, text);
        return 1;
    }
    // A question that could not be shown (no display, no desktop: the box
    // fails with 0 or -1) was not answered Yes.
    int answer = MessageBoxA(NULL, text, title, MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO);
    if (answer != IDYES && answer != IDNO)
        LogPrint("[%s] %s The question could not be shown (%lu): No\n", title, text,
                 (unsigned long)GetLastError());
    return answer == IDYES;
}

int ShowNotice(const char *text, const char *title)
{
    if (!title)
        title = "Uninstall problem...";
    if (QuietRun)
        LogPrint("[%s] %s\n", title, text);
    else
        MessageBoxA(NULL, text, title, MB_TASKMODAL);
    return 1;
}

void ShowOptionsHelp(void)
{
    char text[OPTIONS_HELP_SIZE];
    FormatOptionsHelp(text, sizeof text);
    LogPrint("Options shown\n");
    MessageBoxA(NULL, text, "Uninstall...", MB_TASKMODAL | MB_ICONINFORMATION);
}

// The library (from the table of syscall.h) is loaded here, after the
// search for libraries has been limited to the system folder, and not at
// the program's start: the libraries it loads for itself are then never
// taken from beside the program. The manifest gives the system's version 6.
int CommonControlsStart(void)
{
    auto init = SYSCALL(InitCommonControlsEx);
    // Every class of the common controls library: Win95, date, ComboBoxEx,
    // rebar, IP-address and pager classes.
    INITCOMMONCONTROLSEX classes = {sizeof(classes), 0x1FFF};
    if (init)
        init(&classes);
    else
        LogPrint("Unable to load the common controls\n");
    return 1;
}

// A named mutex per product, created and kept until the process ends. The
// machine-wide name is tried first; where the user may not create one, the
// session's. A name that cannot be made at all does not hold anyone up.
// The names are those of the product's uninstall entry, whose key the
// registry finds in any letter case: the mutex, whose name counts each
// letter's case, is named in upper case.
int ClaimProductLock(const char *companyName, const char *productName)
{
    static const char *const Namespaces[] = {"Global\\", "Local\\"};
    char product[MAX_PATH];
    TextFormat(product, sizeof product, "%s %s %s", AppIdentity.programName, companyName, productName);
    char folded[MAX_PATH];
    if (!TextFoldCase(product, folded, sizeof folded))
        TextCopyBounded(folded, product, sizeof folded);
    for (const char *space : Namespaces) {
        char name[MAX_PATH];
        TextFormat(name, sizeof name, "%s%s", space, folded);
        for (char *c = name + TextLength(space); *c; c++)
            if (*c == '\\')
                *c = '/';
        HANDLE lock = CreateMutexA(NULL, FALSE, name);
        if (lock)
            return GetLastError() != ERROR_ALREADY_EXISTS;
    }
    return 1;
}
