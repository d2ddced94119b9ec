// The shared "Please wait..." window: a modeless dialog with one progress bar
// that every long operation shows, advances and hides again.
#include "iscript/progress.h"
#include <windows.h>
#include <commctrl.h>

WindowHandle ProgressWindow = NULL;

// The window's bar, kept from its creation: finding a control through its
// dialog costs a round trip to the window system on some platforms (Wine's
// server), more than a small file's removal.
static HWND ProgressBar = NULL;
// When ProgressSetPercent last handled the waiting messages (GetTickCount).
static DWORD LastPump = 0;

static INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    switch (message) {
    case WM_INITDIALOG:
        ResetProgressBar(dialog, PROGRESS_BAR);
        SetForegroundWindow(dialog);
        return TRUE;
    case WM_CLOSE: EndDialog(dialog, (short)LOWORD(lParam)); return TRUE;
    default: return FALSE;
    }
}

int ProgressCreate(void *instance, WindowHandle parent)
{
    ProgressWindow = CreateDialogParamA((HINSTANCE)instance, MAKEINTRESOURCEA(PROGRESS_DIALOG), (HWND)parent,
                                        ProgressDialogProc, 0);
    ProgressBar = ProgressWindow ? GetDlgItem((HWND)ProgressWindow, PROGRESS_BAR) : NULL;
    ProgressShow(0);
    return 1;
}

int ProgressShow(int flag)
{
    if (!ProgressWindow)
        return 1;
    if (flag == 1) {
        CenterWindow(ProgressWindow, GetParent((HWND)ProgressWindow));
        ShowWindowAsync((HWND)ProgressWindow, SW_SHOW);
    } else {
        ShowWindowAsync((HWND)ProgressWindow, SW_HIDE);
    }
    return 1;
}

// Callers advance the bar once per file or received block, and every change
// of position repaints it, which costs about half a millisecond: for a
// product of a thousand files that would be more than the removal itself.
// The bar is therefore moved forward in steps of one percent, and always
// when it moves back or reaches either end.
//
// Handling the waiting messages costs a round trip to the window system even
// when there are none, so it is done once PROGRESS_PUMP_INTERVAL_MS have
// passed since the last time: a window whose messages wait at most that long
// (and one step of the caller) still repaints and follows the mouse, since
// the screen itself is redrawn only every 16 ms or so.
enum { PROGRESS_STEP = PROGRESS_RANGE / 100 };

int ProgressSetPercent(double percent)
{
    if (ProgressBar) {
        int shown = (int)SendMessageA(ProgressBar, PBM_GETPOS, 0, 0);
        int wanted = ProgressPosition(percent);
        if (wanted < shown || wanted == 0 || wanted == PROGRESS_RANGE || wanted - shown >= PROGRESS_STEP)
            SetProgressBarPercent(ProgressWindow, PROGRESS_BAR, percent);
    }
    if (GetTickCount() - LastPump < PROGRESS_PUMP_INTERVAL_MS)
        return 1;
    PumpMessages();
    LastPump = GetTickCount();
    return 1;
}

int ProgressDestroy(void)
{
    if (ProgressWindow)
        DestroyWindow((HWND)ProgressWindow);
    ProgressWindow = NULL;
    ProgressBar = NULL;
    return 1;
}
