// The setting commands: small scripts run through the runner, each checked
// against every text field of the script object, so that a field written
// beyond its end shows in its neighbour; INSTALL PATH with the Program Files
// folder, INSTALL DIR and the product's "Install Path" value.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "basalt/folders.h"
#include "basalt/registry.h"
#include "basalt/text.h"
#include "iscript/pathmacro.h"
#include "iscript/uninstall/handlers.h"
#include "unit/portable/script_helpers.h"
#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#else
#include "support/host/host_doubles.h"
#endif

namespace
{

const char ProductKey[] = "Software\\UninstallEngineTest";

// A pointer to the member array lets one loop read every listed field of a script. The name is
// both the key in Case::fields and the text shown on a mismatch.
struct TextField {
    char (InstallScript::*member)[SCRIPT_FIELD_SIZE];
    const char *name;
};

const TextField TextFields[] = {
    {&InstallScript::text, "text"},
    {&InstallScript::companyName, "companyName"},
    {&InstallScript::productName, "productName"},
    {&InstallScript::productVersion, "productVersion"},
    {&InstallScript::listServerText, "listServerText"},
    {&InstallScript::listServerText2, "listServerText2"},
    {&InstallScript::registryPath, "registryPath"},
    {&InstallScript::installPath, "installPath"},
    {&InstallScript::installDir, "installDir"},
    {&InstallScript::installName, "installName"},
    {&InstallScript::uninstallName, "uninstallName"},
    {&InstallScript::registerShortcut, "registerShortcut"},
    {&InstallScript::updateUrl, "updateUrl"},
};

// A missing key and a key without the value are separate cases, because the handler meets them at
// different steps, opening and reading.
enum { NO_KEY, KEY_WITHOUT_VALUE, KEY_WITH_VALUE };

// The tables fill this by position, which is why rows that need a registry value spell out the two
// zeros before it. A new member belongs at the end, or the values in those rows shift.
struct Case {
    const char *name;
    std::string bytes;
    std::map<std::string, std::string> fields; // every other text field stays empty
    int fileCount = 0;
    int listServerValue = 0;
    int productKey = NO_KEY;
    std::string installPathValue = "";
    int mode = MODE_UNINSTALL;
};

// The Program Files folder as the test knows it: the shell's own answer
// under Windows, the value the native doubles are given here.
std::string ProgramFiles()
{
#ifdef _WIN32
    char path[MAX_PATH] = "";
    SHGetFolderPathA(NULL, CSIDL_PROGRAM_FILES, NULL, 0, path);
    // The shell gives the folder without a closing backslash, but installPath always has one
    // between the folder and the product part.
    return std::string(path) + "\\";
#else
    // Must agree with the ProgramFilesDir value that SettingsTest::SetUp puts into the registry
    // doubles.
    return "C:\\Program Files\\";
#endif
}

std::string WindowsFolder()
{
    // Already ends in a backslash, as the rows with "{WIN}Tool\\" rely on.
    char path[320];
    GetWindowsFolder(path, sizeof path);
    return path;
}

// "{PF}" stands for the Program Files folder, "{WIN}" for the Windows folder;
// the result is cut to what a field holds.
std::string Expected(std::string text)
{
    // Only the first place of each name is replaced, which is enough for texts that begin with it.
    const std::pair<std::string, std::string> names[] = {{"{PF}", ProgramFiles()},
                                                         {"{WIN}", WindowsFolder()}};
    for (const auto &name : names) {
        size_t at = text.find(name.first);
        if (at != std::string::npos)
            text.replace(at, name.first.size(), name.second);
    }
    // One byte of a field belongs to the terminator.
    return text.substr(0, SCRIPT_FIELD_SIZE - 1);
}

std::string Long(char c, int length)
{
    return std::string((size_t)length, c);
}

std::string Repeat(const std::string &text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; i++)
        repeated += text;
    return repeated;
}

class SettingsTest : public EngineTest
{
  protected:
    void SetUp() override
    {
#ifndef _WIN32
        // The reset comes first, as it would otherwise wipe the value set next. The folder is
        // given without its backslash, so that adding it is tested too.
        HostDoublesReset();
        HostRegistrySetString(REG_ROOT_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                              "ProgramFilesDir", "C:\\Program Files");
#endif
        EngineTest::SetUp();
        CommandRegisterAll();
    }

    void TearDown() override
    {
        RegRemoveKey(REG_ROOT_CURRENT_USER, ProductKey);
        EngineTest::TearDown();
    }

