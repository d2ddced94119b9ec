// The Windows half of the protected folders, as the system lists them: the
// Windows folder, every folder the shell knows by number (CSIDL), every
// known folder of the known-folder manager (Windows Vista on, which also
// knows those without a number: Downloads, Links, Saved Games, Contacts,
// Searches, 3D Objects and the like), and Program Files and Common Files in
// both views.
#include "iscript/protect.h"
#include "basalt/folders.h"
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

// The shell's numbered folders run from 0 to this; numbers the system does
// not know give no path.
enum { SHELL_FOLDER_LAST = 0x3F };

// The 64-bit views of Program Files and Common Files, which a 32-bit
// program on a 64-bit system learns from its environment only.
static const char *const ProtectedFolderVariables[] = {"ProgramW6432", "CommonProgramW6432"};

static const CLSID KnownFolderManagerClass = {
    0x4df0c730, 0xdf9d, 0x4ae3, {0x91, 0x53, 0xaa, 0x6b, 0x82, 0xe9, 0x79, 0x5a}};
static const IID KnownFolderManagerInterface = {
    0x8be2d872, 0x86aa, 0x4d47, {0xb7, 0x76, 0x32, 0xcc, 0xa4, 0x0c, 0x70, 0x18}};

static void AddProtected(ProtectedFolders *list, const char *folder)
{
    if (!folder[0] || list->count >= PROTECTED_FOLDER_LIMIT ||
        !GetCanonicalFolder(folder, list->folders[list->count], SYSTEM_PATH_SIZE))
        return;
    for (int i = 0; i < list->count; i++)
        if (PathEqual(list->folders[i], list->folders[list->count]))
            return;
    list->count++;
}

// A known folder's path, whether or not the folder exists yet.
static void AddKnownFolder(ProtectedFolders *list, IKnownFolder *known)
{
    PWSTR wide = NULL;
    char folder[SYSTEM_PATH_SIZE] = "";
    if (SUCCEEDED(known->GetPath(KF_FLAG_DONT_VERIFY, &wide)) &&
        WideCharToMultiByte(CP_ACP, 0, wide, -1, folder, sizeof folder, NULL, NULL) > 0)
        AddProtected(list, folder);
    CoTaskMemFree(wide);
}

static void AddKnownFolders(ProtectedFolders *list)
{
    HRESULT started = CoInitialize(NULL);
    IKnownFolderManager *manager = NULL;
    KNOWNFOLDERID *ids = NULL;
    UINT count = 0;
    if (SUCCEEDED(CoCreateInstance(KnownFolderManagerClass, NULL, CLSCTX_INPROC_SERVER,
                                   KnownFolderManagerInterface, (void **)&manager)) &&
        SUCCEEDED(manager->GetFolderIds(&ids, &count))) {
        for (UINT i = 0; i < count; i++) {
            IKnownFolder *known = NULL;
            if (SUCCEEDED(manager->GetFolder(ids[i], &known))) {
                AddKnownFolder(list, known);
                known->Release();
            }
        }
    }
    CoTaskMemFree(ids);
    if (manager)
        manager->Release();
    if (SUCCEEDED(started))
        CoUninitialize();
}

void GetProtectedFolders(ProtectedFolders *list)
{
    ZeroMemory(list, sizeof *list);
    char folder[SYSTEM_PATH_SIZE];
    GetWindowsFolder(folder, sizeof folder);
    GetCanonicalFolder(folder, list->windows, sizeof list->windows);
    for (int id = 0; id <= SHELL_FOLDER_LAST; id++) {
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
}
