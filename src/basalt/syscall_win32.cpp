// The table of the functions looked up in system DLLs (the list is in
// syscall.h), the loader of those DLLs from the system folder, and the
// limit of the library search to that folder.
#include "basalt/syscall.h"
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include <windows.h>

struct LibraryRow {
    const char *name;
    // Loaded by its name rather than its full path: the common controls,
    // whose version 6 the manifest's activation context picks from the
    // side-by-side store. The search is limited to the system folder before
    // it is first used, so no file beside the program is taken.
    int byName;
};

static const LibraryRow Libraries[SYSTEM_LIBRARY_COUNT] = {
    {"kernel32.dll", 0}, {"comctl32.dll", 1}, {"wsock32.dll", 0},  {"ws2_32.dll", 0},
    {"secur32.dll", 0},  {"crypt32.dll", 0},  {"wintrust.dll", 0},
};

struct FunctionRow {
    int library;
    const char *name;
};

#define SYSTEM_FUNCTION_ROW(library, name) {library, #name},
static const FunctionRow Functions[SYSCALL_COUNT] = {SYSTEM_FUNCTION_LIST(SYSTEM_FUNCTION_ROW)};
#undef SYSTEM_FUNCTION_ROW

// What has been looked up. This is the process's one cache of system
// functions, and the one place that a test replaces them in: every
// look-up in a system DLL goes through it.
static struct {
    struct {
        void *module;
        int tried;
    } libraries[SYSTEM_LIBRARY_COUNT];
    struct {
        SystemEntry found;
        SystemEntry replacement;
        int lookedUp;
        int overridden;
    } functions[SYSCALL_COUNT];
} Table;

static int ValidIndex(int index)
{
    return index >= 0 && index < SYSCALL_COUNT;
}

static void *Library(int library)
{
    if (!Table.libraries[library].tried) {
        const LibraryRow &row = Libraries[library];
        if (row.byName) {
            Table.libraries[library].module = LoadLibraryA(row.name);
            if (!Table.libraries[library].module)
                LogPrint("Error attempting to load '%s' (0x%.8X)\n", row.name, (unsigned int)GetLastError());
        } else {
            Table.libraries[library].module = LoadSystemLibrary(row.name);
        }
        Table.libraries[library].tried = 1;
    }
    return Table.libraries[library].module;
}

SystemEntry SystemFunctionEntry(int index)
{
    if (!ValidIndex(index))
        return NULL;
    if (Table.functions[index].overridden)
        return Table.functions[index].replacement;
    if (!Table.functions[index].lookedUp) {
        Table.functions[index].found =
            LibraryFunction(Library(Functions[index].library), Functions[index].name);
        Table.functions[index].lookedUp = 1;
    }
    return Table.functions[index].found;
}

int SystemLibraryComplete(int library)
{
    int complete = 1;
    // Every entry is looked up, so that each one missing is logged.
    for (int i = 0; i < SYSCALL_COUNT; i++)
        if (Functions[i].library == library && !SystemFunctionEntry(i))
            complete = 0;
    return complete;
}

int SystemFunctionOverride(int index, SystemEntry replacement)
{
    if (!ValidIndex(index))
        return 0;
    Table.functions[index].replacement = replacement;
    Table.functions[index].overridden = 1;
    return 1;
}

int SystemFunctionRestore(int index)
{
    if (!ValidIndex(index))
        return 0;
    Table.functions[index].overridden = 0;
    Table.functions[index].replacement = NULL;
    return 1;
}

void *LoadSystemLibrary(const char *name)
{
    char path[PATH_SIZE];
    GetSystemFolder(path, sizeof path);
    HMODULE module = NULL;
    if (path[0] && TextAppendBounded(path, name, sizeof path))
        module = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        LogPrint("Error attempting to load '%s' (0x%.8X)\n", path, (unsigned int)GetLastError());
    return module;
}

SystemEntry LibraryFunction(void *library, const char *name)
{
    if (!library)
        return NULL;
    // Through void (*)(void): the one function-pointer type that converts
    // from FARPROC without a cast warning.
    SystemEntry entry = (SystemEntry)GetProcAddress((HMODULE)library, name);
    if (!entry)
        LogPrint("Couldn't get entry point '%s'\n", name);
    return entry;
}

int LimitLibrarySearch(void)
{
    auto limit = SYSCALL(SetDefaultDllDirectories);
    return limit && limit(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