    void Check(const Case &c)
    {
        SCOPED_TRACE(c.name);
        RegRemoveKey(REG_ROOT_CURRENT_USER, ProductKey);
        if (c.productKey != NO_KEY) {
            RegKey key;
            ASSERT_EQ(RegCreate(&key, REG_ROOT_CURRENT_USER, ProductKey), 1);
            if (c.productKey == KEY_WITH_VALUE)
                RegSetString(key, "Install Path", c.installPathValue.c_str());
            RegClose(&key);
        }
        InstallScript *script = LoadScript(c.bytes, c.mode);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(ScriptRun(script, nullptr), 1);
        for (const TextField &field : TextFields) {
            auto expected = c.fields.find(field.name);
            EXPECT_EQ(std::string(script->*field.member),
                      expected == c.fields.end() ? "" : Expected(expected->second))
                << field.name;
        }
        EXPECT_EQ(script->fileCount, c.fileCount);
        EXPECT_EQ(script->listServerValue, c.listServerValue);
        EXPECT_EQ(script->mode, c.mode);
        ScriptRelease(&script);
    }
};

// INSTALL SIZE has no expected field: it must be accepted and leave the checked ones alone. The
// '|' in TEXT is an ordinary character and does not split the value.
TEST_F(SettingsTest, PlainSettingsAreStoredUnchanged)
{
    Case c;
    c.name = "plain";
    c.bytes = Command("COMPANY NAME", {"Brightwater Labs"}) + Command("PRODUCT NAME", {"Tidemark Notes"}) +
              Command("PRODUCT VERSION", {"2.1"}) + Command("TEXT", {"Hello | there"}) +
              Command("REGISTRY PATH", {"Software\\Brightwater"}) + Command("INSTALL NAME", {"install.log"}) +
              Command("UNINSTALL NAME", {"uninst.exe"}) + Command("UPDATE URL", {"http://example.test/v"}) +
              Command("INSTALL SIZE", {"1234"});
    c.fields = {{"companyName", "Brightwater Labs"},
                {"productName", "Tidemark Notes"},
                {"productVersion", "2.1"},
                {"text", "Hello | there"},
                {"registryPath", "Software\\Brightwater"},
                {"installName", "install.log"},
                {"uninstallName", "uninst.exe"},
                {"updateUrl", "http://example.test/v"}};
    Check(c);
}

TEST_F(SettingsTest, InstallDirAndInstallPath)
{
    const std::string dir = Command("INSTALL DIR", {"Acme\\Tool"});
    const std::string path = Command("INSTALL PATH", {"ignored"});
    const std::string registry = Command("REGISTRY PATH", {ProductKey});
    Case cases[] = {
        {"backslash added", dir, {{"installDir", "Acme\\Tool\\"}}},
        {"empty stays empty", Command("INSTALL DIR", {""}), {}},
        {"backslash kept single", Command("INSTALL DIR", {"Tool\\"}), {{"installDir", "Tool\\"}}},
        {"Program Files and INSTALL DIR",
         dir + path,
         {{"installDir", "Acme\\Tool\\"}, {"installPath", "{PF}Acme\\Tool\\"}}},
        {"INSTALL PATH before INSTALL DIR",
         path + dir,
         {{"installDir", "Acme\\Tool\\"}, {"installPath", "{PF}"}}},
        {"macro in INSTALL DIR",
         Command("INSTALL DIR", {"$1Tool"}) + path,
         {{"installDir", "$1Tool\\"}, {"installPath", "{WIN}Tool\\"}}},
        {"macro and one backslash in INSTALL DIR",
         Command("INSTALL DIR", {"$1\\Tool"}) + path,
         {{"installDir", "$1\\Tool\\"}, {"installPath", "{WIN}Tool\\"}}},
        {"Install Path value wins",
         registry + dir + path,
         {{"registryPath", ProductKey}, {"installDir", "Acme\\Tool\\"}, {"installPath", "D:\\Elsewhere\\"}},
         0,
         0,
         KEY_WITH_VALUE,
         "D:\\Elsewhere"},
        {"Install Path value with its backslash",
         registry + path,
         {{"registryPath", ProductKey}, {"installPath", "D:\\Elsewhere\\"}},
         0,
         0,
         KEY_WITH_VALUE,
         "D:\\Elsewhere\\"},
        {"key without the value",
         registry + dir + path,
         {{"registryPath", ProductKey}, {"installDir", "Acme\\Tool\\"}, {"installPath", "{PF}Acme\\Tool\\"}},
         0,
         0,
         KEY_WITHOUT_VALUE},
        {"REGISTRY PATH after INSTALL PATH",
         dir + path + registry,
         {{"registryPath", ProductKey}, {"installDir", "Acme\\Tool\\"}, {"installPath", "{PF}Acme\\Tool\\"}},
         0,
         0,
         KEY_WITH_VALUE,
         "D:\\Elsewhere"},
        {"TEXT then INSTALL PATH", Command("TEXT", {"lost"}) + path, {{"installPath", "{PF}"}}},
        {"INSTALL PATH then TEXT",
         path + Command("TEXT", {"kept"}),
         {{"installPath", "{PF}"}, {"text", "kept"}}},
    };
    for (const Case &c : cases)
        Check(c);
}

