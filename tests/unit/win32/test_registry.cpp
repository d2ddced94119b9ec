// Registry access against the real registry, in a scratch key under
// HKEY_CURRENT_USER that each test removes again.
#include "basalt/registry.h"
#include "basalt/diag.h"
#include "unit/portable/log_capture.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <string>

namespace
{

class RegistryTest : public LoggedTest
{
  protected:
    std::string scratch;

    void SetUp() override
    {
        // The process identifier keeps two test runs at the same time out of each other's keys.
        scratch = "Software\\UninstallUnitTests\\Registry" + std::to_string(GetCurrentProcessId());
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        HKEY key = NULL;
        // Creating the key also creates the missing parents above it, which is why TearDown
        // removes the common parent as well.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, scratch.c_str(), 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
        RegCloseKey(key);
    }

    void TearDown() override
    {
        for (const char *child : {"\\readonly", "\\root0", "\\root1", "\\root7", "\\root-1", ""})
            RegDeleteKeyA(HKEY_CURRENT_USER, (scratch + child).c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\UninstallUnitTests");
        LoggedTest::TearDown();
    }

    // The log so far; the log is emptied for what follows.
    std::string TakeLog()
    {
        std::string text = LogContent();
        DiagInit(logName.c_str(), DiagFlags); // started again, the log is empty
        return text;
    }

    // Asks Windows directly and not through the tested functions, so a wrong root in those cannot
    // confirm itself.
    bool HkcuHas(const std::string &path)
    {
        HKEY key = NULL;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
};

TEST_F(RegistryTest, RootCodesOutsideTheTableSelectCurrentUser)
{
    // Each code gets a key named after it, and TearDown lists the same four names; a code added
    // here needs its name there too.
    for (int root : {0, 1, 7, -1}) {
        SCOPED_TRACE(root);
        std::string path = scratch + "\\root" + std::to_string(root);
        RegKey key = NULL;
        ASSERT_EQ(1, RegCreate(&key, root, path.c_str()));
        EXPECT_NE(nullptr, key);
        RegClose(&key);
        EXPECT_EQ(nullptr, key);
        EXPECT_TRUE(HkcuHas(path));
        EXPECT_EQ(1, RegKeyExists(root, path.c_str()));
        // The same path must be absent under the other root, which shows that the key was created
        // in one place.
        EXPECT_EQ(0, RegKeyExists(REG_ROOT_LOCAL_MACHINE, path.c_str()));
        EXPECT_EQ(1, RegRemoveKey(root, path.c_str()));
        EXPECT_FALSE(HkcuHas(path));
    }
    // Shows that the local machine code does reach its own root, without which the zero results in
    // the loop would prove little.
    EXPECT_EQ(1, RegKeyExists(REG_ROOT_LOCAL_MACHINE, "Software\\Microsoft"));
}

// Gives everyone the access of the SDDL text (e.g. "KR", read) to the key.
bool SetKeyAccess(const std::string &path, const char *rights)
{
    std::string sddl = std::string("D:P(A;;") + rights + ";;;WD)";
    PSECURITY_DESCRIPTOR descriptor = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              NULL))
        return false;
    HKEY key = NULL;
    LONG result = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key);
    if (result == ERROR_SUCCESS) {
        result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
        RegCloseKey(key);
    }
    LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}

// A key that may be read but not changed is there and is read: each step
// opens the key with the access it needs, not with every access.
TEST_F(RegistryTest, AKeyThatMayOnlyBeReadIsRead)
{
    const std::string path = scratch + "\\readonly";
    RegKey key = NULL;
    ASSERT_EQ(1, RegCreate(&key, REG_ROOT_CURRENT_USER, path.c_str()));
    ASSERT_EQ(1, RegSetString(key, "Install Path", "C:\\Tool\\"));
    RegClose(&key);
    ASSERT_TRUE(SetKeyAccess(path, "KR"));

    HKEY full = NULL;
    LONG allAccess = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &full);
    if (allAccess == ERROR_SUCCESS)
        RegCloseKey(full);
    EXPECT_EQ(ERROR_ACCESS_DENIED, allAccess) << "the key must refuse full access for the test";
    EXPECT_EQ(1, RegKeyExists(REG_ROOT_CURRENT_USER, path.c_str()));
    ASSERT_EQ(1, RegOpen(&key, REG_ROOT_CURRENT_USER, path.c_str()));
    char text[MAX_PATH] = "";
    EXPECT_EQ(1, RegGetString(key, "Install Path", text, sizeof text));
    EXPECT_STREQ("C:\\Tool\\", text);
    RegClose(&key);
    EXPECT_EQ(0, RegOpenToWrite(&key, REG_ROOT_CURRENT_USER, path.c_str()));
    EXPECT_EQ(nullptr, key);

    // Full access again, for the key to be removed.
    ASSERT_TRUE(SetKeyAccess(path, "KA"));
    EXPECT_EQ(1, RegRemoveKey(REG_ROOT_CURRENT_USER, path.c_str()));
}

