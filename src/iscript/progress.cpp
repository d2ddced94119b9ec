// The shared "Please wait..." window: a modeless dialog with one progress bar
// that every long operation shows, advances and hides again.
#include "iscript/progress.h"
#include <windows.h>
#include <commctrl.h>

WindowHandle ProgressWindow = NULL;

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
enum { PROGRESS_STEP = PROGRESS_RANGE / 100 };

int ProgressSetPercent(double percent)
{
    if (ProgressWindow) {
        int shown = (int)SendItemMessage(ProgressWindow, PROGRESS_BAR, PBM_GETPOS, 0, 0);
        int wanted = ProgressPosition(percent);
        if (wanted < shown || wanted == 0 || wanted == PROGRESS_RANGE || wanted - shown >= PROGRESS_STEP)
            SetProgressBarPercent(ProgressWindow, PROGRESS_BAR, percent);
    }
    return PumpMessages();
}

int ProgressDestroy(void)
{
    if (ProgressWindow)
        DestroyWindow((HWND)ProgressWindow);
    ProgressWindow = NULL;
    return 1;
}
