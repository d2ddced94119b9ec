// Fixed folders behind folders.h and the protected folders of protect.h for
// native tests.
#include "support/host/host_doubles.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/protect.h"

// Answers the folder queries with fixed Windows paths, so native runs do not depend on the host's
// folders. Five getters copy one constant each, while GetCanonicalFolder works on the caller's
// path and can fail. The constants are visible to other files only because host_doubles.h declares
// them extern first.
const char HostWindowsFolder[] = "C:\\WINDOWS\\";
const char HostSystemFolder[] = "C:\\WINDOWS\\SYSTEM\\";
const char HostProgramFolder[] = "C:\\Apps\\Uninstall\\";
const char HostTempFolder[] = "C:\\TEMP\\";
const char HostCurrentFolder[] = "C:\\Work\\";

std::vector<std::string> HostMissingFolders;

int FolderIsPresent(const char *folder)
{
    for (const std::string &missing : HostMissingFolders)
        if (PathEqual(missing.c_str(), folder))
            return 0;
    return 1;
}

int GetProgramFolder(char *buffer, int size)
{
    // The comma operator drops the copy's result, so the answer is 1 whatever the size.
    return TextCopyBounded(buffer, HostProgramFolder, size), 1;
}

int GetSystemFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostSystemFolder, size), 1;
}

int GetWindowsFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostWindowsFolder, size), 1;
}

int GetTempFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostTempFolder, size), 1;
}

int GetCurrentFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostCurrentFolder, size), 1;
}

// The names stand as the file system gives them: only the trailing
// backslash is added.
int GetCanonicalFolder(const char *folder, char *buffer, int size)
{
    if (!TextCopyBounded(buffer, folder, size))
        return 0;
    NormalizeSlashes(buffer, size, 1);
    int length = TextLength(buffer);
    // An empty result stops at the length test, before the index could become -1.
    return length > 0 && buffer[length - 1] == '\\';
}

const char *const HostProtectedFolders[] = {
    "C:\\Program Files\\",        "C:\\Program Files\\Common Files\\",
    "C:\\Users\\tester\\",        "C:\\Users\\tester\\Documents\\",
    "C:\\Start Menu\\Programs\\",
    "C:\\Users\\\xC3\x89lodie\\", // a user whose name is outside ASCII
};

void GetProtectedFolders(ProtectedFolders *list)
{
    TextCopyBounded(list->windows, HostWindowsFolder, sizeof list->windows);
    list->count = 0;
    for (const char *folder : HostProtectedFolders)
        TextCopyBounded(list->folders[list->count++], folder, SYSTEM_PATH_SIZE);
}