TEST_F(RegistryTest, FailedOpenLeavesTheHandleNull)
{
    // Starts as a non-null value, so the null found afterwards must have been written by the
    // failed open.
    RegKey key = (RegKey)&key;
    EXPECT_EQ(0, RegOpen(&key, REG_ROOT_CURRENT_USER, (scratch + "\\absent").c_str()));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(0, RegKeyExists(REG_ROOT_CURRENT_USER, (scratch + "\\absent").c_str()));
    // A missing key is an ordinary answer when opening or testing for existence, so neither call
    // may log it.
    EXPECT_EQ("", TakeLog());
}

// Handle slots are reused lowest first: a key left open by RegKeyExists would
// take the slot that a plain open and close just freed.
TEST_F(RegistryTest, KeyExistsLeavesNoHandleOpen)
{
    // Opens and closes the key and returns the handle's former value. It is closed by then and
    // serves for comparison alone.
    auto probeHandle = [this]() {
        HKEY key = NULL;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, scratch.c_str(), 0, KEY_READ, &key));
        RegCloseKey(key);
        return key;
    };
    HKEY before = probeHandle();
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(1, RegKeyExists(REG_ROOT_CURRENT_USER, scratch.c_str()));
    EXPECT_EQ(before, probeHandle());
}

TEST_F(RegistryTest, RemovingAMissingKeyIsLogged)
{
    std::string path = scratch + "\\absent";
    EXPECT_EQ(0, RegRemoveKey(REG_ROOT_CURRENT_USER, path.c_str()));
    // The code in parentheses is the Windows error for something not found.
    EXPECT_NE(std::string::npos, TakeLog().find("Unable to delete key '" + path + "'(0x00000002)"));
}

// A key with subkeys (an uninstall entry with one of its own, say) goes
// whole; the system alone refuses to delete it.
TEST_F(RegistryTest, RemovingAKeyRemovesItsSubkeys)
{
    const std::string entry = scratch + "\\entry";
    for (const char *child : {"\\a\\deeper", "\\b", ""}) {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (entry + child).c_str(), 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
        RegCloseKey(key);
    }
    ASSERT_NE(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, entry.c_str()));
    EXPECT_EQ(1, RegRemoveKey(REG_ROOT_CURRENT_USER, entry.c_str()));
    EXPECT_FALSE(HkcuHas(entry));
    EXPECT_TRUE(HkcuHas(scratch));
    EXPECT_EQ("", TakeLog());
}

// Texts of both text types are read, the expandable one expanded; a value
// of another type is found but refused.
TEST_F(RegistryTest, TextReadsExpandAndRefuseOtherTypes)
{
    RegKey key = NULL;
    ASSERT_EQ(1, RegOpenToWrite(&key, REG_ROOT_CURRENT_USER, scratch.c_str()));
    RegWriteValue(key, REG_SZ, "String", "plain", "C:\\Tool\\", 8);
    RegWriteValue(key, REG_EXPAND_SZ, "String", "expandable", "%SystemRoot%\\x", 16);
    RegSetInt32(key, "number", 7);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const struct {
        const char *name;
        int read, found;
        std::string text;
    } cases[] = {
        {"plain", 1, 1, "C:\\Tool\\"},
        {"expandable", 1, 1, std::string(windows) + "\\x"},
        {"number", 0, 1, ""},
        {"missing", 0, 0, ""},
    };
    for (const auto &c : cases) {
        char text[MAX_PATH] = "unchanged";
        int found = -1;
        EXPECT_EQ(c.read, RegGetText(key, c.name, text, sizeof text, &found)) << c.name;
        EXPECT_EQ(c.found, found) << c.name;
        EXPECT_EQ(c.text, text) << c.name;
    }
    EXPECT_NE(std::string::npos, TakeLog().find("Bad type for 'number' [0x00000004 != 0x00000001]"));
    RegClose(&key);
}

