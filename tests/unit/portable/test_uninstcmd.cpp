// INSTALL and DONE against the native doubles: the calls they make, in
// order, for each mode and answer, and the script fields they change. The
// message boxes block under Wine, so these run natively only; the scenario
// tests drive the same commands through the real windows.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

#include "basalt/registry.h"
#include "basalt/text.h"
#include "iscript/uninstall/handlers.h"
#include "unit/portable/script_helpers.h"

namespace
{

const char ProductKey[] = "Software\\Brightwater Labs\\Tidemark Notes";
const char EntryKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brightwater Labs Tidemark Notes";
// The expected calls are the function's name with its arguments in brackets, parted by '|'. They
// are compared whole, so a changed message or title in a command must be changed here too.
const char LOCK[] = "ClaimProductLock(Brightwater Labs|Tidemark Notes)";
const char QUESTION[] =
    "AskYesNo(Are you sure you want to uninstall Brightwater Labs Tidemark Notes?|Uninstall...)";
const char FAREWELL[] = "ShowNotice(Brightwater Labs Tidemark Notes has been uninstalled!|Uninstaller...)";
const char FOLDER[] = "C:\\Program Files\\Tidemark\\";

class UninstallCommands : public HostCommandTest
{
  protected:
    void SetUp() override
    {
        // The base must run first, since it prepares the script that the next lines fill.
        HostCommandTest::SetUp();
        TextCopy(script.companyName, "Brightwater Labs");
        TextCopy(script.productName, "Tidemark Notes");
        TextCopy(script.installPath, "C:\\Built\\");
    }

    void UseList(const std::string &names, int count)
    {
        list = names;
        script.fileList = list.c_str();
        script.fileCount = count;
    }
    void InstallProduct(const char *installPath = FOLDER)
    {
        TextCopy(script.registryPath, ProductKey);
        HostRegistrySetString(REG_ROOT_CURRENT_USER, ProductKey, "Install Path", installPath);
    }
    int Install()
    {
        int result = Run(CmdInstall, "\r\n");
        EXPECT_EQ(consumed, 0);
        return result;
    }

