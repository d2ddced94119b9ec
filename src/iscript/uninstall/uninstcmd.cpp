// The INSTALL and DONE commands. INSTALL asks for confirmation, finds the
// product's folder in the registry and removes the listed files, the
// uninstaller's own file and the install log, pruning the folders that they
// leave empty. DONE removes the product's entries from the list of
// installed programs unless something was left, and says so, removes the
// registration shortcut after a registration, runs the electronic update in
// update mode, and starts the program that WINDOW closed.
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/registry.h"
#include "basalt/text.h"
#include "iscript/format/grammar.h"
#include "iscript/pathmacro.h"
#include "iscript/progress.h"
#include "iscript/protect.h"
#include "iscript/remove.h"
#include "iscript/shell.h"
#include "iscript/uninstall/handlers.h"
#include "iscript/uninstall/update/update.h"
#include "iscript/uninstall/winmain.h"

// Big enough for two names of 159 characters, the sentence around them and
// the lines about what was left.
enum { MESSAGE_SIZE = 640 };

enum { NAME_WHOLE, NAME_TOO_LONG, NAME_BAD_BYTE };

// The fatal report of a product key that cannot be opened names the location
// "command" and this line: part of the program's output, not a line of this file.
enum { REPORT_LINE_PRODUCT_KEY = 507 };

