// The names the update takes from the network: the download's file name and
// the web page.
#include <gtest/gtest.h>

#include "iscript/uninstall/update/update.h"

namespace
{

TEST(DownloadFileName, PlainNamesOnly)
{
    struct Case {
        const char *url, *name;
        int plain;
    } cases[] = {
        {"http://dl.example/tidemark/setup.exe", "setup.exe", 1},
        {"http://dl.example/setup-1.6 final.exe", "setup-1.6 final.exe", 1},
        // The name comes from the path: a URL without a host names no download.
        {"dl.example/setup.exe", "setup.exe", 1},
        {"/setup.exe", "setup.exe", 0},
        {"setup.exe", "", 0},
        // Neither the query nor a '/' inside it is part of the name.
        {"http://dl.example/tidemark/setup.exe?from=/update", "setup.exe", 1},
        {"http://dl.example/tidemark/", "", 0},
        {"http://dl.example/..\\x.exe", "..\\x.exe", 0},
        {"http://dl.example/..", "..", 0},
        {"http://dl.example/.", ".", 0},
        {"http://dl.example/C:x.exe", "C:x.exe", 0},
        {"http://dl.example/$4setup.exe", "$4setup.exe", 0},
        {"http://dl.example/set\tup.exe", "set\tup.exe", 0},
        {"http://dl.example/set\x7Fup.exe", "set\x7Fup.exe", 0},
        {"", "", 0},
        // Names that the file system takes for another file or a device.
        {"http://dl.example/setup.exe.", "setup.exe.", 0},
        {"http://dl.example/setup.exe ", "setup.exe ", 0},
        {"http://dl.example/COM1.exe", "COM1.exe", 0},
        {"http://dl.example/com9", "com9", 0},
        {"http://dl.example/Com0.tar.gz", "Com0.tar.gz", 0},
        {"http://dl.example/LPT1", "LPT1", 0},
        {"http://dl.example/lpt5.exe", "lpt5.exe", 0},
        {"http://dl.example/aux", "aux", 0},
        {"http://dl.example/NUL.exe", "NUL.exe", 0},
        {"http://dl.example/nul .exe", "nul .exe", 0},
        {"http://dl.example/Con.txt", "Con.txt", 0},
        {"http://dl.example/PRN", "PRN", 0},
        // Names that only begin like one are files.
        {"http://dl.example/COM10.exe", "COM10.exe", 1},
        {"http://dl.example/COMX.exe", "COMX.exe", 1},
        {"http://dl.example/console.exe", "console.exe", 1},
        {"http://dl.example/nullsoft.exe", "nullsoft.exe", 1},
        {"http://dl.example/auxiliary", "auxiliary", 1},
        {"http://dl.example/lpt.exe", "lpt.exe", 1},
        {"http://dl.example/setup.exe.gz", "setup.exe.gz", 1},
    };
    for (const Case &c : cases) {
        Url url;
        SplitUrl(c.url, &url);
        char name[URL_FILE_NAME_SIZE];
        EXPECT_EQ(DownloadFileName(&url, name, sizeof name), c.plain) << c.url;
        EXPECT_STREQ(name, c.name) << c.url;
    }
    Url url;
    SplitUrl("http://dl.example/setup-long.exe", &url);
    char small[8];
    EXPECT_EQ(DownloadFileName(&url, small, sizeof small), 0);
}

TEST(IsWebPageUrl, HttpAndHttpsInAnyCaseWithoutBlanksOrQuotes)
{
    EXPECT_EQ(IsWebPageUrl("http://tidemark.example/"), 1);
    EXPECT_EQ(IsWebPageUrl("HTTPS://tidemark.example/"), 1);
    EXPECT_EQ(IsWebPageUrl("https://tidemark.example/notes?v=2.1&from=update#new~1"), 1);
    // Either would end the browser's quoted argument and add others.
    EXPECT_EQ(IsWebPageUrl("http://tidemark.example/\" --new-window file:///C:/"), 0);
    EXPECT_EQ(IsWebPageUrl("http://tidemark.example/ x"), 0);
    EXPECT_EQ(IsWebPageUrl("http://tidemark.example/\x7F"), 0);
    EXPECT_EQ(IsWebPageUrl("file:///C:/Windows/system32/calc.exe"), 0);
    EXPECT_EQ(IsWebPageUrl("C:\\Windows\\notepad.exe"), 0);
    EXPECT_EQ(IsWebPageUrl("http:"), 0);
    EXPECT_EQ(IsWebPageUrl(""), 0);
}

} // namespace
