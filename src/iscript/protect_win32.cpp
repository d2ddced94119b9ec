// The Windows half of the protected folders, as the system lists them: the
// Windows folder, every folder the shell knows by number (CSIDL), every
// known folder of the known-folder manager (Windows Vista on, which also
// knows those without a number: Downloads, Links, Saved Games, Contacts,
// Searches, 3D Objects and the like), every known folder that the SDK
// documents, at its documented place where the system does not know it (as
// Wine does not know the user's Programs folder in Local AppData), and
// Program Files and Common Files in both views.
#include "iscript/protect.h"
#include "basalt/folders.h"
#include "basalt/text.h"
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <knownfolders.h>

// The shell's numbered folders run from 0 to this; numbers the system does
// not know give no path.
enum { SHELL_FOLDER_LAST = 0x3F };

// The 64-bit views of Program Files and Common Files, which a 32-bit
// program on a 64-bit system learns from its environment and from the
// registry's 64-bit view (on a 32-bit system the one view names the one
// folder of each).
static const char *const ProtectedFolderVariables[] = {"ProgramW6432", "CommonProgramW6432"};
static const char ProtectedFolderKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
static const char *const ProtectedFolderValues[] = {"ProgramFilesDir", "CommonFilesDir", "ProgramW6432Dir",
                                                    "CommonW6432Dir"};
// What a 32-bit program on a 64-bit system calls the 64-bit system folder.
static const char NativeSystemFolder[] = "Sysnative\\";

// Every known folder of the SDK, and where it lies by default below another
// one when the system does not know it; virtual folders, library files and
// folders without a documented place have no parent.
struct DocumentedFolder {
    const KNOWNFOLDERID *id;
    const KNOWNFOLDERID *parent;
    const char *below;
};

