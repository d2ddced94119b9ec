// Finding the product's running top-level windows by class name and title
// and closing them: directly, after telling the user, or after asking.
//
// A close request is sent once and waited for as long as the window keeps
// answering: its close handler may ask its own question ("save changes?")
// and wait for the user. The wait pumps this program's messages. A window
// that stops answering while it handles the request is given up, and is
// never sent another request while that one is unanswered.
#include "basalt/diag.h"
#include "basalt/text.h"
#include "basalt/winhelpr.h"
#include "iscript/program.h"
#include "iscript/shell.h"
#include <windows.h>

enum { WINDOW_ATTEMPTS = 10, MINIMUM_PAUSE_MS = 1000, READ_TEXT_LIMIT = 114 };
enum {
    ANSWER_POLL_MS = 50,
    REQUEST_SLOTS = 64,
    STILL_OPEN_NOTICE_SIZE = 320,
    ATTEMPT_TEXT_SIZE = 32,
    QUESTION_TITLE_SIZE = SCRIPT_FIELD_SIZE + 16
};

// The close requests sent, in a ring: the answer of request serial s lands in
// slot s % REQUEST_SLOTS if that slot still holds it. Static, because the
// answer of a request given up may come long after its wait ended.
struct CloseRequest {
    HWND window;
    unsigned int serial;
    int answered;
};
static CloseRequest Requests[REQUEST_SLOTS];
static unsigned int LastSerial;

static void CALLBACK CloseAnswered(HWND, UINT, ULONG_PTR serial, LRESULT)
{
    CloseRequest *request = &Requests[serial % REQUEST_SLOTS];
    if (request->serial == serial)
        request->answered = 1;
}

// 1 when the window has a close request that it has not answered yet.
static int IsClosing(HWND window)
{
    for (const CloseRequest &request : Requests)
        if (request.serial != 0 && request.window == window && !request.answered)
            return 1;
    return 0;
}

static void RequestClose(HWND window, const WindowSearch *search)
{
    unsigned int serial = ++LastSerial;
    if (serial == 0)
        serial = ++LastSerial;
    CloseRequest *request = &Requests[serial % REQUEST_SLOTS];
    request->window = window;
    request->serial = serial;
    request->answered = 0;
    if (!SendMessageCallbackA(window, WM_CLOSE, 0, 0, CloseAnswered, serial)) {
        request->answered = 1;
        return;
    }
    while (!request->answered && IsWindow(window)) {
        if (IsHungAppWindow(window)) {
            LogPrint("Window Hung %d: [%s / %s]\n", search->behaviour, search->title, search->className);
            return;
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, ANSWER_POLL_MS, QS_ALLINPUT);
        PumpMessages();
    }
}

// The user has seen nothing of a window that would not close: tell them
// which one stops the uninstall, by the caption they see on it when the
// script names the window by its class alone.
static void TellStillOpen(const char *title, const char *caption, const char *className)
{
    char text[STILL_OPEN_NOTICE_SIZE];
    TextFormat(text, sizeof text,
               "\"%s\" is still open and could not be closed. Please close it and start the uninstall again.",
               title[0]     ? title
               : caption[0] ? caption
                            : className);
    ShowNotice(text, NULL);
}

// Called for each top-level window; 1 continues the enumeration, 0 stops it.
static BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    WindowSearch *search = (WindowSearch *)data;
    char className[READ_TEXT_LIMIT + 1], title[READ_TEXT_LIMIT + 1];
    if (!IsWindow(window))
        return TRUE;
    // Other programs' windows stay out of the log: only a window that
    // matched is logged.
    int classTested = search->className[0] && GetClassNameA(window, className, sizeof className) > 0;
    if (classTested && !TextEqualAnyCase(className, search->className))
        return TRUE;
    int titleTested = search->title[0] && GetWindowTextA(window, title, sizeof title) > 0;
    if (titleTested && !TextEqualAnyCase(title, search->title))
        return TRUE;
    if (!classTested && !titleTested)
        return TRUE;
    if (classTested)
        LogPrint("Window CmpClass %d: [%s / %s]\n", search->behaviour, className, search->className);
    if (titleTested)
        LogPrint("Window CmpName %d: [%s / %s]\n", search->behaviour, title, search->title);
    LogPrint("Window Match %d: [%s / %s]\n", search->behaviour, search->title, search->className);
    search->matchCount++;
    if (GetWindowTextA(window, search->caption, sizeof search->caption) <= 0)
        search->caption[0] = 0;
    // Still handling the last request: neither asked about nor sent another.
    if (IsClosing(window))
        return TRUE;
    if (search->behaviour == WINDOW_NOTIFY) {
        ShowNotice(search->message, NULL);
        return FALSE;
    }
    if (search->behaviour == WINDOW_ASK) {
        char attempt[ATTEMPT_TEXT_SIZE];
        char title[QUESTION_TITLE_SIZE];
        TextFormat(attempt, sizeof attempt, "Attempt #%d", search->attempt + 1);
        LogPrint("Prompt [%s] [%s]\n", search->message, attempt);
        // The box is as wide as its question: a short title that names the
        // product, not the attempt.
        if (search->product[0])
            TextFormat(title, sizeof title, "Uninstall %s...", search->product);
        else
            TextCopy(title, "Uninstall...");
        if (!AskYesNo(search->message, title)) {
            search->cancelled = 1;
            return FALSE;
        }
        LogPrint("Prompt True\n");
    }
    RequestClose(window, search);
    return TRUE;
}

int CloseWindows(InstallScript *script, int behaviour, int pause, const char *title, const char *className,
                 const char *runAfterText, const char *message)
{
    CHECK_POINTER(script);
    CHECK_POINTER(title);
    CHECK_POINTER(className);
    CHECK_POINTER(runAfterText);
    CHECK_POINTER(message);
    if (pause < MINIMUM_PAUSE_MS)
        pause = MINIMUM_PAUSE_MS;
    // Nobody is there to be told or asked: close, as if the user agreed.
    if (IsQuiet())
        behaviour = WINDOW_CLOSE;
    LogPrint("Find [%d] Windows = '%s' / '%s' [%s]\n", behaviour, title, className, runAfterText);
    char caption[WINDOW_TEXT_SIZE] = "";
    for (int attempt = 0; attempt < WINDOW_ATTEMPTS; attempt++) {
        WindowSearch search;
        ZeroMemory(&search, sizeof search);
        search.behaviour = behaviour;
        search.attempt = attempt;
        TextCopyBounded(search.message, message, sizeof search.message);
        TextCopyBounded(search.className, className, sizeof search.className);
        TextCopyBounded(search.title, title, sizeof search.title);
        TextCopyBounded(search.product, script->productName[0] ? script->productName : script->companyName,
                        sizeof search.product);
        EnumWindows(MatchWindow, (LPARAM)&search);
        if (search.matchCount > 0)
            TextCopyBounded(caption, search.caption, sizeof caption);
        if (search.matchCount == 0 && !search.cancelled) {
            // Nothing was running at all: there is nothing to start again.
            if (attempt == 0)
                script->runAfter[0] = 0;
            return 1;
        }
        // The user's own No, or the product's own message, told the user.
        if (search.cancelled || behaviour == WINDOW_NOTIFY) {
            script->runAfter[0] = 0;
            return 0;
        }
        Sleep(pause / 10);
    }
    TellStillOpen(title, caption, className);
    script->runAfter[0] = 0;
    return 0;
}
