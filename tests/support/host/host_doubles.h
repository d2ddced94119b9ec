// Native test doubles for the Windows-only services that portable code
// calls: an in-memory registry, fixed folders, and recorders for the message
// boxes, file removal, the progress window and the shell operations.
// Used only by native unit tests and fuzz targets.
#pragma once
#include <string>
#include <vector>

// Fixed folders, each with its trailing backslash.
extern const char HostWindowsFolder[];
extern const char HostSystemFolder[];
extern const char HostProgramFolder[];
extern const char HostTempFolder[];
extern const char HostCurrentFolder[];
extern const char HostProgramsMenuFolder[];
// Folders that FolderIsPresent finds missing; every other one is there.
extern std::vector<std::string> HostMissingFolders;
// The protected folders besides the Windows folder.
extern const char *const HostProtectedFolders[6];

// Every recorded call, in order, as "Name(argument|argument...)".
extern std::vector<std::string> HostCalls;
// What the configurable doubles answer.
extern int HostAskYesNoAnswer;     // 1 = Yes (the default), 0 = No
extern int HostCloseWindowsResult; // 1 = the windows closed (the default)
extern unsigned int HostRunProgramExitCode;
extern int HostProductLockHeld; // 1 = another uninstall of the product runs
extern int HostQuiet;           // what IsQuiet answers
extern int HostQueuedFiles;     // what RemovalLeftovers answers
extern int HostFailedFiles;
extern int HostRegistrationResult; // what RunRegistration gives: 1 = sent (the default)

// The machine's facts that the registration report reads (zeroed until set).
struct MachineFacts;
extern MachineFacts HostMachine;

// Empties the registry and the call record and restores the default answers.
void HostDoublesReset(void);

// The in-memory registry; root codes as in registry.h (unknown ones mean 1).
// Key paths and value names are compared ignoring case.
void HostRegistryClear(void);
void HostRegistryCreateKey(int root, const char *path);
void HostRegistrySetString(int root, const char *path, const char *name, const char *value);
// A value of any registry type, its data as stored.
void HostRegistrySetValue(int root, const char *path, const char *name, unsigned long type,
                          const std::string &data);
int HostRegistryKeyExists(int root, const char *path);
int HostRegistryOpenHandles(void);   // keys opened and not yet closed
extern int HostRegistryRemovalFails; // 1 = RegRemoveKey refuses, as for a key the user may not delete
