// The Windows half of the protected folders: the Windows folder, the shell's
// folders of the user and of all users, Program Files and Common Files in
// both views, and the known folders without an older shell number.
#include "iscript/protect.h"
#include "basalt/folders.h"
#include <windows.h>
#include <shlobj.h>

// The shell folders of the user and of all users that no uninstall removes.
static const int ProtectedShellFolders[] = {
    CSIDL_PROFILE,          CSIDL_PERSONAL,
    CSIDL_DESKTOPDIRECTORY, CSIDL_APPDATA,
    CSIDL_LOCAL_APPDATA,    CSIDL_STARTMENU,
    CSIDL_PROGRAMS,         CSIDL_STARTUP,
    CSIDL_FAVORITES,        CSIDL_MYMUSIC,
    CSIDL_MYPICTURES,       CSIDL_MYVIDEO,
    CSIDL_TEMPLATES,        CSIDL_SENDTO,
    CSIDL_RECENT,           CSIDL_NETHOOD,
    CSIDL_PRINTHOOD,        CSIDL_INTERNET_CACHE,
    CSIDL_COOKIES,          CSIDL_HISTORY,
    CSIDL_ADMINTOOLS,       CSIDL_FONTS,
    CSIDL_COMMON_APPDATA,   CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_COMMON_DOCUMENTS, CSIDL_COMMON_STARTMENU,
    CSIDL_COMMON_PROGRAMS,  CSIDL_COMMON_STARTUP,
    CSIDL_COMMON_TEMPLATES, CSIDL_COMMON_FAVORITES,
    CSIDL_COMMON_MUSIC,     CSIDL_COMMON_PICTURES,
    CSIDL_COMMON_VIDEO,     CSIDL_COMMON_ADMINTOOLS,
    CSIDL_PROGRAM_FILES,    CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMONX86,
    CSIDL_SYSTEM,           CSIDL_SYSTEMX86,
};

// The 64-bit views of Program Files and Common Files, which a 32-bit
// program on a 64-bit system learns from its environment only.
static const char *const ProtectedFolderVariables[] = {"ProgramW6432", "CommonProgramW6432"};

// Known folders that have no older shell number: Downloads, Public.
static const GUID ProtectedKnownFolders[] = {
    {0x374de290, 0x123f, 0x4565, {0x91, 0x64, 0x39, 0xc4, 0x92, 0x5e, 0x46, 0x7b}},
    {0xdfdf76a2, 0xc82a, 0x4d63, {0x90, 0x6a, 0x56, 0x44, 0xac, 0x45, 0x73, 0x85}},
};

static void AddProtected(ProtectedFolders *list, const char *folder)
{
    if (folder[0] && list->count < PROTECTED_FOLDER_LIMIT &&
        GetCanonicalFolder(folder, list->folders[list->count], SYSTEM_PATH_SIZE))
        list->count++;
}

static void AddKnownFolders(ProtectedFolders *list)
{
    HRESULT(WINAPI * knownPath)(const GUID *, DWORD, HANDLE, PWSTR *);
    if (!LookUpFunction(GetModuleHandleA("shell32.dll"), "SHGetKnownFolderPath", &knownPath))
        return;
    for (const GUID &id : ProtectedKnownFolders) {
        PWSTR wide = NULL;
        char folder[SYSTEM_PATH_SIZE] = "";
        if (SUCCEEDED(knownPath(&id, 0, NULL, &wide)) &&
            WideCharToMultiByte(CP_ACP, 0, wide, -1, folder, sizeof folder, NULL, NULL) > 0)
            AddProtected(list, folder);
        CoTaskMemFree(wide);
    }
}

int GetProtectedFolders(ProtectedFolders *list)
{
    ZeroMemory(list, sizeof *list);
    char folder[SYSTEM_PATH_SIZE];
    GetWindowsFolder(folder, sizeof folder);
    GetCanonicalFolder(folder, list->windows, sizeof list->windows);
    for (int id : ProtectedShellFolders) {
        folder[0] = 0;
        if (SHGetFolderPathA(NULL, id, NULL, SHGFP_TYPE_CURRENT, folder) == S_OK)
            AddProtected(list, folder);
    }
    for (const char *name : ProtectedFolderVariables) {
        DWORD length = GetEnvironmentVariableA(name, folder, sizeof folder);
        if (length > 0 && length < sizeof folder)
            AddProtected(list, folder);
    }
    AddKnownFolders(list);
    return 1;
}
