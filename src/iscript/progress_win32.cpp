// The shared "Please wait..." window: a modeless dialog with one progress bar
// that every long operation shows, advances and hides again, and a Cancel
// button shown only while the work may be ended (the network's), which the
// keyboard presses too: the window's messages go through the dialog manager.
#include "iscript/progress.h"
#include "basalt/diag.h"
#include <windows.h>
#include <commctrl.h>

WindowHandle ProgressWindow = NULL;

// The window's bar, kept from its creation: finding a control through its
// dialog costs a round trip to the window system on some platforms (Wine's
// server), more than a small file's removal.
static HWND ProgressBar = NULL;
// When ProgressSetPercent last handled the waiting messages (GetTickCount).
static DWORD LastPump = 0;
// When ProgressAdvance last moved the bar (GetTickCount).
static DWORD LastMove = 0;
static int CancelAllowed = 0;
static int CancelRequested = 0;

// The window's height in dialog units without and with the Cancel button.
enum { PROGRESS_HEIGHT = 20, PROGRESS_HEIGHT_WITH_CANCEL = 40 };

static void RequestCancel(void)
{
    if (CancelAllowed && !CancelRequested) {
        CancelRequested = 1;
        LogPrint("Cancelled by the user\n");
    }
}

static INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        ResetProgressBar(dialog, PROGRESS_BAR);
        SetForegroundWindow(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDCANCEL)
            return FALSE;
        RequestCancel();
        return TRUE;
    // Closing the window is a cancel where Cancel shows; otherwise it stays,
    // as the work it shows goes on.
    case WM_CLOSE: RequestCancel(); return TRUE;
    default: return FALSE;
    }
}

int ProgressCreate(void *instance, WindowHandle parent)
{
    ProgressWindow = CreateDialogParamA((HINSTANCE)instance, MAKEINTRESOURCEA(PROGRESS_DIALOG), (HWND)parent,
                                        ProgressDialogProc, 0);
    ProgressBar = ProgressWindow ? GetDlgItem((HWND)ProgressWindow, PROGRESS_BAR) : NULL;
    ProgressAllowCancel(0);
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
        // Painted now: the work that follows handles the window's messages
        // only now and then, and till then the window would show empty.
        UpdateWindow((HWND)ProgressWindow);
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
// passed since the last time: a window whose messages wait at most a
// twentieth of a second (and one step of the caller) still answers a click
// or a drag with no lag that its user would notice, and the removal keeps
// the round trips for its files.
enum { PROGRESS_STEP = PROGRESS_RANGE / 100 };

int ProgressSetPercent(double percent)
{
    if (ProgressBar) {
        int shown = (int)SendMessageA(ProgressBar, PBM_GETPOS, 0, 0);
        int wanted = ProgressPosition(percent);
        if (wanted < shown || wanted == 0 || wanted == PROGRESS_RANGE || wanted - shown >= PROGRESS_STEP)
            SetProgressBarPercent(ProgressWindow, PROGRESS_BAR, percent);
    }
    ProgressPoll();
    return 1;
}

// Fits the window's height to the button's presence.
static void FitHeight(HWND window, int withCancel)
{
    RECT units = {0, 0, 0, withCancel ? PROGRESS_HEIGHT_WITH_CANCEL : PROGRESS_HEIGHT};
    RECT frame, client;
    if (!MapDialogRect(window, &units) || !GetWindowRect(window, &frame) || !GetClientRect(window, &client))
        return;
    int border = (frame.bottom - frame.top) - (client.bottom - client.top);
    SetWindowPos(window, NULL, 0, 0, frame.right - frame.left, units.bottom + border,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int ProgressAllowCancel(int flag)
{
    CancelAllowed = flag == 1;
    // A cancel belongs to the work it ended: none outlives it.
    CancelRequested = 0;
    if (!ProgressWindow)
        return 1;
    HWND window = (HWND)ProgressWindow;
    HWND button = GetDlgItem(window, IDCANCEL);
    ShowWindow(button, CancelAllowed ? SW_SHOW : SW_HIDE);
    // Shown, Cancel is the focused and default button: Esc, Enter and Space
    // press it as the mouse does.
    if (CancelAllowed) {
        SendMessageA(window, DM_SETDEFID, IDCANCEL, 0);
        SendMessageA(window, WM_NEXTDLGCTL, (WPARAM)button, TRUE);
    }
    FitHeight(window, CancelAllowed);
    return 1;
}

int ProgressCancelRequested(void)
{
    return CancelRequested;
}

int ProgressPoll(void)
{
    if (GetTickCount() - LastPump >= PROGRESS_PUMP_INTERVAL_MS) {
        PumpDialogMessages(ProgressWindow);
        LastPump = GetTickCount();
    }
    return CancelRequested;
}

// Each move of the bar repaints it, 2.5 to 5 ms under Wine: at a move for
// every percent a download spent a quarter of a second on the bar, whatever
// its size, and a move every 100 ms took 3 to 5% of a removal's time. Moved
// at most every PROGRESS_MOVE_INTERVAL_MS (twice a second), it still
// shows the work going on, for 1 to 2% of its time.
int ProgressAdvance(double percent)
{
    if (GetTickCount() - LastMove < PROGRESS_MOVE_INTERVAL_MS) {
        ProgressPoll();
        return 1;
    }
    LastMove = GetTickCount();
    return ProgressSetPercent(percent);
}

int ProgressDestroy(void)
{
    if (ProgressWindow)
        DestroyWindow((HWND)ProgressWindow);
    ProgressWindow = NULL;
    ProgressBar = NULL;
    return 1;
}