// A value that is no text names no folder: the script's default folder is
// not taken instead, since that would be another folder than the product's.
TEST_F(SettingsTest, InstallPathValueOfAnotherTypeLeavesNoFolder)
{
    RegKey key;
    ASSERT_EQ(RegCreate(&key, REG_ROOT_CURRENT_USER, ProductKey), 1);
    RegSetInt32(key, "Install Path", 1);
    RegClose(&key);
    InstallScript *script =
        LoadScript(Command("REGISTRY PATH", {ProductKey}) + Command("INSTALL DIR", {"Acme\\Tool"}) +
                       Command("INSTALL PATH", {""}),
                   MODE_UNINSTALL);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(ScriptRun(script, nullptr), 1);
    EXPECT_STREQ(script->installPath, "");
    ScriptRelease(&script);
}

TEST_F(SettingsTest, FileListListServerAndRegister)
{
    // Placed behind the command under test. If that command reported too few or too many consumed
    // bytes, this one could be missed and companyName would stay empty.
    const std::string next = Command("COMPANY NAME", {"Acme"});
    // The count of a file list is its commas plus one, so an empty list counts 1. The list server
    // number skips leading blanks and ends at the first other character: " 42x" gives 42, "abc"
    // gives 0. Outside the registration modes REGISTER still takes its three fields and clears the
    // text.
    Case cases[] = {
        {"three names",
         Command("FILE LIST", {"a.exe,b\\c.dll,$1d.txt"}) + next,
         {{"companyName", "Acme"}},
         3},
        {"one name", Command("FILE LIST", {"a.exe"}) + next, {{"companyName", "Acme"}}, 1},
        {"empty list", Command("FILE LIST", {""}) + next, {{"companyName", "Acme"}}, 1},
        {"list server number",
         Command("LISTSERVER", {" 42x", "List", "List2"}) + next,
         {{"listServerText", "List"}, {"listServerText2", "List2"}, {"companyName", "Acme"}},
         0,
         42},
        {"list server negative", Command("LISTSERVER", {"-7", "", "L"}), {{"listServerText2", "L"}}, 0, -7},
        {"list server without digits",
         Command("LISTSERVER", {"abc", "List", "List2"}),
         {{"listServerText", "List"}, {"listServerText2", "List2"}}},
        {"register in uninstall mode",
         Command("TEXT", {"tag"}) + Command("REGISTER", {"http://reg.test/", "record", "Register?"}) + next,
         {{"companyName", "Acme"}}},
        {"register in update mode",
         Command("TEXT", {"tag"}) + Command("REGISTER", {"u", "r", "q"}) + next,
         {{"companyName", "Acme"}},
         0,
         0,
         NO_KEY,
         "",
         MODE_UPDATE},
    };
    for (const Case &c : cases)
        Check(c);
}