static const DocumentedFolder DocumentedFolders[] = {
    {&FOLDERID_AccountPictures, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\AccountPictures"},
    {&FOLDERID_AddNewPrograms, NULL, NULL},
    {&FOLDERID_AdminTools, &FOLDERID_Programs, "Administrative Tools"},
    {&FOLDERID_AllAppMods, NULL, NULL},
    {&FOLDERID_AppCaptures, NULL, NULL},
    {&FOLDERID_AppDataDesktop, &FOLDERID_LocalAppData, "Desktop"},
    {&FOLDERID_AppDataDocuments, &FOLDERID_LocalAppData, "Documents"},
    {&FOLDERID_AppDataFavorites, &FOLDERID_LocalAppData, "Favorites"},
    {&FOLDERID_AppDataProgramData, &FOLDERID_LocalAppData, "ProgramData"},
    {&FOLDERID_AppUpdates, NULL, NULL},
    {&FOLDERID_ApplicationShortcuts, &FOLDERID_LocalAppData, "Microsoft\\Windows\\Application Shortcuts"},
    {&FOLDERID_AppsFolder, NULL, NULL},
    {&FOLDERID_CDBurning, &FOLDERID_LocalAppData, "Microsoft\\Windows\\Burn\\Burn"},
    {&FOLDERID_CameraRoll, &FOLDERID_Pictures, "Camera Roll"},
    {&FOLDERID_CameraRollLibrary, NULL, NULL},
    {&FOLDERID_ChangeRemovePrograms, NULL, NULL},
    {&FOLDERID_CommonAdminTools, &FOLDERID_CommonPrograms, "Administrative Tools"},
    {&FOLDERID_CommonOEMLinks, &FOLDERID_ProgramData, "OEM Links"},
    {&FOLDERID_CommonPrograms, &FOLDERID_CommonStartMenu, "Programs"},
    {&FOLDERID_CommonStartMenu, &FOLDERID_ProgramData, "Microsoft\\Windows\\Start Menu"},
    {&FOLDERID_CommonStartMenuPlaces, NULL, NULL},
    {&FOLDERID_CommonStartup, &FOLDERID_CommonPrograms, "Startup"},
    {&FOLDERID_CommonTemplates, &FOLDERID_ProgramData, "Microsoft\\Windows\\Templates"},
    {&FOLDERID_ComputerFolder, NULL, NULL},
    {&FOLDERID_ConflictFolder, NULL, NULL},
    {&FOLDERID_ConnectionsFolder, NULL, NULL},
    {&FOLDERID_Contacts, &FOLDERID_Profile, "Contacts"},
    {&FOLDERID_ControlPanelFolder, NULL, NULL},
    {&FOLDERID_Cookies, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\Cookies"},
    {&FOLDERID_CurrentAppMods, NULL, NULL},
    {&FOLDERID_Desktop, &FOLDERID_Profile, "Desktop"},
    {&FOLDERID_DevelopmentFiles, NULL, NULL},
    {&FOLDERID_Device, NULL, NULL},
    {&FOLDERID_DeviceMetadataStore, &FOLDERID_ProgramData, "Microsoft\\Windows\\DeviceMetadataStore"},
    {&FOLDERID_Documents, &FOLDERID_Profile, "Documents"},
    {&FOLDERID_DocumentsLibrary, NULL, NULL},
    {&FOLDERID_Downloads, &FOLDERID_Profile, "Downloads"},
    {&FOLDERID_Favorites, &FOLDERID_Profile, "Favorites"},
    {&FOLDERID_Fonts, &FOLDERID_Windows, "Fonts"},
    {&FOLDERID_GameTasks, &FOLDERID_LocalAppData, "Microsoft\\Windows\\GameExplorer"},
    {&FOLDERID_Games, NULL, NULL},
    {&FOLDERID_History, &FOLDERID_LocalAppData, "Microsoft\\Windows\\History"},
    {&FOLDERID_HomeGroup, NULL, NULL},
    {&FOLDERID_HomeGroupCurrentUser, NULL, NULL},
    {&FOLDERID_ImplicitAppShortcuts, &FOLDERID_UserPinned, "ImplicitAppShortcuts"},
    {&FOLDERID_InternetCache, &FOLDERID_LocalAppData, "Microsoft\\Windows\\Temporary Internet Files"},
    {&FOLDERID_InternetFolder, NULL, NULL},
    {&FOLDERID_Libraries, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\Libraries"},
    {&FOLDERID_Links, &FOLDERID_Profile, "Links"},
    {&FOLDERID_LocalAppData, &FOLDERID_Profile, "AppData\\Local"},
    {&FOLDERID_LocalAppDataLow, &FOLDERID_Profile, "AppData\\LocalLow"},
    {&FOLDERID_LocalDocuments, NULL, NULL},
    {&FOLDERID_LocalDownloads, NULL, NULL},
    {&FOLDERID_LocalMusic, NULL, NULL},
    {&FOLDERID_LocalPictures, NULL, NULL},
    {&FOLDERID_LocalVideos, NULL, NULL},
    {&FOLDERID_LocalizedResourcesDir, NULL, NULL},
    {&FOLDERID_Music, &FOLDERID_Profile, "Music"},
    {&FOLDERID_MusicLibrary, NULL, NULL},
    {&FOLDERID_NetHood, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\Network Shortcuts"},
    {&FOLDERID_NetworkFolder, NULL, NULL},
    {&FOLDERID_Objects3D, &FOLDERID_Profile, "3D Objects"},
    {&FOLDERID_OneDrive, &FOLDERID_Profile, "OneDrive"},
    {&FOLDERID_OriginalImages, &FOLDERID_LocalAppData, "Microsoft\\Windows Photo Gallery\\Original Images"},
    {&FOLDERID_PhotoAlbums, &FOLDERID_Pictures, "Slide Shows"},
    {&FOLDERID_Pictures, &FOLDERID_Profile, "Pictures"},
    {&FOLDERID_PicturesLibrary, NULL, NULL},
    {&FOLDERID_Playlists, &FOLDERID_Music, "Playlists"},
    {&FOLDERID_PrintHood, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\Printer Shortcuts"},
    {&FOLDERID_PrintersFolder, NULL, NULL},
    {&FOLDERID_Profile, NULL, NULL},
    {&FOLDERID_ProgramData, NULL, NULL},
    {&FOLDERID_ProgramFiles, NULL, NULL},
    {&FOLDERID_ProgramFilesCommon, &FOLDERID_ProgramFiles, "Common Files"},
    {&FOLDERID_ProgramFilesCommonX64, NULL, NULL},
    {&FOLDERID_ProgramFilesCommonX86, &FOLDERID_ProgramFilesX86, "Common Files"},
    {&FOLDERID_ProgramFilesX64, NULL, NULL},
    {&FOLDERID_ProgramFilesX86, NULL, NULL},
    {&FOLDERID_Programs, &FOLDERID_StartMenu, "Programs"},
    {&FOLDERID_Public, NULL, NULL},
    {&FOLDERID_PublicDesktop, &FOLDERID_Public, "Desktop"},
    {&FOLDERID_PublicDocuments, &FOLDERID_Public, "Documents"},
    {&FOLDERID_PublicDownloads, &FOLDERID_Public, "Downloads"},
    {&FOLDERID_PublicGameTasks, &FOLDERID_ProgramData, "Microsoft\\Windows\\GameExplorer"},
    {&FOLDERID_PublicLibraries, &FOLDERID_Public, "Libraries"},
    {&FOLDERID_PublicMusic, &FOLDERID_Public, "Music"},
    {&FOLDERID_PublicPictures, &FOLDERID_Public, "Pictures"},
    {&FOLDERID_PublicRingtones, &FOLDERID_ProgramData, "Microsoft\\Windows\\Ringtones"},
    {&FOLDERID_PublicUserTiles, &FOLDERID_Public, "AccountPictures"},
    {&FOLDERID_PublicVideos, &FOLDERID_Public, "Videos"},
    {&FOLDERID_QuickLaunch, &FOLDERID_RoamingAppData, "Microsoft\\Internet Explorer\\Quick Launch"},
    {&FOLDERID_Recent, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\Recent"},
    {&FOLDERID_RecordedCalls, NULL, NULL},
    {&FOLDERID_RecordedTVLibrary, NULL, NULL},
    {&FOLDERID_RecycleBinFolder, NULL, NULL},
    {&FOLDERID_ResourceDir, &FOLDERID_Windows, "Resources"},
    {&FOLDERID_RetailDemo, &FOLDERID_ProgramData, "Microsoft\\Windows\\RetailDemo"},
    {&FOLDERID_Ringtones, &FOLDERID_LocalAppData, "Microsoft\\Windows\\Ringtones"},
    {&FOLDERID_RoamedTileImages, &FOLDERID_LocalAppData, "Microsoft\\Windows\\RoamedTileImages"},
    {&FOLDERID_RoamingAppData, &FOLDERID_Profile, "AppData\\Roaming"},
    {&FOLDERID_RoamingTiles, &FOLDERID_LocalAppData, "Microsoft\\Windows\\RoamingTiles"},
    {&FOLDERID_SEARCH_CSC, NULL, NULL},
    {&FOLDERID_SEARCH_MAPI, NULL, NULL},
    {&FOLDERID_SampleMusic, &FOLDERID_PublicMusic, "Sample Music"},
    {&FOLDERID_SamplePictures, &FOLDERID_PublicPictures, "Sample Pictures"},
    {&FOLDERID_SamplePlaylists, &FOLDERID_PublicMusic, "Sample Playlists"},
    {&FOLDERID_SampleVideos, &FOLDERID_PublicVideos, "Sample Videos"},
    {&FOLDERID_SavedGames, &FOLDERID_Profile, "Saved Games"},
    {&FOLDERID_SavedPictures, &FOLDERID_Pictures, "Saved Pictures"},
    {&FOLDERID_SavedPicturesLibrary, NULL, NULL},
    {&FOLDERID_SavedSearches, &FOLDERID_Profile, "Searches"},
    {&FOLDERID_Screenshots, &FOLDERID_Pictures, "Screenshots"},
    {&FOLDERID_SearchHistory, &FOLDERID_LocalAppData, "Microsoft\\Windows\\ConnectedSearch\\History"},
    {&FOLDERID_SearchHome, NULL, NULL},
    {&FOLDERID_SearchTemplates, &FOLDERID_LocalAppData, "Microsoft\\Windows\\ConnectedSearch\\Templates"},
    {&FOLDERID_SendTo, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\SendTo"},
    {&FOLDERID_SidebarDefaultParts, &FOLDERID_ProgramFiles, "Windows Sidebar\\Gadgets"},
    {&FOLDERID_SidebarParts, &FOLDERID_LocalAppData, "Microsoft\\Windows Sidebar\\Gadgets"},
    {&FOLDERID_SkyDrive, &FOLDERID_Profile, "OneDrive"},
    {&FOLDERID_SkyDriveCameraRoll, &FOLDERID_SkyDrivePictures, "Camera Roll"},
    {&FOLDERID_SkyDriveDocuments, &FOLDERID_SkyDrive, "Documents"},
    {&FOLDERID_SkyDriveMusic, &FOLDERID_SkyDrive, "Music"},
    {&FOLDERID_SkyDrivePictures, &FOLDERID_SkyDrive, "Pictures"},
    {&FOLDERID_StartMenu, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\Start Menu"},
    {&FOLDERID_StartMenuAllPrograms, NULL, NULL},
    {&FOLDERID_Startup, &FOLDERID_Programs, "Startup"},
    {&FOLDERID_SyncManagerFolder, NULL, NULL},
    {&FOLDERID_SyncResultsFolder, NULL, NULL},
    {&FOLDERID_SyncSetupFolder, NULL, NULL},
    {&FOLDERID_System, NULL, NULL},
    {&FOLDERID_SystemX86, NULL, NULL},
    {&FOLDERID_Templates, &FOLDERID_RoamingAppData, "Microsoft\\Windows\\Templates"},
    {&FOLDERID_UserPinned, &FOLDERID_QuickLaunch, "User Pinned"},
    {&FOLDERID_UserProfiles, NULL, NULL},
    {&FOLDERID_UserProgramFiles, &FOLDERID_LocalAppData, "Programs"},
    {&FOLDERID_UserProgramFilesCommon, &FOLDERID_UserProgramFiles, "Common"},
    {&FOLDERID_UsersFiles, NULL, NULL},
    {&FOLDERID_UsersLibraries, NULL, NULL},
    {&FOLDERID_Videos, &FOLDERID_Profile, "Videos"},
    {&FOLDERID_VideosLibrary, NULL, NULL},
    {&FOLDERID_Windows, NULL, NULL},
};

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
static int KnownFolderPath(IKnownFolder *known, char *folder, int size)
{
    PWSTR wide = NULL;
    int found = SUCCEEDED(known->GetPath(KF_FLAG_DONT_VERIFY, &wide)) &&
                WideCharToMultiByte(CP_ACP, 0, wide, -1, folder, size, NULL, NULL) > 0;
    CoTaskMemFree(wide);
    return found;
}

// The path of the known folder ID: the system's, else its documented place
// below its parent, whose own path is found the same way.
static int DocumentedFolderPath(IKnownFolderManager *manager, const KNOWNFOLDERID &id, char *folder, int size,
                                int depth)
{
    IKnownFolder *known = NULL;
    if (SUCCEEDED(manager->GetFolder(id, &known))) {
        int found = KnownFolderPath(known, folder, size);
        known->Release();
        if (found)
            return 1;
    }
    for (const DocumentedFolder &documented : DocumentedFolders)
        if (IsEqualGUID(*documented.id, id))
            return documented.parent && depth > 0 &&
                   DocumentedFolderPath(manager, *documented.parent, folder, size, depth - 1) &&
                   TextAppendBounded(folder, "\\", size) && TextAppendBounded(folder, documented.below, size);
    return 0;
}

// How many parents a documented place may climb through (the deepest is
// the OneDrive camera roll's: Pictures, OneDrive, the profile).
enum { DOCUMENTED_FOLDER_DEPTH = 4 };

static void AddKnownFolders(ProtectedFolders *list)
{
    HRESULT started = CoInitialize(NULL);
    IKnownFolderManager *manager = NULL;
    KNOWNFOLDERID *ids = NULL;
    UINT count = 0;
    char folder[SYSTEM_PATH_SIZE];
    if (SUCCEEDED(CoCreateInstance(KnownFolderManagerClass, NULL, CLSCTX_INPROC_SERVER,
                                   KnownFolderManagerInterface, (void **)&manager))) {
        if (SUCCEEDED(manager->GetFolderIds(&ids, &count)))
            for (UINT i = 0; i < count; i++)
                if (DocumentedFolderPath(manager, ids[i], folder, sizeof folder, 0))
                    AddProtected(list, folder);
        for (const DocumentedFolder &documented : DocumentedFolders)
            if (DocumentedFolderPath(manager, *documented.id, folder, sizeof folder, DOCUMENTED_FOLDER_DEPTH))
                AddProtected(list, folder);
    }
    CoTaskMemFree(ids);
    if (manager)
        manager->Release();
    if (SUCCEEDED(started))
        CoUninitialize();
}

// Program Files and Common Files as the registry's 64-bit view names them.
static void AddNativeProgramFiles(ProtectedFolders *list)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProtectedFolderKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return;
    for (const char *name : ProtectedFolderValues) {
        char folder[SYSTEM_PATH_SIZE];
        DWORD type = 0, size = sizeof folder - 1;
        if (RegQueryValueExA(key, name, NULL, &type, (BYTE *)folder, &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            folder[size] = 0;
            AddProtected(list, folder);
        }
    }
    RegCloseKey(key);
}

// The 64-bit system folder, which a 32-bit program on a 64-bit system
// (the one kind of system with a WoW64 system folder) reaches as Sysnative
// in the Windows folder.
static void AddNativeSystemFolder(ProtectedFolders *list, const char *windows)
{
    char folder[SYSTEM_PATH_SIZE];
    UINT length = GetSystemWow64DirectoryA(folder, sizeof folder);
    if (length > 0 && length < sizeof folder && TextCopyBounded(folder, windows, sizeof folder) &&
        TextAppendBounded(folder, NativeSystemFolder, sizeof folder))
        AddProtected(list, folder);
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
    AddNativeProgramFiles(list);
    AddNativeSystemFolder(list, list->windows);
    AddKnownFolders(list);
}
