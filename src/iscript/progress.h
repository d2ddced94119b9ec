// The shared "Please wait..." progress window (Windows only).
#pragma once
#include "basalt/winhelpr.h"

enum { PROGRESS_DIALOG = 117, PROGRESS_BAR = 1012 };
// ProgressSetPercent handles the waiting messages once at least this many
// milliseconds have passed since it last did.
enum { PROGRESS_PUMP_INTERVAL_MS = 50 };
enum { PROGRESS_MOVE_INTERVAL_MS = 500 };

/* progress_win32.cpp */

extern WindowHandle ProgressWindow;
int ProgressCreate(void *instance, WindowHandle parent);
int ProgressShow(int flag);
int ProgressSetPercent(double percent);
int ProgressDestroy(void);
// Shows (1) or hides (0) the window's Cancel button, for work that the user
// may end (the network's); either forgets an earlier cancel.
int ProgressAllowCancel(int flag);
// 1 once Cancel was pressed or the window closed while the button showed.
int ProgressCancelRequested(void);
// Handles the waiting messages when they are due (as ProgressSetPercent
// does) and gives ProgressCancelRequested: the network's wait hook.
int ProgressPoll(void);
// ProgressSetPercent for steps that come faster than the bar is worth
// drawing (a download's chunks): the bar moves at most every
// PROGRESS_MOVE_INTERVAL_MS; between moves the messages are handled as
// ProgressPoll does.
int ProgressAdvance(double percent);
