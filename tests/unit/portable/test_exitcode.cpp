// The log's last line for each exit code of an uninstall.
#include <gtest/gtest.h>

#include "iscript/uninstall/exitcode.h"

namespace
{

TEST(ExitLine, SaysHowTheRunEnded)
{
    struct Case {
        unsigned int code;
        const char *line;
    } cases[] = {
        {EXIT_REMOVED, "Successful Exit..."},
        {EXIT_DECLINED, "Ended with 1602: the user answered No, nothing was removed"},
        {EXIT_NOT_REMOVED, "Ended with 1603: something could not be removed, or nothing was"},
        {EXIT_NOT_INSTALLED, "Ended with 1605: the product is not installed"},
        {EXIT_ALREADY_RUNNING, "Ended with 1618: another uninstall of the product is running"},
        {EXIT_INVALID_COMMAND_LINE, "Ended with 1639: the command line is invalid, nothing was removed"},
        {EXIT_RESTART_NEEDED, "Ended with 3010: removed; files in use go when Windows restarts"},
        {42, "Ended with 42"},
        {4294967295u, "Ended with 4294967295"},
    };
    for (const Case &c : cases) {
        char line[EXIT_LINE_SIZE];
        EXPECT_EQ(FormatExitLine(c.code, line, sizeof line), 1);
        EXPECT_STREQ(line, c.line);
    }
}

} // namespace
