// The shared "Please wait..." progress window (Windows only).
#pragma once
#include "basalt/winhelpr.h"

enum { PROGRESS_DIALOG = 117, PROGRESS_BAR = 1012 };
// ProgressSetPercent handles the waiting messages once at least this many
// milliseconds have passed since it last did.
enum { PROGRESS_PUMP_INTERVAL_MS = 10 };

/* progress_win32.cpp */

extern WindowHandle ProgressWindow;
int ProgressCreate(void *instance, WindowHandle parent);
int ProgressShow(int flag);
int ProgressSetPercent(double percent);
int ProgressDestroy(void);
