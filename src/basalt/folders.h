// Folder getters and the delete-at-restart queue (Windows only).
#pragma once

int QueueDeleteAtRestart(const char *path);
int GetProgramFolder(char *buffer, int size);
int GetSystemFolder(char *buffer, int size);
int GetWindowsFolder(char *buffer, int size);
int GetTempFolder(char *buffer, int size);
int GetCurrentFolder(char *buffer, int size);