TEST_F(SettingsTest, OverlongFieldsAreCutWithoutTouchingTheirNeighbours)
{
    const std::string next = Command("UPDATE URL", {"next"});
    Case cases[] = {
        {"plain fields",
         Command("COMPANY NAME", {Long('c', 200)}) + Command("PRODUCT NAME", {Long('p', 200)}) +
             Command("PRODUCT VERSION", {Long('v', 200)}) + Command("TEXT", {Long('t', 200)}) +
             Command("INSTALL NAME", {Long('i', 200)}) + Command("UNINSTALL NAME", {Long('u', 200)}) + next,
         {{"companyName", Long('c', 159)},
          {"productName", Long('p', 159)},
          {"productVersion", Long('v', 159)},
          {"text", Long('t', 159)},
          {"installName", Long('i', 159)},
          {"uninstallName", Long('u', 159)},
          {"updateUrl", "next"}}},
        {"list server",
         Command("LISTSERVER", {Long('7', 200), Long('l', 200), Long('m', 200)}) + next,
         {{"listServerText", Long('l', 159)}, {"listServerText2", Long('m', 159)}, {"updateUrl", "next"}},
         0,
         -1},
        {"install dir without room for the backslash",
         Command("INSTALL DIR", {Long('d', 200)}) + next,
         {{"installDir", Long('d', 159)}, {"updateUrl", "next"}}},
        // A product folder cut to the field would be another folder: refused.
        {"install path from a long dir",
         Command("INSTALL DIR", {Long('d', 158)}) + Command("INSTALL PATH", {Long('x', 200)}) + next,
         {{"installDir", Long('d', 158) + "\\"}, {"updateUrl", "next"}}},
        {"long Install Path value",
         Command("REGISTRY PATH", {ProductKey}) + Command("INSTALL PATH", {""}) + next,
         {{"registryPath", ProductKey}, {"updateUrl", "next"}},
         0,
         0,
         KEY_WITH_VALUE,
         Long('r', 300)},
        {"Install Path value that fits with its backslash",
         Command("REGISTRY PATH", {ProductKey}) + Command("INSTALL PATH", {""}) + next,
         {{"registryPath", ProductKey}, {"installPath", Long('r', 158) + "\\"}, {"updateUrl", "next"}},
         0,
         0,
         KEY_WITH_VALUE,
         Long('r', 158)},
        {"Install Path value that does not",
         Command("REGISTRY PATH", {ProductKey}) + Command("INSTALL PATH", {""}) + next,
         {{"registryPath", ProductKey}, {"updateUrl", "next"}},
         0,
         0,
         KEY_WITH_VALUE,
         Long('r', 159)},
        // Beyond the 320 bytes of a path: still refused, never taken for a missing value.
        {"Install Path value longer than a path",
         Command("REGISTRY PATH", {ProductKey}) + Command("INSTALL PATH", {""}) + next,
         {{"registryPath", ProductKey}, {"updateUrl", "next"}},
         0,
         0,
         KEY_WITH_VALUE,
         Long('r', 400)},
        // 110 characters, 330 bytes of UTF-8: within the field's characters, not its bytes.
        {"Install Path value of letters outside ASCII",
         Command("REGISTRY PATH", {ProductKey}) + Command("INSTALL PATH", {""}) + next,
         {{"registryPath", ProductKey}, {"updateUrl", "next"}},
         0,
         0,
         KEY_WITH_VALUE,
         Repeat("\xE6\xBC\xA2", 110)},
        {"register with long fields",
         Command("REGISTER", {Long('s', 400), Long('r', 200), Long('q', 200)}) + next,
         {{"updateUrl", "next"}}},
        {"registry path and url",
         Command("REGISTRY PATH", {Long('k', 200)}) + Command("UPDATE URL", {Long('w', 200)}),
         {{"registryPath", Long('k', 159)}, {"updateUrl", Long('w', 159)}}},
    };
    for (Case &c : cases) {
        if (c.listServerValue == -1)
            c.listServerValue = atoi(Long('7', 200).c_str());
        Check(c);
    }
}

#ifndef _WIN32
// REGISTER hands its three fields to the registration flow in the
// registration modes only, and a registration that does not complete
// leaves nothing more to do; the script's text is cleared in every mode.
class RegisterCommand : public HostCommandTest
{
};

TEST_F(RegisterCommand, RunsTheFlowInTheRegistrationModes)
{
    // The recorded call has another order than the script: the fields come as address, record text
    // and question, while the flow gets the question first and the script's text last.
    const std::string flow = "RunRegistration(none|Register now?|http://reg.test/post|record|tag)";
    // In the three registration modes a result of 1 keeps the mode and 0 turns it into MODE_NONE.
    // In the other modes the flow is not called, so the result set for it has no effect and the
    // mode stays.
    struct Case {
        int mode;
        int sent;
        std::vector<std::string> calls;
        int modeAfter;
    } cases[] = {
        {MODE_REGISTER, 1, {flow}, MODE_REGISTER},
        {MODE_REGISTER_APP, 1, {flow}, MODE_REGISTER_APP},
        {MODE_REGISTER_INSTALLER, 0, {flow}, MODE_NONE},
        {MODE_REGISTER, 0, {flow}, MODE_NONE},
        {MODE_UNINSTALL, 1, {}, MODE_UNINSTALL},
        {MODE_UPDATE, 1, {}, MODE_UPDATE},
        {MODE_NONE, 1, {}, MODE_NONE},
    };
    for (const Case &c : cases) {
        // All rows share one test, so the fixture is set up again by hand. Otherwise the calls
        // recorded for earlier rows would count against this one.
        SetUp();
        script.mode = c.mode;
        TextCopy(script.text, "tag");
        HostRegistrationResult = c.sent;
        std::string fields = Fields({"http://reg.test/post", "record", "Register now?"});
        // The bytes of "rest" lie behind the fields, so a handler that reads on too far would
        // consume more than expected below.
        EXPECT_EQ(Run(CmdRegister, fields + "rest"), 1);
        EXPECT_EQ(consumed, (int)fields.size() - 1) << "the CR LF after the fields stays";
        EXPECT_EQ(HostCalls, c.calls) << c.mode;
        EXPECT_EQ(script.mode, c.modeAfter);
        EXPECT_STREQ(script.text, "");
    }
}

