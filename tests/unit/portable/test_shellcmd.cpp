// The handlers of OLE, CREATE GROUP, ADD ITEM and WINDOW against the native
// doubles: how their fields are read (widths, cut-off commands), and which
// shell operation each hands them to. The real operations open windows and
// message boxes, so their own tests run under Wine (tests/unit/win32) and in
// the scenario tests; these run natively only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/shell.h"
#include "iscript/uninstall/handlers.h"
#include "unit/portable/script_helpers.h"

namespace
{

class ShellCommands : public HostCommandTest
{
  protected:
    void SetUp() override
    {
        HostCommandTest::SetUp();
        TextCopy(script.installPath, "C:\\Product\\");
    }
};

TEST_F(ShellCommands, WindowFieldsGiveBehaviourPauseAndRunAfter)
{
    struct Case {
        const char *behaviour;
        const char *pause;
        const char *runAfter;
        std::string call;
        std::string runAfterExpanded;
    } cases[] = {
        {"0", "3000", "notes.exe", "CloseWindows(0|3000|T|C|notes.exe|M)", "C:\\Product\\notes.exe"},
        {"1", "0", "$4run.exe", "CloseWindows(1|0|T|C|$4run.exe|M)", "C:\\TEMP\\run.exe"},
        // An empty run-after field leaves nothing to start, not the product folder.
        {"2", "250", "", "CloseWindows(2|250|T|C||M)", ""},
        {"21", "12abc", "x", "CloseWindows(2|12|T|C|x|M)", "C:\\Product\\x"},
        {"", "abc", "x", "CloseWindows(0|0|T|C|x|M)", "C:\\Product\\x"},
        {"3", "-5", "x", "CloseWindows(0|-5|T|C|x|M)", "C:\\Product\\x"},
        {"x1", "", "x", "CloseWindows(0|0|T|C|x|M)", "C:\\Product\\x"},
    };
    for (const Case &c : cases) {
        HostCalls.clear();
        std::string text = Fields({c.behaviour, c.pause, "T", "C", c.runAfter, "M"});
        EXPECT_EQ(Run(CmdWindow, text), 1);
        EXPECT_EQ(consumed, (int)text.size() - 1) << "six fields and the CR";
        EXPECT_EQ(HostCalls, std::vector<std::string>{c.call}) << c.behaviour << " " << c.pause;
        EXPECT_EQ(std::string(script.runAfter), c.runAfterExpanded);
    }
}

TEST_F(ShellCommands, WindowThatCannotCloseStopsTheScript)
{
    HostCloseWindowsResult = 0;
    EXPECT_EQ(Run(CmdWindow, Fields({"0", "0", "Title", "Class", "notes.exe", "M"})), 0);
    EXPECT_STREQ(script.runAfter, "");
}

TEST_F(ShellCommands, OverlongFieldsAreCutToTheirWidths)
{
    // Each field is cut to its buffer (one character less than its width),
    // but consumed whole, so the next field is read from the right place.
    std::string big(400, 'a');
    std::string text = Fields({big, big, big, big, big, big});
    EXPECT_EQ(Run(CmdWindow, text), 1);
    EXPECT_EQ(consumed, (int)text.size() - 1);
    std::string call = "CloseWindows(0|0|" + std::string(119, 'a') + "|" + std::string(119, 'a') + "|" +
                       std::string(319, 'a') + "|" + std::string(119, 'a') + ")";
    EXPECT_EQ(HostCalls, std::vector<std::string>{call});
    EXPECT_EQ(TextLength(script.runAfter), RUN_AFTER_SIZE - 1);

    HostCalls.clear();
    text = Fields({big, big, big, big});
    EXPECT_EQ(Run(CmdAddItem, text), 1);
    EXPECT_EQ(consumed, (int)text.size() - 1);
    std::string field(159, 'a');
    // The shortcut path of a 159-character name still fits.
    EXPECT_EQ(HostCalls,
              std::vector<std::string>{"RemoveFileAndFolders(C:\\Start Menu\\Programs\\" + field + ".lnk)"});

    HostCalls.clear();
    EXPECT_EQ(Run(CmdCreateGroup, Fields({big})), 1);
    EXPECT_EQ(std::string(CurrentGroup()), field);

    HostCalls.clear();
    text = Fields({big, big});
    EXPECT_EQ(Run(CmdOle, text), 1);
    EXPECT_EQ(consumed, (int)text.size() - 1);
    EXPECT_TRUE(HostCalls.empty()) << "a server path cut to fit would load another DLL";

    // The longest server path that the system takes is still loaded.
    HostCalls.clear();
    std::string longest(SYSTEM_PATH_SIZE - 1 - 11, 'a');
    EXPECT_EQ(Run(CmdOle, Fields({"x", longest})), 1);
    EXPECT_EQ(HostCalls, std::vector<std::string>{"RegisterOleServer(C:\\Product\\" + longest + "|1)"});
}

TEST_F(ShellCommands, FieldsSeparatedByZeroBytesReadAsWithTabs)
{
    for (char separator : {'\t', '\0'}) {
        HostCalls.clear();
        std::string text = std::string("2") + separator + "500" + separator + "Title" + separator + "Class" +
                           separator + "x.exe" + separator + "M" + separator;
        EXPECT_EQ(Run(CmdWindow, text), 1);
        EXPECT_EQ(consumed, (int)text.size()) << "every separator is consumed, the last one too";
        EXPECT_EQ(HostCalls, std::vector<std::string>{"CloseWindows(2|500|Title|Class|x.exe|M)"});
    }
}

TEST_F(ShellCommands, ACommandCutOffByTheEndOfTheTextReadsEmptyFields)
{
    // The text ends after the third field; nothing behind its end is read.
    std::string text = "2\t500\tTitle";
    EXPECT_EQ(Run(CmdWindow, text), 1);
    EXPECT_EQ(consumed, 11);
    EXPECT_EQ(HostCalls, std::vector<std::string>{"CloseWindows(2|500|Title|||)"});
    EXPECT_STREQ(script.runAfter, "");

    HostCalls.clear();
    script.mode = MODE_REGISTER;
    EXPECT_EQ(Run(CmdAddItem, "0\tnotes.exe"), 1);
    EXPECT_TRUE(HostCalls.empty());
    EXPECT_STREQ(script.registerShortcut, "");
}

TEST_F(ShellCommands, OleActsOnTheExpandedPathInUninstallModeOnly)
{
    struct Case {
        int mode;
        const char *action;
        const char *path;
        std::vector<std::string> calls;
    } cases[] = {
        {MODE_UNINSTALL,
         "REGISTER",
         "bin\\search.dll",
         {"RegisterOleServer(C:\\Product\\bin\\search.dll|0)"}},
        {MODE_UNINSTALL, "Register", "$4s.dll", {"RegisterOleServer(C:\\TEMP\\s.dll|0)"}},
        {MODE_UNINSTALL, "REGISTERED", "s.dll", {"RegisterOleServer(C:\\Product\\s.dll|1)"}},
        {MODE_UNINSTALL, "", "s.dll", {"RegisterOleServer(C:\\Product\\s.dll|1)"}},
        {MODE_REGISTER_APP, "REGISTER", "s.dll", {}},
        {MODE_UPDATE, "UNREGISTER", "s.dll", {}},
    };
    for (const Case &c : cases) {
        HostCalls.clear();
        script.mode = c.mode;
        EXPECT_EQ(Run(CmdOle, Fields({c.action, c.path})), 1);
        EXPECT_EQ(HostCalls, c.calls) << c.mode << " " << c.action;
    }
}

TEST_F(ShellCommands, GroupAndItemsFollowTheMode)
{
    EXPECT_EQ(Run(CmdCreateGroup, Fields({"Tidemark Notes"})), 1);
    EXPECT_EQ(consumed, 15);
    EXPECT_STREQ(CurrentGroup(), "Tidemark Notes");
    EXPECT_EQ(Run(CmdAddItem, Fields({"0", "notes.exe", "-Register", "Register"})), 1);
    script.mode = MODE_REGISTER;
    EXPECT_EQ(Run(CmdAddItem, Fields({"0", "notes.exe", "", "Notes"})), 1);
    EXPECT_STREQ(script.registerShortcut, "");
    EXPECT_EQ(Run(CmdAddItem, Fields({"0", "uninst.exe", "-REGISTER", "Register"})), 1);
    EXPECT_STREQ(script.registerShortcut, "C:\\Start Menu\\Programs\\Tidemark Notes\\Register.lnk");
    EXPECT_EQ(HostCalls,
              (std::vector<std::string>{
                  "RemoveFileAndFolders(C:\\Start Menu\\Programs\\Tidemark Notes\\Register.lnk)"}));
    EXPECT_EQ(Run(CmdCreateGroup, Fields({""})), 1);
    EXPECT_STREQ(CurrentGroup(), "");
}

} // namespace
#endif