TEST_F(RegistryTest, EmptyTextIsStoredAsZeroBytes)
{
    RegKey key = NULL;
    ASSERT_EQ(1, RegOpenToWrite(&key, REG_ROOT_CURRENT_USER, scratch.c_str()));
    ASSERT_EQ(1, RegSetString(key, "Empty", ""));
    DWORD type = 0, size = 99;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA((HKEY)key, "Empty", NULL, &type, NULL, &size));
    EXPECT_EQ((DWORD)REG_SZ, type);
    EXPECT_EQ(0u, size);
    char buffer[8] = "junk";
    EXPECT_EQ(1, RegGetString(key, "Empty", buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);
    RegClose(&key);
}

TEST_F(RegistryTest, WritesOnABadHandleAreLogged)
{
    // A null handle makes the write fail inside Windows; the log line has to name the value and
    // the type that was being written.
    EXPECT_EQ(0, RegSetString(NULL, "First Name", "Jane"));
    EXPECT_NE(std::string::npos, TakeLog().find("Unable to set registry 'First Name' String"));
    EXPECT_EQ(0, RegSetInt32(NULL, "ListServer", 1));
    EXPECT_NE(std::string::npos, TakeLog().find("Unable to set registry 'ListServer' Int32"));
}

// Values prepared in the scratch key, then read back in various ways.
struct ReadCase {
    const char *name;
    bool asText; // RegGetString, else RegGetInt32
    int size;    // buffer size for texts
    int result;
    const char *text; // expected buffer (texts) after the read
    int number;       // expected number (Int32 reads)
    const char *log;  // expected log line, or "" for none
};

TEST_F(RegistryTest, ReadsCheckTypeSizeAndTermination)
{
    RegKey key = NULL;
    ASSERT_EQ(1, RegOpenToWrite(&key, REG_ROOT_CURRENT_USER, scratch.c_str()));
    ASSERT_EQ(1, RegSetString(key, "Text", "abc"));
    ASSERT_EQ(1, RegSetString(key, "Long", "Harbour Road"));
    ASSERT_EQ(1, RegSetInt32(key, "Number", -5));
    // Four characters stored without a terminator (the byte after them is not NUL).
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA((HKEY)key, "Bare", 0, REG_SZ, (const BYTE *)"wxyzQ", 4));
    TakeLog();

    const ReadCase cases[] = {
        {"Text", true, 16, 1, "abc", 0, ""},
        {"Bare", true, 5, 1, "wxyz", 0, ""},
        {"Bare", true, 4, 0, "", 0, "Unable to get registry 'Bare' String"},
        // A text that fails leaves the buffer empty, never part of a value.
        {"Long", true, 8, 0, "", 0, "Unable to get registry 'Long' String"},
        {"Long", true, 13, 1, "Harbour Road", 0, ""},
        {"Missing", true, 16, 0, "", 0, "Unable to get registry 'Missing' String"},
        {"Number", true, 16, 0, "", 0, "Bad type for 'Number' [0x00000004 != 0x00000001]"},
        {"Number", false, 0, 1, "", -5, ""},
        {"Text", false, 0, 0, "", 77, "Bad type for 'Text' [0x00000001 != 0x00000004]"},
        {"Long", false, 0, 0, "", 77, "Unable to get registry 'Long' Int32"},
        {"Missing", false, 0, 0, "", 77, "Unable to get registry 'Missing' Int32"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) +
                     (c.asText ? " as text, size " + std::to_string(c.size) : " as number"));
        if (c.asText) {
            char buffer[32];
            memset(buffer, 'X', sizeof buffer);
            strcpy(buffer, "pri");
            EXPECT_EQ(c.result, RegGetString(key, c.name, buffer, c.size));
            EXPECT_STREQ(c.text, buffer);
            EXPECT_EQ('X', buffer[c.size]) << "written past the buffer";
        } else {
            int number = 77;
            EXPECT_EQ(c.result, RegGetInt32(key, c.name, &number));
            EXPECT_EQ(c.number, number);
        }
        std::string log = TakeLog();
        if (*c.log)
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        else
            EXPECT_EQ("", log);
    }
    RegClose(&key);
}

} // namespace