static const char UninstallKeyFormat[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s %s";

// Takes the next name of the file list into name; returns where the one
// after it begins. A ',' ends the name and is passed over; a control byte
// ends the list and is left. *status tells a name cut to the buffer and one
// that holds a byte 0x80..0xFF (read on to its end, so that the names after
// it are still found).
static const char *TakeListName(const char *list, char *name, int size, int *status)
{
    int length = ListNameLength(list);
    *status = CopyField(name, size, list, length) ? NAME_WHOLE : NAME_TOO_LONG;
    for (int i = 0; i < length; i++)
        if (!IsFieldByte((unsigned char)list[i]))
            *status = NAME_BAD_BYTE;
    return list[length] == ',' ? list + length + 1 : list + length;
}

// Removes the file that a script name stands for with the function given. A
// name that was cut, by its buffer or by a byte outside text, and an
// expansion too long for the file functions are left alone, and counted as
// not removed: cut short, the name would be another file.
static int RemoveScriptFile(const InstallScript *script, Removal *removal, const char *name, int status,
                            int (*removeFile)(Removal *removal, const char *path, const char *base))
{
    if (status == NAME_BAD_BYTE) {
        LogPrint("Bad character in file name '%s'\n", name);
        CountNotRemoved(removal);
        return 0;
    }
    char path[PATH_SIZE];
    char base[PATH_SIZE];
    ExpandPathFrom(script, name, path, sizeof path, base, sizeof base);
    if (!(status == NAME_WHOLE ? PathFitsSystem(path, name) : RefuseLongPath(name))) {
        CountNotRemoved(removal);
        return 0;
    }
    return removeFile(removal, path, base);
}

static int NameStatus(int cut)
{
    return cut ? NAME_TOO_LONG : NAME_WHOLE;
}

// An uninstall entry is the machine's, or the user's for an install for
// one user only.
static const int EntryRoots[] = {REG_ROOT_LOCAL_MACHINE, REG_ROOT_CURRENT_USER};

static const char *RootName(int root)
{
    return root == REG_ROOT_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Replaces installPath with the key's value of that name when it is there;
// 0 when it is not.
static int ReadInstallPath(InstallScript *script, int root, const char *path, const char *name)
{
    RegKey key = 0;
    if (!RegOpen(&key, root, path)) {
        SetLocation("command", REPORT_LINE_PRODUCT_KEY);
        FatalError("Unable to open key '%s'\n", path);
    }
    int found = TakeInstallPath(script, key, name);
    RegClose(&key);
    return found;
}

// The product key is in the registry of the user who installed; a
// deployment runs the uninstall as another account, which finds it under
// the machine's key when the install was made for every user, or else
// finds the folder in the uninstall entry's InstallLocation. 0 when none of
// them is there.
static int FindProductFolder(InstallScript *script)
{
    if (RegKeyExists(REG_ROOT_CURRENT_USER, script->registryPath)) {
        ReadInstallPath(script, REG_ROOT_CURRENT_USER, script->registryPath, "Install Path");
        return 1;
    }
    // Whoever reads it can then look for the key themselves.
    LogPrint("Product key not found 'HKEY_CURRENT_USER\\%s'\n", script->registryPath);
    if (RegKeyExists(REG_ROOT_LOCAL_MACHINE, script->registryPath)) {
        LogPrint("Product key found 'HKEY_LOCAL_MACHINE\\%s'\n", script->registryPath);
        ReadInstallPath(script, REG_ROOT_LOCAL_MACHINE, script->registryPath, "Install Path");
        return 1;
    }
    char entry[MESSAGE_SIZE];
    TextFormat(entry, sizeof entry, UninstallKeyFormat, script->companyName, script->productName);
    for (int root : EntryRoots)
        if (RegKeyExists(root, entry) && ReadInstallPath(script, root, entry, "InstallLocation")) {
            LogPrint("Install location from '%s\\%s'\n", RootName(root), entry);
            return 1;
        }
    return 0;
}

// Ends the run before anything is removed, with the notice given.
static int Refuse(InstallScript *script, const char *message, int outcome)
{
    ShowNotice(message, 0);
    script->mode = MODE_NONE;
    script->outcome = outcome;
    return 1;
}

int CmdInstall(InstallScript *script, const char *arguments, int *consumed)
{
    (void)arguments;
    (void)consumed;
    if (script->mode != MODE_UNINSTALL)
        return 1;

    char message[MESSAGE_SIZE];
    // A script without names is not asked about "  ".
    char product[PRODUCT_LABEL_SIZE];
    ScriptProductLabel(script, "this product", product, sizeof product);
    // A second uninstall of the same product would ask, remove and report
    // alongside this one.
    if (!ClaimProductLock(script->companyName, script->productName)) {
        TextFormat(message, sizeof message, "The uninstall of %s is already running.", product);
        return Refuse(script, message, OUTCOME_BUSY);
    }
    TextFormat(message, sizeof message, "Are you sure you want to uninstall %s?", product);
    if (!AskYesNo(message, 0)) {
        script->mode = MODE_NONE;
        script->outcome = OUTCOME_DECLINED;
        return 1;
    }
    if (script->registryPath[0] && !FindProductFolder(script)) {
        TextFormat(message, sizeof message,
                   "Unable to find previous installation; files could not be removed.\n\n"
                   "Registry key looked for: HKEY_CURRENT_USER\\%s",
                   script->registryPath);
        return Refuse(script, message, OUTCOME_NOT_INSTALLED);
    }
    // Names without a macro are removed from the product folder, which comes
    // from a value that any program of the user can write.
    if (!IsProductFolderAllowed(script->installPath)) {
        TextFormat(message, sizeof message,
                   "The installation folder \"%s\" is not a folder that the uninstaller may remove files "
                   "from, so nothing was removed.",
                   script->installPath);
        return Refuse(script, message, OUTCOME_REFUSED);
    }
    // A folder that is not there (a name the system does not know, a share
    // out of reach) would make every listed file look absent.
    if (!FolderIsPresent(script->installPath)) {
        LogPrint("Product folder not found '%s'\n", script->installPath);
        TextFormat(message, sizeof message,
                   "The installation folder \"%s\" cannot be found or reached, so nothing was removed.",
                   script->installPath);
        return Refuse(script, message, OUTCOME_REFUSED);
    }

    // The removal begins here for the run; DONE and the exit code read what
    // it left.
    Removal *removal = ScriptRemoval(script);
    ProgressShow(1);
    const char *list = script->fileList;
    // A move of the bar costs more than the removal of a small file: it
    // moves as time passes, not with each percent of the files.
    for (int i = 0; i < script->fileCount; i++) {
        ProgressAdvance((double)i / script->fileCount * 100.0);
        char name[PATH_SIZE];
        int status;
        list = TakeListName(list, name, sizeof name, &status);
        RemoveScriptFile(script, removal, name, status, RemoveFileFrom);
    }
    if (script->uninstallName[0])
        RemoveScriptFile(script, removal, script->uninstallName, NameStatus(script->uninstallNameCut),
                         RemoveProgramFile);
    if (script->installName[0])
        RemoveScriptFile(script, removal, script->installName, NameStatus(script->installNameCut),
                         RemoveFileFrom);
    script->runAfter[0] = 0;
    script->outcome = OUTCOME_REMOVED;
    ProgressShow(0);
    return 1;
}

// Removes the product's uninstall entries, the machine's and the user's;
// when something of the product was not removed they are kept, so that the
// uninstall can be run again from the list: 1 then.
static int RemoveUninstallEntries(const InstallScript *script, Removal *removal, int failed)
{
    char key[MESSAGE_SIZE];
    TextFormat(key, sizeof key, UninstallKeyFormat, script->companyName, script->productName);
    int kept = 0;
    for (int root : EntryRoots) {
        if (!RegKeyExists(root, key))
            continue;
        if (failed) {
            LogPrint("Uninstall entry kept '%s\\%s'\n", RootName(root), key);
            kept = 1;
        } else if (!RegRemoveKey(root, key)) {
            CountNotRemoved(removal);
        }
    }
    return kept;
}

int CmdDone(InstallScript *script, const char *arguments, int *consumed)
{
    if (script->mode == MODE_UNINSTALL) {
        Removal *removal = ScriptRemoval(script);
        int queued, failed;
        RemovalLeftovers(removal, &queued, &failed);
        int kept = script->uninstallName[0] && RemoveUninstallEntries(script, removal, failed);
        RemovalLeftovers(removal, &queued, &failed);
        char unused[SCRIPT_FIELD_SIZE];
        ReadField(arguments, ScriptTextEnd(script), unused, sizeof unused, consumed);
        // Formatted beside the script's text field, which is too small for
        // two long names and the sentence.
        char farewell[MESSAGE_SIZE];
        char product[PRODUCT_LABEL_SIZE];
        ScriptProductLabel(script, "The product", product, sizeof product);
        TextFormat(farewell, sizeof farewell, "%s has been uninstalled!", product);
        if (queued)
            TextAppendBounded(farewell, "\nSome files are in use and will be removed when Windows restarts.",
                              sizeof farewell);
        if (failed)
            TextAppendBounded(farewell, "\nSome files or entries could not be removed.", sizeof farewell);
        if (kept)
            TextAppendBounded(farewell,
                              "\nIts entry stays in the list of installed programs, so that the uninstall "
                              "can be run again.",
                              sizeof farewell);
        ShowNotice(farewell, "Uninstaller...");
        script->text[0] = 0;
    }
    if (IsRegistrationMode(script->mode) && script->registerShortcut[0])
        RemoveFileAndFolders(ScriptRemoval(script), script->registerShortcut);
    if (script->mode == MODE_UPDATE)
        RunUpdate(script->ownerWindow, script);
    if (script->runAfter[0]) {
        unsigned int exitCode;
        RunProgram(script->runAfter, "", 0, &exitCode);
    }
    return 1;
}
