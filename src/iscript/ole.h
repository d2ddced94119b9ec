// COM and OLE start and stop around the script run (Windows only).
#pragma once

int OleStart(void);
int OleStop(void);
