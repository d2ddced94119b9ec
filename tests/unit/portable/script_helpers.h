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
#include "unit/portable/log_capture.h"

// A command's fields as the packing tool writes them: separated by tabs,
// then CR LF.
inline std::string Fields(std::initializer_list<std::string> fields)
{
    std::string text;
    const char *separator = "";
    for (const std::string &field : fields) {
        text += separator + field;
        separator = "\t";
    }
    return text + "\r\n";
}

// One command as the packing tool writes it: marker, keyword, ':', fields.
inline std::string Command(const std::string &keyword, std::initializer_list<std::string> fields = {})
{
    return "\x16" + keyword + ":" + Fields(fields);
}

// Loads the bytes as a script in the given mode; null when loading failed.
inline InstallScript *LoadScript(const std::string &bytes, int mode = MODE_UNINSTALL)
{
    std::string name = TestFileName("engine_", ".dat");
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

#ifndef _WIN32
#include "support/host/host_doubles.h"

// One command handler at a time on a script of the test's own, in uninstall
// mode, against the native doubles (reset before each test); no key of the
// in-memory registry may be left open.
class HostCommandTest : public LoggedTest
{
  protected:
    void SetUp() override
    {
        HostDoublesReset();
        script = {};
        script.mode = MODE_UNINSTALL;
    }
    void TearDown() override
    {
        EXPECT_EQ(HostRegistryOpenHandles(), 0);
        LoggedTest::TearDown();
    }

    // Runs the handler on the argument text, which is the whole script text
    // (its end is the end of the text); the bytes it took are in consumed.
    int Run(CommandHandler handler, const std::string &arguments)
    {
        text = arguments;
        script.scriptText = &text[0];
        script.scriptLength = (unsigned int)text.size();
        consumed = 0;
        return handler(&script, script.scriptText, &consumed);
    }

    InstallScript script;
    std::string text;
    int consumed = 0;
};
#endif
