// The entry of the Windows unit tests. Started with the COM helper's option,
// the test program is that helper, as the uninstaller would be.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "iscript/shell.h"

int main(int argc, char **argv)
{
    if (strstr(GetCommandLineA(), OLE_SERVER_CALL_OPTION))
        return OleServerCallMain(GetCommandLineA());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
