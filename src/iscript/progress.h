// The shared "Please wait..." progress window (Windows only).
#pragma once
#include "basalt/winhelpr.h"

enum { PROGRESS_DIALOG = 117, PROGRESS_BAR = 1012 };

extern WindowHandle ProgressWindow;

int ProgressCreate(void *instance, WindowHandle parent);
int ProgressShow(int flag);
int ProgressSetPercent(double percent);
int ProgressDestroy(void);