    std::string list;
};

// A listed name, removed with the folder that it starts from.
std::string Removed(const std::string &path, const std::string &base = "C:\\Built\\")
{
    return "RemoveFileFrom(" + path + "|" + base + ")";
}

std::string RemovedShortcut(const std::string &path)
{
    return "RemoveFileAndFolders(" + path + ")";
}

// In the other modes INSTALL still returns 1 but leaves runAfter alone, which a real uninstall
// empties. HostCalls is not cleared between modes, so a call made in one mode also fails those
// after it.
TEST_F(UninstallCommands, InstallActsInUninstallModeOnly)
{
    UseList("a.txt", 1);
    for (int mode : {MODE_NONE, MODE_REGISTER, MODE_REGISTER_APP, MODE_REGISTER_INSTALLER, MODE_UPDATE}) {
        script.mode = mode;
        TextCopy(script.runAfter, "notes.exe");
        EXPECT_EQ(Install(), 1);
        EXPECT_EQ(HostCalls, std::vector<std::string>{}) << "mode " << mode;
        EXPECT_EQ(script.mode, mode);
        EXPECT_STREQ(script.runAfter, "notes.exe");
    }
}

// The lock is claimed before the question is asked. Declining sets MODE_NONE, and in that mode
// DONE shows no farewell and consumes nothing, so the rest of the script does not report an
// uninstall.
TEST_F(UninstallCommands, NoAnswerRemovesNothingAndEndsTheUninstall)
{
    InstallProduct();
    UseList("a.txt", 1);
    HostAskYesNoAnswer = 0;
    EXPECT_EQ(Install(), 1);
    EXPECT_EQ(HostCalls, (std::vector<std::string>{LOCK, QUESTION}));
    EXPECT_EQ(script.mode, MODE_NONE);
}

// A lock that is already held ends the command before the question, so the second run cannot reach
// the file list.
TEST_F(UninstallCommands, SecondUninstallOfTheProductAsksNothingAndEnds)
{
    InstallProduct();
    UseList("a.txt", 1);
    HostProductLockHeld = 1;
    EXPECT_EQ(Install(), 1);
    EXPECT_EQ(HostCalls, (std::vector<std::string>{
                             LOCK, "ShowNotice(The uninstall of Brightwater Labs Tidemark Notes is already "
                                   "running.|Uninstall problem...)"}));
    EXPECT_EQ(script.mode, MODE_NONE);
}

TEST_F(UninstallCommands, MissingProductKeyRemovesNothingAndNamesTheKey)
{
    StartLog(DIAG_LOGFILE);
    TextCopy(script.registryPath, ProductKey);
    UseList("a.txt", 1);
    EXPECT_EQ(Install(), 1);
    EXPECT_EQ(HostCalls,
              (std::vector<std::string>{
                  LOCK, QUESTION,
                  "ShowNotice(Unable to find previous installation; files could not be removed.\n\n"
                  "Registry key looked for: HKEY_CURRENT_USER\\Software\\Brightwater Labs\\Tidemark "
                  "Notes|Uninstall problem...)"}));
    EXPECT_EQ(script.mode, MODE_NONE);
    EXPECT_EQ(
        LogContent(),
        LogLines("Product key not found 'HKEY_CURRENT_USER\\Software\\Brightwater Labs\\Tidemark Notes'\n"));
}

// The messages name the product as the script does: a missing name leaves
// no gap, and a script without names is asked about "this product".
TEST_F(UninstallCommands, MessagesWordedForTheNamesGiven)
{
    struct Case {
        const char *company;
        const char *product;
        const char *question;
        const char *busy;
    } cases[] = {
        {"Brightwater Labs", "", "Are you sure you want to uninstall Brightwater Labs?",
         "The uninstall of Brightwater Labs is already running."},
        {"", "Tidemark Notes", "Are you sure you want to uninstall Tidemark Notes?",
         "The uninstall of Tidemark Notes is already running."},
        {"", "", "Are you sure you want to uninstall this product?",
         "The uninstall of this product is already running."},
    };
    for (const Case &c : cases) {
        TextCopy(script.companyName, c.company);
        TextCopy(script.productName, c.product);
        for (int busy : {0, 1}) {
            HostDoublesReset();
            HostAskYesNoAnswer = 0;
            HostProductLockHeld = busy;
            script.mode = MODE_UNINSTALL;
            EXPECT_EQ(Install(), 1);
            ASSERT_EQ(HostCalls.size(), 2u);
            EXPECT_EQ(HostCalls[1], busy ? std::string("ShowNotice(") + c.busy + "|Uninstall problem...)"
                                         : std::string("AskYesNo(") + c.question + "|Uninstall...)");
        }
    }
}

TEST_F(UninstallCommands, RemovesTheListFromTheRegisteredFolderWithProgress)
{
    InstallProduct();
    TextCopy(script.uninstallName, "uninst.exe");
    TextCopy(script.installName, "$4install.log");
    TextCopy(script.runAfter, "notes.exe");
    // An empty name stands for the folder itself; "$2" starts from the
    // system folder; the list's field ends at the carriage return.
    UseList("a.txt,,$2\\b.dll\r\nINSTALL:", 3);
    EXPECT_EQ(Install(), 1);
    EXPECT_EQ(HostCalls,
              (std::vector<std::string>{
                  LOCK, QUESTION, "ProgressShow(1)", "ProgressAdvance(0.00)",
                  Removed("C:\\Program Files\\Tidemark\\a.txt", FOLDER), "ProgressAdvance(33.33)",
                  Removed(FOLDER, FOLDER), "ProgressAdvance(66.67)",
                  Removed("C:\\WINDOWS\\SYSTEM\\b.dll", "C:\\WINDOWS\\SYSTEM\\"),
                  // The uninstaller's own file, in use while the program
                  // that started the uninstall waits, is moved aside.
                  "RemoveProgramFile(C:\\Program Files\\Tidemark\\uninst.exe|" + std::string(FOLDER) + ")",
                  Removed("C:\\TEMP\\install.log", "C:\\TEMP\\"), "ProgressShow(0)"}));
    EXPECT_STREQ(script.installPath, FOLDER);
    EXPECT_STREQ(script.runAfter, "");
    EXPECT_EQ(script.mode, MODE_UNINSTALL);
}

// The count is what INSTALL is told, and the removed paths are plain, to be wrapped by Removed()
// before the comparison.
struct ListCase {
    const char *name;
    std::string list;
    int count;
    std::vector<std::string> removed;
};

TEST_F(UninstallCommands, SplitsTheListAtCommasAndRefusesSpoiledNames)
{
    const ListCase cases[] = {
        {"no list", "", 0, {}},
        {"one name", "a.txt", 1, {"C:\\Built\\a.txt"}},
        {"blanks kept", " a b.txt ,c", 2, {"C:\\Built\\ a b.txt ", "C:\\Built\\c"}},
        {"trailing comma", "a,", 2, {"C:\\Built\\a", "C:\\Built\\"}},
        // A control byte ends the list.
        {"control byte",
         "a\x01"
         "b,c",
         1,
         {"C:\\Built\\a"}},
        // A name holding a byte 0x80..0xFF is no name of the product: it is
        // left alone, and the names after it are still removed.
        {"accented byte",
         "readme.txt,lic\xE9nse.txt,notes.exe",
         3,
         {"C:\\Built\\readme.txt", "C:\\Built\\notes.exe"}},
        {"accented byte last", "a,\xE9", 2, {"C:\\Built\\a"}},
    };
    for (const ListCase &c : cases) {
        SetUp();
        // The count as FILE LIST makes it from the field.
        Run(CmdFileList, c.list + "\r\n");
        EXPECT_EQ(script.fileCount, c.list.empty() ? 1 : c.count) << c.name;
        UseList(c.list, c.count);
        Install();
        std::vector<std::string> removed;
        for (const std::string &call : HostCalls)
            if (call.rfind("RemoveFileFrom(", 0) == 0)
                removed.push_back(call);
        std::vector<std::string> expected;
        for (const std::string &path : c.removed)
            expected.push_back(Removed(path));
        EXPECT_EQ(removed, expected) << c.name;
        EXPECT_EQ(HostCalls.back(), "ProgressShow(0)") << c.name;
    }
}

TEST_F(UninstallCommands, CutNamesAreLoggedAndNotRemoved)
{
    StartLog(DIAG_LOGFILE);
    const std::string cut(SCRIPT_FIELD_SIZE + 20, 'u');
    // Read through their commands, as the script gives them.
    Run(CmdUninstallName, cut + "\r\n");
    Run(CmdInstallName, "install.log\r\n");
    UseList("lic\xE9nse.txt", 1);
    Install();
    std::vector<std::string> removed;
    for (const std::string &call : HostCalls)
        if (call.rfind("RemoveFileFrom(", 0) == 0)
            removed.push_back(call);
    EXPECT_EQ(removed, std::vector<std::string>{Removed("C:\\Built\\install.log")});
    std::string log = LogContent();
    EXPECT_NE(log.find("Bad character in file name 'lic\xE9nse.txt'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Path too long for '" + cut.substr(0, SCRIPT_FIELD_SIZE - 1) + "'\n"),
              std::string::npos)
        << log;

    // The same names whole are removed.
    HostCalls.clear();
    Run(CmdUninstallName, "uninst.exe\r\n");
    Install();
    EXPECT_NE(
        std::find(HostCalls.begin(), HostCalls.end(), "RemoveProgramFile(C:\\Built\\uninst.exe|C:\\Built\\)"),
        HostCalls.end());
}

TEST_F(UninstallCommands, KeyWithoutInstallPathKeepsTheBuiltFolder)
{
    TextCopy(script.registryPath, ProductKey);
    HostRegistryCreateKey(REG_ROOT_CURRENT_USER, ProductKey);
    UseList("a.txt", 1);
    Install();
    EXPECT_EQ(HostCalls[4], Removed("C:\\Built\\a.txt"));
}

// The product folder comes from a value that any program of the user can
// write: folders of the system, relative and cut paths are refused, and
// nothing is removed.
TEST_F(UninstallCommands, FoldersOutsideAProductAreRefused)
{
    const std::string cut = "C:\\Program Files\\" + std::string(140, 'p') + "\\" + std::string(20, 'q');
    const std::string allowed = "";
    std::string bytesLong = "C:\\Program Files\\";
    for (int i = 0; i < 50; i++)
        bytesLong += "\xE6\xBC\xA2";
    bytesLong += "\\";
    // The value, and the folder that the refusal names ("" for an allowed one).
    const struct {
        const char *name;
        std::string value;
        std::string refused;
    } cases[] = {
        {"product folder", "C:\\Program Files\\Tidemark\\", allowed},
        {"without its backslash", "C:\\Program Files\\Tidemark", allowed},
        {"on a share", "\\\\server\\apps\\Tidemark\\", allowed},
        {"inside the profile", "C:\\Users\\tester\\AppData\\Tidemark\\", allowed},
        {"empty", "", "\"\""},
        {"relative", "Tidemark Notes\\", "\"Tidemark Notes\\\""},
        {"drive-relative", "C:", "\"C:\\\""},
        {"drive root", "C:\\", "\"C:\\\""},
        {"share root", "\\\\server\\apps\\", "\"\\\\server\\apps\\\""},
        {"Windows", "C:\\WINDOWS\\", "\"C:\\WINDOWS\\\""},
        {"inside Windows", "C:\\windows\\system\\", "\"C:\\windows\\system\\\""},
        {"Program Files", "C:\\Program Files", "\"C:\\Program Files\\\""},
        {"Common Files", "C:\\Program Files\\Common Files\\", "\"C:\\Program Files\\Common Files\\\""},
        {"profile", "C:\\Users\\Tester\\", "\"C:\\Users\\Tester\\\""},
        {"above the profile", "C:\\Users\\", "\"C:\\Users\\\""},
        {"Documents", "C:\\Users\\tester\\Documents\\", "\"C:\\Users\\tester\\Documents\\\""},
        {"Programs", "C:\\Start Menu\\Programs\\", "\"C:\\Start Menu\\Programs\\\""},
        {"cut to the field", cut, "\"\""},
        // 60 characters in all, 168 bytes of UTF-8: cut to the field it would be another folder.
        {"fits in characters, not in bytes", bytesLong, "\"\""},
        {"a profile outside ASCII, in another case", "c:\\users\\\xC3\xA9lodie\\",
         "\"c:\\users\\\xC3\xA9lodie\\\""},
        {"inside that profile", "C:\\Users\\\xC3\xA9lodie\\AppData\\Tidemark\\", allowed},
    };
    for (const auto &c : cases) {
        SetUp();
        InstallProduct(c.value.c_str());
        UseList("readme.txt", 1);
        EXPECT_EQ(Install(), 1);
        if (c.refused.empty()) {
            EXPECT_EQ(HostCalls.back(), "ProgressShow(0)") << c.name;
            EXPECT_EQ(script.outcome, OUTCOME_REMOVED) << c.name;
            continue;
        }
        EXPECT_EQ(HostCalls,
                  (std::vector<std::string>{
                      LOCK, QUESTION,
                      "ShowNotice(The installation folder " + c.refused +
                          " is not a folder that the uninstaller may remove files from, so nothing "
                          "was removed.|Uninstall problem...)"}))
            << c.name;
        EXPECT_EQ(script.mode, MODE_NONE) << c.name;
        EXPECT_EQ(script.outcome, OUTCOME_REFUSED) << c.name;
    }
}

// A path cut to fit would name another file, so a name whose path does not
// fit the file functions is logged and left alone.
TEST_F(UninstallCommands, PathTooLongForTheFileFunctionsIsNotRemoved)
{
    // "C:\Built\" and 250 characters make the longest path that fits.
    const std::string fits = std::string(250, 'f');
    UseList(fits + "," + std::string(251, 'n') + "," + std::string(400, 'm') + ",ok", 4);
    Install();
    std::vector<std::string> removed;
    for (const std::string &call : HostCalls)
        if (call.rfind("RemoveFileFrom(", 0) == 0)
            removed.push_back(call);
    EXPECT_EQ(removed, (std::vector<std::string>{Removed("C:\\Built\\" + fits), Removed("C:\\Built\\ok")}));
}

// The product folder must be there before anything is removed: a name the
// system does not know, or a share out of reach, would make every listed
// file look absent.
TEST_F(UninstallCommands, AMissingProductFolderIsRefused)
{
    for (bool missing : {true, false}) {
        SetUp();
        StartLog(DIAG_LOGFILE);
        if (missing)
            HostMissingFolders.push_back(FOLDER);
        InstallProduct();
        UseList("readme.txt", 1);
        EXPECT_EQ(Install(), 1);
        if (!missing) {
            EXPECT_NE(std::find(HostCalls.begin(), HostCalls.end(),
                                Removed(std::string(FOLDER) + "readme.txt", FOLDER)),
                      HostCalls.end());
            EXPECT_EQ(script.outcome, OUTCOME_REMOVED);
            continue;
        }
        EXPECT_EQ(HostCalls,
                  (std::vector<std::string>{
                      LOCK, QUESTION,
                      "ShowNotice(The installation folder \"C:\\Program Files\\Tidemark\\\" cannot be "
                      "found or reached, so nothing was removed.|Uninstall problem...)"}));
        EXPECT_EQ(script.mode, MODE_NONE);
        EXPECT_EQ(script.outcome, OUTCOME_REFUSED);
        EXPECT_NE(LogContent().find("Product folder not found 'C:\\Program Files\\Tidemark\\'\n"),
                  std::string::npos)
            << LogContent();
    }
}

// A name left alone because it is spoiled or too long is not removed, and
// counts so: the run then ends as one that left something.
TEST_F(UninstallCommands, RefusedNamesCountAsNotRemoved)
{
    const struct {
        const char *name;
        std::string list;
        int count;
        int notRemoved;
    } cases[] = {
        {"whole names", "a.txt,b.txt", 2, 0},
        {"a byte outside text", "a.txt,lic\xE9nse.txt", 2, 1},
        {"too long for the file functions", std::string(251, 'n') + ",a.txt", 2, 1},
        {"both", std::string(251, 'n') + ",\xE9", 2, 2},
    };
    for (const auto &c : cases) {
        SetUp();
        UseList(c.list, c.count);
        Install();
        EXPECT_EQ(HostFailedFiles, c.notRemoved) << c.name;
    }
    SetUp();
    Run(CmdUninstallName, std::string(SCRIPT_FIELD_SIZE + 20, 'u') + "\r\n");
    Install();
    EXPECT_EQ(HostFailedFiles, 1) << "a cut name of the uninstaller";
}

// An uninstall run as another account (a deployment tool's) finds no
// product key of its own user: the machine's key, then the InstallLocation
// of the product's uninstall entry, tell the folder.
TEST_F(UninstallCommands, TheProductFolderIsFoundForAnotherAccount)
{
    const std::string notFound =
        "Product key not found 'HKEY_CURRENT_USER\\Software\\Brightwater Labs\\Tidemark Notes'\n";
    const struct {
        const char *name;
        int root;           // where the key is made
        const char *key;    // ProductKey or EntryKey
        const char *value;  // the value written, or null
        std::string folder; // the folder removed from; "" when none is found
        std::string log;
    } cases[] = {
        {"the user's product key", REG_ROOT_CURRENT_USER, ProductKey, "Install Path", "C:\\Mine\\", ""},
        {"the machine's product key", REG_ROOT_LOCAL_MACHINE, ProductKey, "Install Path", "C:\\Machine\\",
         notFound + "Product key found 'HKEY_LOCAL_MACHINE\\Software\\Brightwater Labs\\Tidemark Notes'\n"},
        {"the machine's key without the value keeps the built folder", REG_ROOT_LOCAL_MACHINE, ProductKey,
         nullptr, "C:\\Built\\",
         notFound + "Product key found 'HKEY_LOCAL_MACHINE\\Software\\Brightwater Labs\\Tidemark Notes'\n" +
             "Unable to get registry 'Install Path' String\n"},
        {"the machine's entry", REG_ROOT_LOCAL_MACHINE, EntryKey, "InstallLocation", "C:\\Entry\\",
         notFound + "Install location from 'HKEY_LOCAL_MACHINE\\" + EntryKey + "'\n"},
        {"the user's entry", REG_ROOT_CURRENT_USER, EntryKey, "InstallLocation", "C:\\Entry\\",
         notFound + "Install location from 'HKEY_CURRENT_USER\\" + EntryKey + "'\n"},
        {"an entry without InstallLocation", REG_ROOT_LOCAL_MACHINE, EntryKey, nullptr, "",
         notFound + "Unable to get registry 'InstallLocation' String\n"},
        {"an entry with another value", REG_ROOT_LOCAL_MACHINE, EntryKey, "Install Path", "",
         notFound + "Unable to get registry 'InstallLocation' String\n"},
    };
    for (const auto &c : cases) {
        SetUp();
        StartLog(DIAG_LOGFILE);
        TextCopy(script.registryPath, ProductKey);
        HostRegistryCreateKey(c.root, c.key);
        if (c.value)
            HostRegistrySetString(c.root, c.key, c.value,
                                  c.folder.empty() ? "C:\\Wrong\\" : c.folder.c_str());
        UseList("a.txt", 1);
        Install();
        if (c.folder.empty()) {
            EXPECT_EQ(script.outcome, OUTCOME_NOT_INSTALLED) << c.name;
            EXPECT_EQ(HostCalls.size(), 3u) << c.name;
        } else {
            EXPECT_EQ(script.outcome, OUTCOME_REMOVED) << c.name;
            EXPECT_NE(std::find(HostCalls.begin(), HostCalls.end(), Removed(c.folder + "a.txt", c.folder)),
                      HostCalls.end())
                << c.name;
        }
        EXPECT_EQ(LogContent(), LogLines(c.log)) << c.name;
        EXPECT_EQ(HostRegistryOpenHandles(), 0) << c.name;
    }
}

// Takes over the product names and folder of the INSTALL tests, but runs DONE directly, so the
// state that INSTALL would leave is set by hand.
class DoneCommand : public UninstallCommands
{
  protected:
    // The default of 1 fits uninstall mode with an empty argument; in the other modes DONE
    // consumes nothing and the caller must pass 0.
    int Done(const char *arguments = "\r\n", int expectedConsumed = 1)
    {
        int result = Run(CmdDone, arguments);
        EXPECT_EQ(consumed, expectedConsumed);
        return result;
    }
};

TEST_F(DoneCommand, UninstallRemovesTheEntryAndSaysSo)
{
    HostRegistryCreateKey(REG_ROOT_LOCAL_MACHINE, EntryKey);
    TextCopy(script.uninstallName, "uninst.exe");
    TextCopy(script.text, "scratch");
    EXPECT_EQ(Done("unused\r\n", 7), 1);
    EXPECT_FALSE(HostRegistryKeyExists(REG_ROOT_LOCAL_MACHINE, EntryKey));
    EXPECT_EQ(HostCalls, std::vector<std::string>{FAREWELL});
    EXPECT_STREQ(script.text, "");
}

TEST_F(DoneCommand, EntryStaysWithoutUninstallName)
{
    HostRegistryCreateKey(REG_ROOT_LOCAL_MACHINE, EntryKey);
    Done();
    EXPECT_TRUE(HostRegistryKeyExists(REG_ROOT_LOCAL_MACHINE, EntryKey));
    EXPECT_EQ(HostCalls, std::vector<std::string>{FAREWELL});
}

TEST_F(DoneCommand, FarewellWithoutNamesNamesNoGap)
{
    const struct {
        const char *company;
        const char *product;
        const char *notice;
    } cases[] = {
        {"", "Tidemark Notes", "ShowNotice(Tidemark Notes has been uninstalled!|Uninstaller...)"},
        {"", "", "ShowNotice(The product has been uninstalled!|Uninstaller...)"},
    };
    for (const auto &c : cases) {
        HostDoublesReset();
        TextCopy(script.companyName, c.company);
        TextCopy(script.productName, c.product);
        Done();
        EXPECT_EQ(HostCalls, std::vector<std::string>{c.notice});
    }
}

// Deleting an entry that is already gone changes neither the result nor the notice.
TEST_F(DoneCommand, MissingEntryIsNotAFailure)
{
    TextCopy(script.uninstallName, "uninst.exe");
    EXPECT_EQ(Done(), 1);
    EXPECT_EQ(HostCalls, std::vector<std::string>{FAREWELL});
}

// An empty runAfter means that no program is started. Consumed is 1 in the uninstall rows and 0 in
// the rest.
struct DoneCase {
    int mode;
    const char *runAfter;
    std::vector<std::string> calls;
    int consumed;
};

TEST_F(DoneCommand, EachModeFinishesItsOwnWork)
{
    const std::string shortcut = "C:\\Start Menu\\Programs\\Tidemark\\Register.lnk";
    const DoneCase cases[] = {
        {MODE_UNINSTALL, "", {FAREWELL}, 1},
        {MODE_UNINSTALL, "C:\\notes.exe", {FAREWELL, "RunProgram(C:\\notes.exe||0)"}, 1},
        {MODE_NONE, "", {}, 0},
        {MODE_NONE, "C:\\notes.exe", {"RunProgram(C:\\notes.exe||0)"}, 0},
        {MODE_REGISTER, "", {RemovedShortcut(shortcut)}, 0},
        {MODE_REGISTER_APP, "", {RemovedShortcut(shortcut)}, 0},
        {MODE_REGISTER_INSTALLER,
         "C:\\notes.exe",
         {RemovedShortcut(shortcut), "RunProgram(C:\\notes.exe||0)"},
         0},
        {MODE_UPDATE, "", {"RunUpdate(none|http://updates.example.test/v.txt)"}, 0},
        {MODE_UPDATE,
         "C:\\notes.exe",
         {"RunUpdate(none|http://updates.example.test/v.txt)", "RunProgram(C:\\notes.exe||0)"},
         0},
    };
    for (const DoneCase &c : cases) {
        SetUp();
        script.mode = c.mode;
        TextCopy(script.registerShortcut, shortcut.c_str());
        TextCopy(script.runAfter, c.runAfter);
        TextCopy(script.updateUrl, "http://updates.example.test/v.txt");
        EXPECT_EQ(Done("\r\n", c.consumed), 1);
        EXPECT_EQ(HostCalls, c.calls) << "mode " << c.mode << " runAfter " << c.runAfter;
    }
}

TEST_F(DoneCommand, TheNoticeTellsWhatWasLeft)
{
    const struct {
        int queued, failed;
        std::string lines;
    } cases[] = {
        {0, 0, ""},
        {2, 0, "\nSome files are in use and will be removed when Windows restarts."},
        {0, 1, "\nSome files or entries could not be removed."},
        {1, 1,
         "\nSome files are in use and will be removed when Windows restarts.\nSome files or entries could "
         "not be removed."},
    };
    for (const auto &c : cases) {
        SetUp();
        HostQueuedFiles = c.queued;
        HostFailedFiles = c.failed;
        Done();
        EXPECT_EQ(HostCalls, std::vector<std::string>{"ShowNotice(Brightwater Labs Tidemark Notes has been "
                                                      "uninstalled!" +
                                                      c.lines + "|Uninstaller...)"});
    }
}

// An entry left in the list of installed programs is no finished
// uninstall: it counts like a file that could not be removed.
TEST_F(DoneCommand, AnEntryThatCannotBeRemovedCounts)
{
    TextCopy(script.uninstallName, "uninst.exe");
    for (int refused : {0, 1}) {
        HostCalls.clear();
        HostFailedFiles = 0;
        HostRegistryCreateKey(REG_ROOT_LOCAL_MACHINE, EntryKey);
        HostRegistryRemovalFails = refused;
        Done();
        EXPECT_EQ(HostRegistryKeyExists(REG_ROOT_LOCAL_MACHINE, EntryKey), refused);
        EXPECT_EQ(HostFailedFiles, refused);
        EXPECT_EQ(HostCalls, std::vector<std::string>{std::string(FAREWELL).insert(
                                 strlen(FAREWELL) - strlen("|Uninstaller...)"),
                                 refused ? "\nSome files or entries could not be removed." : "")});
    }
}

// A per-user install has its entry in the user's list: DONE removes it as
// it does the machine's. When something of the product was left, both stay,
// so that the uninstall can be run again from the list, and the notice says
// so.
TEST_F(DoneCommand, EntriesGoOnlyWhenNothingWasLeft)
{
    const std::string kept =
        "\nIts entry stays in the list of installed programs, so that the uninstall can be "
        "run again.";
    const std::string failedLine = "\nSome files or entries could not be removed.";
    const struct {
        const char *name;
        std::vector<int> roots;
        int failed;
        std::string lines;
    } cases[] = {
        {"the machine's entry", {REG_ROOT_LOCAL_MACHINE}, 0, ""},
        {"the user's entry", {REG_ROOT_CURRENT_USER}, 0, ""},
        {"both", {REG_ROOT_LOCAL_MACHINE, REG_ROOT_CURRENT_USER}, 0, ""},
        {"the machine's entry, something left", {REG_ROOT_LOCAL_MACHINE}, 1, failedLine + kept},
        {"the user's entry, something left", {REG_ROOT_CURRENT_USER}, 2, failedLine + kept},
        {"no entry, something left", {}, 1, failedLine},
    };
    for (const auto &c : cases) {
        SetUp();
        StartLog(DIAG_LOGFILE);
        TextCopy(script.uninstallName, "uninst.exe");
        for (int root : c.roots)
            HostRegistryCreateKey(root, EntryKey);
        HostFailedFiles = c.failed;
        Done();
        for (int root : c.roots)
            EXPECT_EQ(HostRegistryKeyExists(root, EntryKey), c.failed != 0) << c.name << " root " << root;
        EXPECT_EQ(HostCalls, std::vector<std::string>{"ShowNotice(Brightwater Labs Tidemark Notes has been "
                                                      "uninstalled!" +
                                                      c.lines + "|Uninstaller...)"})
            << c.name;
        EXPECT_EQ(HostFailedFiles, c.failed) << c.name;
        std::string log = LogContent();
        for (int root : c.roots)
            EXPECT_EQ(
                log.find(std::string("Uninstall entry kept '") +
                         (root == REG_ROOT_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") +
                         EntryKey + "'\n") != std::string::npos,
                c.failed != 0)
                << c.name << log;
    }
}

// The joined name is 159 + 1 + 159 = 319 characters. The farewell grows to 341 and the entry's
// path to 371, and neither may be cut: a cut path would miss the entry, which would then stay.
TEST_F(DoneCommand, LongNamesKeepTheWholeMessage)
{
    TextCopy(script.companyName, std::string(159, 'c').c_str());
    TextCopy(script.productName, std::string(159, 'p').c_str());
    TextCopy(script.uninstallName, "uninst.exe");
    std::string entry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(159, 'c') +
                        " " + std::string(159, 'p');
    HostRegistryCreateKey(REG_ROOT_LOCAL_MACHINE, entry.c_str());
    Done();
    EXPECT_FALSE(HostRegistryKeyExists(REG_ROOT_LOCAL_MACHINE, entry.c_str()));
    // Stops the test here if there is no call, since the next line reads the first one.
    ASSERT_EQ(HostCalls.size(), 1u);
    EXPECT_EQ(HostCalls[0], "ShowNotice(" + std::string(159, 'c') + " " + std::string(159, 'p') +
                                " has been uninstalled!|Uninstaller...)");
    EXPECT_STREQ(script.text, "");
}

} // namespace
#endif
