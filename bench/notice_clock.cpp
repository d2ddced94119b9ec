// The clock of the removal benchmark's interactive runs:
//
//   notice_clock.exe QUESTION NOTICE
//
// waits for the visible message box captioned QUESTION, presses its Yes
// and prints the seconds until a message box captioned NOTICE shows
// ("NOTICE after S s"), leaving that box for whoever answers it.
//
// While the program removes files the clock sleeps: it is woken by the
// window system's events of the program's windows (a window made, a focus
// moved), which a removal does not raise, and sends no message to the
// program's windows, whose thread is busy. A clock that looked for the
// notice every 2 ms slowed the removal of 1,000 files by about 1% (timed
// inside the program), and told the notice's showing 1 ms late on average.
// Under Wine a message box raises its last event (the focus given to its
// button) before it shows, so once the notice exists, hidden, the clock
// looks for it every SHOW_POLL_MS until it shows.
//
// A notice seen by the once-a-second look that keeps the clock from
// waiting for ever, and not after an event, was timed only to that second:
// the clock then fails rather than print the figure.
#include <windows.h>
#include <stdio.h>

enum { POLL_MS = 2, SETTLE_MS = 50, SHOW_POLL_MS = 1, FALLBACK_MS = 1000 };

struct NoticeWatch {
    const char *caption;
    int shown;   // the notice is visible
    int byEvent; // and was found after an event
};

// The hook's callback has no argument of its own to carry this.
static NoticeWatch *Watch;

static HWND FindMessageBox(const char *caption, int visible)
{
    HWND box = FindWindowA("#32770", caption);
    return box && (!visible || IsWindowVisible(box)) ? box : NULL;
}

static void CALLBACK OnWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                   DWORD thread, DWORD time)
{
    (void)hook, (void)event, (void)window, (void)object, (void)child, (void)thread, (void)time;
    if (Watch->shown || !FindMessageBox(Watch->caption, 0))
        return;
    // A box that never shows leaves the wait to the next event or look.
    for (int waited = 0; waited < FALLBACK_MS; waited += SHOW_POLL_MS) {
        if (FindMessageBox(Watch->caption, 1)) {
            Watch->shown = Watch->byEvent = 1;
            return;
        }
        Sleep(SHOW_POLL_MS);
    }
}

// Waits for the notice, woken by the events of the watched process's windows.
static void WaitForNotice(NoticeWatch *watch)
{
    while (!watch->shown) {
        if (MsgWaitForMultipleObjects(0, NULL, FALSE, FALLBACK_MS, QS_ALLINPUT) == WAIT_TIMEOUT) {
            watch->shown = FindMessageBox(watch->caption, 1) != NULL;
            continue;
        }
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s QUESTION NOTICE\n", argv[0]);
        return 2;
    }
    HWND question;
    while (!(question = FindMessageBox(argv[1], 1)))
        Sleep(POLL_MS);
    // The box is drawn and answers its buttons once its dialog is set up.
    Sleep(SETTLE_MS);
    HWND yes = GetDlgItem(question, IDYES);
    if (!yes) {
        fprintf(stderr, "no Yes button in \"%s\"\n", argv[1]);
        return 1;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(question, &process);
    NoticeWatch watch = {argv[2], 0, 0};
    Watch = &watch;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_FOCUS, NULL, OnWindowEvent,
                                         process, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        fprintf(stderr, "no events of the windows of process %lu\n", (unsigned long)process);
        return 1;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    PostMessageA(yes, BM_CLICK, 0, 0);
    WaitForNotice(&watch);
    QueryPerformanceCounter(&end);
    UnhookWinEvent(hook);
    if (!watch.byEvent) {
        fprintf(stderr, "\"%s\" showed without an event of its windows: not timed\n", argv[2]);
        return 1;
    }
    printf("%s after %.6f s\n", argv[2], (double)(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return 0;
}
