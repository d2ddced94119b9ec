// COM and OLE start and stop around the script run (Windows only).
#pragma once

/* ole_win32.cpp */

int OleStart(void);
void OleStop(void);
