// The starter of the relocated copy: the started program inherits the one
// handle it is handed (the outcome pipe), and no other inheritable handle
// of the process that starts it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "iscript/uninstall/winmain.h"
#include "unit/win32/bin_folder.h"

namespace
{

// A pipe whose write end a started program may inherit.
struct InheritablePipe {
    HANDLE read = NULL;
    HANDLE write = NULL;
    InheritablePipe()
    {
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
        EXPECT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    ~InheritablePipe()
    {
        CloseHandle(read);
        CloseHandle(write);
    }
    DWORD Waiting() const
    {
        DWORD available = 0;
        EXPECT_TRUE(PeekNamedPipe(read, NULL, 0, NULL, &available, NULL));
        return available;
    }
};

void *StartWithTheStarter(const char *path, char *command, HANDLE handed)
{
    return StartInheritingOnly(path, command, handed);
}

// The system's own start with inheritance and no list: every inheritable
// handle goes to the started program.
void *StartInheritingAll(const char *path, char *command, HANDLE)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    if (!CreateProcessA(path, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child))
        return NULL;
    CloseHandle(child.hThread);
    return child.hProcess;
}

TEST(Starter, TheStartedProgramInheritsOnlyTheHandleItIsHanded)
{
    struct Case {
        const char *what;
        void *(*start)(const char *path, char *command, HANDLE handed);
        DWORD toOther; // bytes the program could write into the pipe it was not handed
    } cases[] = {
        {"the starter", StartWithTheStarter, 0},
        // Shows that the program would reach the other pipe, were it inherited.
        {"a start inheriting everything", StartInheritingAll, 1},
    };
    std::string program = BinFolder() + "inheritor.exe";
    for (const Case &c : cases) {
        InheritablePipe handed, other;
        std::string command = "\"" + program + "\" " + std::to_string((UINT_PTR)handed.write) + " " +
                              std::to_string((UINT_PTR)other.write);
        HANDLE process = (HANDLE)c.start(program.c_str(), &command[0], handed.write);
        ASSERT_NE(process, nullptr) << c.what << " " << GetLastError();
        ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0) << c.what;
        DWORD written = 0;
        GetExitCodeProcess(process, &written);
        CloseHandle(process);
        EXPECT_EQ(handed.Waiting(), 1u) << c.what;
        EXPECT_EQ(other.Waiting(), c.toOther) << c.what;
        EXPECT_EQ(written, 1 + c.toOther) << c.what;
    }
}

} // namespace
