// The shared "Please wait..." window: a modeless dialog with one progress bar
// that every long operation shows, advances and hides again.
#include "progress.h"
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
    case WM_CLOSE:
        EndDialog(dialog, (short)LOWORD(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

int ProgressCreate(void *instance, WindowHandle parent)
{
    ProgressWindow = CreateDialogParamA((HINSTANCE)instance, MAKEINTRESOURCEA(PROGRESS_DIALOG),
                                        (HWND)parent, ProgressDialogProc, 0);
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

// Callers advance the bar once per file or received block, mostly without a
// visible change, and every change repaints it. The bar is therefore only
// set when its position moves back, reaches either end, or moves forward
// into another column of pixels; otherwise nothing on screen would change.
static int BarColumn(int position, int width)
{
    return position * width / PROGRESS_RANGE;
}

int ProgressSetPercent(double percent)
{
    if (ProgressWindow) {
        HWND bar = GetDlgItem((HWND)ProgressWindow, PROGRESS_BAR);
        RECT area = {0, 0, 0, 0};
        GetClientRect(bar, &area);
        int shown = (int)SendMessageA(bar, PBM_GETPOS, 0, 0);
        int wanted = ProgressPosition(percent);
        int visible = wanted < shown || wanted == 0 || wanted == PROGRESS_RANGE ||
                      BarColumn(wanted, area.right) != BarColumn(shown, area.right);
        if (visible)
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
