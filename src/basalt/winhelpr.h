// Dialog-control and window helpers (Windows only).
#pragma once

typedef void *WindowHandle;

enum { PROGRESS_RANGE = 2000 };
enum { CHECK_CLEAR = 0, CHECK_CHECKED = 1, CHECK_INDETERMINATE = 2 };

/* winhelpr_win32.cpp */

long SendItemMessage(WindowHandle dialog, int control, unsigned int message, unsigned long wParam,
                     long lParam);
int SetEditText(WindowHandle dialog, int control, const char *text, int limit);
// 1 when the whole text fitted; a text cut to the buffer ends on a whole character.
int GetItemText(WindowHandle dialog, int control, char *buffer, int size);
int SetCheckState(WindowHandle dialog, int control, int state);
int GetCheckState(WindowHandle dialog, int control, int *state);
void EnableItem(WindowHandle dialog, int control, int flag);
int ClearCombo(WindowHandle dialog, int control);
int FillCombo(WindowHandle dialog, int control, const char *const *texts);
// The combo readers take the buffer's size and fail (0) when the entry does not fit.
int GetComboItemText(WindowHandle dialog, int control, int index, char *buffer, int size);
int SetComboSelection(WindowHandle dialog, int control, int index);
int GetComboSelection(WindowHandle dialog, int control, int *index);
int SelectComboText(WindowHandle dialog, int control, const char *text);
int GetComboSelectionText(WindowHandle dialog, int control, char *buffer, int size);
int ResetProgressBar(WindowHandle dialog, int control);
int ProgressPosition(double percent); // the 0..2000 position shown for a percentage
int SetProgressBarPercent(WindowHandle dialog, int control, double percent);

// The program's module instance, which holds its dialog resources.
void *ProgramInstance(void);
int PumpMessages(void);
// The same, with the keys of the modeless dialog (Tab, Esc, Enter, Space on
// a button) handled as the dialog's own: through IsDialogMessage.
int PumpDialogMessages(WindowHandle dialog);
int MoveWindowOnScreen(WindowHandle window, int x, int y, int width, int height);
int CenterWindow(WindowHandle window, WindowHandle reference);
