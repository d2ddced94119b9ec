// Finding the product's running top-level windows by class name and title
// and closing them: directly, after telling the user, or after asking.
#include "basalt/diag.h"
#include "basalt/text.h"
#include "iscript/program.h"
#include "iscript/shell.h"
#include <windows.h>

enum { WINDOW_ATTEMPTS = 10, MINIMUM_PAUSE_MS = 1000, READ_TEXT_LIMIT = 114 };
// A window that takes longer to handle WM_CLOSE (or has stopped answering)
// is left for the next attempt instead of holding the run forever.
enum { CLOSE_TIMEOUT_MS = 30000 };

static void RequestClose(HWND window)
{
    DWORD_PTR result;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, CLOSE_TIMEOUT_MS, &result);
}

// Called for each top-level window; 1 continues the enumeration, 0 stops it.
static BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    WindowSearch *search = (WindowSearch *)data;
    char text[READ_TEXT_LIMIT + 1];
    if (!IsWindow(window))
        return TRUE;
    int tests = 0;
    if (search->className[0] && GetClassNameA(window, text, sizeof text) > 0) {
        LogPrint("Window CmpClass %d: [%s / %s]\n", search->behaviour, text, search->className);
        if (!TextEqualNoCase(text, search->className))
            return TRUE;
        tests = 1;
    }
    if (search->title[0] && GetWindowTextA(window, text, sizeof text) > 0) {
        LogPrint("Window CmpName %d: [%s / %s]\n", search->behaviour, text, search->title);
        if (!TextEqualNoCase(text, search->title))
            return TRUE;
        tests++;
    }
    if (tests == 0)
        return TRUE;
    LogPrint("Window Match %d: [%s / %s]\n", search->behaviour, search->title, search->className);
    search->matchCount++;
    if (search->behaviour == WINDOW_NOTIFY) {
        ShowNotice(search->message, NULL);
        return FALSE;
    }
    if (search->behaviour == WINDOW_ASK) {
        char attempt[32];
        TextFormat(attempt, sizeof attempt, "Attempt #%d", search->attempt + 1);
        LogPrint("Prompt [%s] [%s]\n", search->message, attempt);
        if (!AskYesNo(search->message, attempt)) {
            search->cancelled = 1;
            return FALSE;
        }
        LogPrint("Prompt True\n");
    }
    RequestClose(window);
    return TRUE;
}

int CloseWindows(InstallScript *script, int behaviour, int pause, const char *title, const char *className,
                 const char *runAfterText, const char *message)
{
    SetLocation("closewin", __LINE__);
    CheckPointer(script);
    SetLocation("closewin", __LINE__);
    CheckPointer(title);
    SetLocation("closewin", __LINE__);
    CheckPointer(className);
    SetLocation("closewin", __LINE__);
    CheckPointer(runAfterText);
    SetLocation("closewin", __LINE__);
    CheckPointer(message);
    if (pause < MINIMUM_PAUSE_MS)
        pause = MINIMUM_PAUSE_MS;
    LogPrint("Find [%d] Windows = '%s' / '%s' [%s]\n", behaviour, title, className, runAfterText);
    for (int attempt = 0; attempt < WINDOW_ATTEMPTS; attempt++) {
        WindowSearch search;
        ZeroMemory(&search, sizeof search);
        search.behaviour = behaviour;
        search.attempt = attempt;
        TextCopyBounded(search.message, message, sizeof search.message);
        TextCopyBounded(search.className, className, sizeof search.className);
        TextCopyBounded(search.title, title, sizeof search.title);
        EnumWindows(MatchWindow, (LPARAM)&search);
        if (search.cancelled)
            break;
        if (search.matchCount == 0) {
            // Nothing was running at all: there is nothing to start again.
            if (attempt == 0)
                script->runAfter[0] = 0;
            return 1;
        }
        if (behaviour == WINDOW_NOTIFY)
            break;
        Sleep(pause / 10);
    }
    script->runAfter[0] = 0;
    return 0;
}
