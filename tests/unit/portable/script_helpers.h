// Helpers for the script engine's tests: script text built from commands,
// written to a real file and loaded through the container's file operations
// (no container is open in the tests, so real files are read).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "basalt/memory.h"
#include "iscript/iscript.h"
#include "iscript/uninstall/command.h"
#include "log_capture.h"

// One command as the packing tool writes it: marker, keyword, ':', the
// fields separated by tabs, CR LF.
inline std::string Command(const std::string &keyword, std::initializer_list<std::string> fields = {})
{
    std::string text = "\x16" + keyword + ":";
    const char *separator = "";
    for (const std::string &field : fields) {
        text += separator + field;
        separator = "\t";
    }
    return text + "\r\n";
}

inline std::string ScriptFileName()
{
    std::string name =
        std::string("engine_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat";
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Loads the bytes as a script in the given mode; null when loading failed.
inline InstallScript *LoadScript(const std::string &bytes, int mode = MODE_UNINSTALL)
{
    std::string name = ScriptFileName();
    WriteBytes(name, bytes);
    InstallScript *script = nullptr;
    int loaded = ScriptLoad(&script, name.c_str(), mode);
    std::remove(name.c_str());
    return loaded ? script : nullptr;
}

// Starts with an empty command registry and ends by emptying it again; by
// then every block allocated during the test must have been released.
class EngineTest : public LoggedTest
{
  protected:
    void SetUp() override
    {
        CommandRegistryTeardown();
        MemGetStats(&before);
    }

    void TearDown() override
    {
        CommandRegistryTeardown();
        MemStats after;
        MemGetStats(&after);
        EXPECT_EQ(after.blockCount, before.blockCount);
        EXPECT_EQ(after.bytesInUse, before.bytesInUse);
        LoggedTest::TearDown();
    }

    MemStats before;
};