// A cut address could name another target, so the flow is not called at all. The command still
// returns 1 and the script goes on, but the mode becomes MODE_NONE as after a registration that
// did not complete.
TEST_F(RegisterCommand, AServerUrlCutToItsFieldIsNeverUsed)
{
    script.mode = MODE_REGISTER;
    StartLog(DIAG_LOGFILE);
    EXPECT_EQ(Run(CmdRegister, Fields({"http://reg.test/" + Long('p', LONG_FIELD_SIZE), "r", "q"})), 1);
    EXPECT_EQ(HostCalls, std::vector<std::string>{});
    EXPECT_EQ(script.mode, MODE_NONE);
    EXPECT_EQ(LogContent(), "Registration URL too long\n");

    SetUp();
    script.mode = MODE_REGISTER;
    std::string longest = "http://reg.test/" + Long('p', LONG_FIELD_SIZE - 1 - 16);
    Run(CmdRegister, Fields({longest, "r", "q"}));
    // No TEXT was set after the second SetUp, so the last part of the call is empty.
    EXPECT_EQ(HostCalls, std::vector<std::string>{"RunRegistration(none|q|" + longest + "|r|)"});
}

// The Program Files folder from the registry of the native doubles, whose
// system folder is "C:\WINDOWS\SYSTEM\".
TEST_F(SettingsTest, ProgramFilesFolderFromTheRegistryOrTheSystemDrive)
{
    const char *currentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
    // A missing key, a missing value and an empty value all lead to "Program Files" on the drive
    // of the system folder, here C:. They differ in the log: the first two each have their own
    // message, the empty value has none.
    struct Row {
        const char *name;
        int key;
        const char *value;
        std::string installPath;
        std::string log;
    } rows[] = {
        {"value without backslash", KEY_WITH_VALUE, "D:\\Apps", "D:\\Apps\\Acme\\",
         "$0 Translates to 'D:\\Apps\\'\n"},
        {"value with backslash", KEY_WITH_VALUE, "D:\\Apps\\", "D:\\Apps\\Acme\\",
         "$0 Translates to 'D:\\Apps\\'\n"},
        {"empty value", KEY_WITH_VALUE, "", "C:\\Program Files\\Acme\\",
         "$0 Translates to 'C:\\Program Files\\'\n"},
        {"value missing", KEY_WITHOUT_VALUE, nullptr, "C:\\Program Files\\Acme\\",
         "Unable to get registry 'ProgramFilesDir' String\n$0 Translates to 'C:\\Program Files\\'\n"},
        {"key missing", NO_KEY, nullptr, "C:\\Program Files\\Acme\\",
         "Unable to get Program Files path\n$0 Translates to 'C:\\Program Files\\'\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Also removes the ProgramFilesDir value that SetUp has stored, which would hide the
        // missing ones.
        HostRegistryClear();
        if (row.key != NO_KEY)
            HostRegistryCreateKey(REG_ROOT_LOCAL_MACHINE, currentVersion);
        if (row.value)
            HostRegistrySetString(REG_ROOT_LOCAL_MACHINE, currentVersion, "ProgramFilesDir", row.value);
        InstallScript *script = LoadScript(Command("INSTALL DIR", {"Acme"}) + Command("INSTALL PATH", {""}));
        ASSERT_NE(script, nullptr);
        StartLog(DIAG_LOGFILE);
        ScriptRun(script, nullptr);
        EXPECT_STREQ(script->installPath, row.installPath.c_str());
        std::string log = LogContent();
        // "Company Name" begins the summary at the end of a run, so what stands before it is what
        // the commands logged. If the summary were missing, the whole log would be compared.
        EXPECT_EQ(log.substr(0, log.find("Company Name")), row.log);
        // Holds for the failing rows too: a key that was opened but lacks the value must still be
        // closed.
        EXPECT_EQ(HostRegistryOpenHandles(), 0);
        ScriptRelease(&script);
    }
}
#endif

} // namespace
