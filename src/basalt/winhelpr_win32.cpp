// Thin helpers over dialog controls (edits, check boxes, combo boxes, progress
// bars) and over windows: the non-blocking message pump and placement on the
// desktop.
#include "basalt/winhelpr.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include <windows.h>
#include <commctrl.h>

enum { COMBO_WORK_SIZE = 120, ITEM_WIDE_SIZE = 1024 };

long SendItemMessage(WindowHandle dialog, int control, unsigned int message, unsigned long wParam,
                     long lParam)
{
    return (long)SendMessageA(GetDlgItem((HWND)dialog, control), message, (WPARAM)wParam, (LPARAM)lParam);
}

int SetEditText(WindowHandle dialog, int control, const char *text, int limit)
{
    if (!SetDlgItemTextA((HWND)dialog, control, text))
        return 0;
    SendItemMessage(dialog, control, EM_LIMITTEXT, (unsigned long)limit, 0);
    SendItemMessage(dialog, control, EM_SETSEL, 0, -1);
    return 1;
}

// An edit limits its text in characters, the buffer counts bytes: whether
// the whole text fitted is told by its length in the program's code page.
int GetItemText(WindowHandle dialog, int control, char *buffer, int size)
{
    if (size <= 0)
        return 1;
    buffer[0] = '\0';
    GetDlgItemTextA((HWND)dialog, control, buffer, size);
    buffer[size - 1] = '\0';
    WCHAR wide[ITEM_WIDE_SIZE];
    int units = (int)GetDlgItemTextW((HWND)dialog, control, wide, ITEM_WIDE_SIZE);
    return units < ITEM_WIDE_SIZE - 1 &&
           WideCharToMultiByte(CP_ACP, 0, wide, units, NULL, 0, NULL, NULL) < size;
}

int SetCheckState(WindowHandle dialog, int control, int state)
{
    int check = (state == CHECK_CHECKED || state == CHECK_INDETERMINATE) ? state : CHECK_CLEAR;
    SendItemMessage(dialog, control, BM_SETCHECK, (unsigned long)check, 0);
    return 1;
}

int GetCheckState(WindowHandle dialog, int control, int *state)
{
    long check = SendItemMessage(dialog, control, BM_GETCHECK, 0, 0);
    *state = (check == CHECK_CHECKED || check == CHECK_INDETERMINATE) ? (int)check : CHECK_CLEAR;
    return 1;
}

void EnableItem(WindowHandle dialog, int control, int flag)
{
    EnableWindow(GetDlgItem((HWND)dialog, control), flag == 1);
}

int ClearCombo(WindowHandle dialog, int control)
{
    return SendItemMessage(dialog, control, CB_RESETCONTENT, 0, 0) != CB_ERR;
}

int FillCombo(WindowHandle dialog, int control, const char *const *texts)
{
    HWND combo = GetDlgItem((HWND)dialog, control);
    SetLocation("winhelpr", __LINE__);
    Assert(combo != NULL, "TempHWND is NULL\n");
    if (!ClearCombo(dialog, control))
        return 0;
    for (int i = 0; texts[i] != NULL; i++) {
        if (SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)texts[i]) == CB_ERR)
            break;
    }
    return SetComboSelection(dialog, control, 0);
}

int GetComboItemText(WindowHandle dialog, int control, int index, char *buffer, int size)
{
    long length = SendItemMessage(dialog, control, CB_GETLBTEXTLEN, (unsigned long)index, 0);
    if (length == CB_ERR || length >= size)
        return 0;
    return SendItemMessage(dialog, control, CB_GETLBTEXT, (unsigned long)index, (long)buffer) != CB_ERR;
}

int SetComboSelection(WindowHandle dialog, int control, int index)
{
    return SendItemMessage(dialog, control, CB_SETCURSEL, (unsigned long)index, 0) != CB_ERR;
}

int GetComboSelection(WindowHandle dialog, int control, int *index)
{
    long selected = SendItemMessage(dialog, control, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) {
        *index = 0;
        return 0;
    }
    *index = (int)selected;
    return 1;
}

// Walks i = 0, 1, ... asking the list to select from after entry i the first
// entry that begins with the text, until entry i itself equals the text. An
// exact match thereby ends selected; a mere prefix leaves its first entry
// selected and gives 0.
int SelectComboText(WindowHandle dialog, int control, const char *text)
{
    char entry[COMBO_WORK_SIZE];
    for (int i = 0;; i++) {
        if (SendItemMessage(dialog, control, CB_SELECTSTRING, (unsigned long)i, (long)text) == CB_ERR)
            return 0;
        if (!GetComboItemText(dialog, control, i, entry, COMBO_WORK_SIZE))
            return 0;
        if (TextEqual(entry, text))
            return 1;
    }
}

int GetComboSelectionText(WindowHandle dialog, int control, char *buffer, int size)
{
    int index = 0;
    if (!GetComboSelection(dialog, control, &index))
        return 0;
    return GetComboItemText(dialog, control, index, buffer, size);
}

int ResetProgressBar(WindowHandle dialog, int control)
{
    SendItemMessage(dialog, control, PBM_SETPOS, 0, 0);
    SendItemMessage(dialog, control, PBM_SETRANGE, 0, (long)MAKELPARAM(0, PROGRESS_RANGE));
    return 1;
}

int ProgressPosition(double percent)
{
    double scaled = percent * 20.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= PROGRESS_RANGE)
        return PROGRESS_RANGE;
    return (int)scaled;
}

int SetProgressBarPercent(WindowHandle dialog, int control, double percent)
{
    SendItemMessage(dialog, control, PBM_SETPOS, (unsigned long)ProgressPosition(percent), 0);
    return 1;
}

void *ProgramInstance(void)
{
    return GetModuleHandleA(NULL);
}

// Dispatches what is waiting without ever blocking; WM_CLOSE and WM_QUIT stay
// at the head of the queue for the caller's own loop to see.
int PumpMessages(void)
{
    return PumpDialogMessages(NULL);
}

int PumpDialogMessages(WindowHandle dialog)
{
    MSG message;
    for (;;) {
        if (!PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE)) {
            Sleep(0);
            return 1;
        }
        if (message.message == WM_CLOSE || message.message == WM_QUIT)
            return 1;
        if (GetMessageA(&message, NULL, 0, 0) != -1 &&
            !(dialog && IsDialogMessageA((HWND)dialog, &message))) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

int MoveWindowOnScreen(WindowHandle window, int x, int y, int width, int height)
{
    RECT desktop = {0, 0, 0, 0};
    GetWindowRect(GetDesktopWindow(), &desktop);
    if (x < desktop.left || x > desktop.right || y < desktop.top || y > desktop.bottom)
        return 1;
    if (width > 0 && height > 0)
        SetWindowPos((HWND)window, NULL, x, y, width, height, SWP_NOZORDER);
    else
        SetWindowPos((HWND)window, NULL, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    return 1;
}

int CenterWindow(WindowHandle window, WindowHandle reference)
{
    RECT own = {0, 0, 0, 0};
    RECT over = {0, 0, 0, 0};
    GetWindowRect((HWND)window, &own);
    GetWindowRect(reference ? (HWND)reference : GetDesktopWindow(), &over);
    int x = over.left + ((over.right - over.left) - (own.right - own.left)) / 2;
    int y = over.top + ((over.bottom - over.top) - (own.bottom - own.top)) / 2;
    return MoveWindowOnScreen(window, x, y, 0, 0);
}
