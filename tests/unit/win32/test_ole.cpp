// COM/OLE start and stop. Initialisation is per thread, so each check runs on
// a fresh thread of its own, whatever other tests did on the main thread.
#include "iscript/ole.h"
#include "iscript/shell.h"
#include "basalt/diag.h"
#include "unit/portable/log_capture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

namespace
{

class Ole : public LoggedTest
{
};

TEST_F(Ole, OnlyAFirstInitialisationCountsAsStarted)
{
    StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
    SetCurrentGroup("Brightwater");

    int first = -1, second = -1, again = -1;
    std::thread([&] {
        first = OleStart();
        second = OleStart(); // COM answers S_FALSE: already initialised
        CoUninitialize();    // balance the second, counted initialisation
        OleStop();
        again = OleStart(); // after a full stop it starts afresh
        OleStop();
    }).join();

    EXPECT_EQ(1, first);
    EXPECT_EQ(0, second);
    EXPECT_EQ(1, again);
    EXPECT_STREQ("", CurrentGroup());

    std::string text = LogContent();
    EXPECT_NE(std::string::npos, text.find("CoInitialize() Failed (0x00000001)")) << text;
    EXPECT_EQ(std::string::npos, text.find("Failed to initialize OLE")) << text;
}

TEST_F(Ole, AThreadInAnotherApartmentCannotStart)
{
    int result = -1;
    std::thread([&] {
        CoInitializeEx(NULL, COINIT_MULTITHREADED);
        result = OleStart();
        CoUninitialize();
    }).join();
    EXPECT_EQ(0, result);
}

} // namespace
