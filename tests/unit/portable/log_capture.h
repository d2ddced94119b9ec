// Helpers for the core library's tests: diagnostics started with a log file
// of the test's own beside the test program, and the bytes that reached it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "basalt/diag.h"

// The log is written in text mode: on Windows each "\n" becomes CR LF.
inline std::string LogLines(const std::string &text)
{
#ifdef _WIN32
    std::string lines;
    for (char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    return lines;
#else
    return text;
#endif
}

inline bool FileExists(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file)
        fclose(file);
    return file != nullptr;
}

inline std::string ReadBytes(const std::string &path)
{
    std::string content;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return content;
    char chunk[1024];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, got);
    fclose(file);
    return content;
}

inline void WriteBytes(const std::string &path, const std::string &content)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
}

// A file name of the running test's own: PREFIX, the test's name ('/' of a
// parameterised test made '_'), EXTENSION.
inline std::string TestFileName(const char *prefix, const char *extension)
{
    std::string name =
        std::string(prefix) + ::testing::UnitTest::GetInstance()->current_test_info()->name() + extension;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Starts diagnostics with a log named after the test, removed beforehand, and
// turns them off again afterwards so that other tests log nothing.
class LoggedTest : public ::testing::Test
{
  protected:
    std::string StartLog(unsigned int flags)
    {
        logName = TestFileName("core_", ".log");
        DiagInit(logName.c_str(), 0);
        std::remove(LogPath);
        DiagInit(logName.c_str(), flags);
        return LogPath;
    }

    std::string LogContent() const { return ReadBytes(LogPath); }

    void TearDown() override
    {
        std::string path = LogPath;
        DiagInit("", 0);
        if (!logName.empty())
            std::remove(path.c_str());
    }

    std::string logName;
};

// A death test runs its statement in a process of its own. On Windows that
// is the test program started again, which runs the test up to the
// statement itself: the log is let go there, as for any process a run
// waits for, and the statement's process takes it again. A forked child
// writes to the log it inherits. Messages stream onto it as onto EXPECT_EXIT.
#ifdef _WIN32
#define EXPECT_EXIT_LOGGED(statement, predicate, regex)                                                      \
    if ((DiagLogRelease(), false)) {                                                                         \
    } else                                                                                                   \
        EXPECT_EXIT(                                                                                         \
            {                                                                                                \
                DiagLogTakeAgain();                                                                          \
                statement;                                                                                   \
            },                                                                                               \
            predicate, regex)
#else
#define EXPECT_EXIT_LOGGED(statement, predicate, regex) EXPECT_EXIT(statement, predicate, regex)
#endif
