// The names the update takes from the network: the download's file name and
// the web page; and what a download must be to be started.
#include <gtest/gtest.h>

#include <cstring>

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
        {"http://dl.example/com9.exe", "com9.exe", 0},
        {"http://dl.example/Com0.tar.gz", "Com0.tar.gz", 0},
        {"http://dl.example/Com0.tar.exe", "Com0.tar.exe", 0},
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
        {"http://dl.example/auxiliary.exe", "auxiliary.exe", 1},
        {"http://dl.example/lpt.exe", "lpt.exe", 1},
        // Only a Windows program: any other file would be opened by the
        // program of its extension (cmd.exe, mshta.exe, a script host).
        {"http://dl.example/auxiliary", "auxiliary", 0},
        {"http://dl.example/setup.exe.gz", "setup.exe.gz", 0},
        {"http://dl.example/update.cmd", "update.cmd", 0},
        {"http://dl.example/update.hta", "update.hta", 0},
        {"http://dl.example/update.js", "update.js", 0},
        {"http://dl.example/set", "set", 0},
        {"http://dl.example/.exe", ".exe", 0},
        {"http://dl.example/SETUP.EXE", "SETUP.EXE", 1},
        {"http://dl.example/Setup.Exe", "Setup.Exe", 1},
        // Neither query nor fragment is part of the name.
        {"http://dl.example/get?file=setup.exe&v=1.6", "get", 0},
        {"http://dl.example/setup.exe?x=1", "setup.exe", 1},
        {"http://dl.example/setup.exe#sha256=abc", "setup.exe", 1},
        {"http://dl.example/setup.cmd#.exe", "setup.cmd", 0},
        // Percent-decoded, and then held to the same rules.
        {"http://dl.example/Tidemark%20Setup.exe", "Tidemark Setup.exe", 1},
        {"http://dl.example/setup%2Eexe", "setup.exe", 1},
        {"http://dl.example/setup%2ecmd", "setup.cmd", 0},
        {"http://dl.example/update.cmd%00.exe", "update.cmd%00.exe", 0},
        {"http://dl.example/..%5Cx.exe", "..\\x.exe", 0},
        {"http://dl.example/..%2Fx.exe", "../x.exe", 0},
        {"http://dl.example/setup%.exe", "setup%.exe", 0},
        {"http://dl.example/setup%4.exe", "setup%4.exe", 0},
        {"http://dl.example/setup%zz.exe", "setup%zz.exe", 0},
        {"http://dl.example/%24setup.exe", "$setup.exe", 0},
        {"http://dl.example/setup.exe%20", "setup.exe ", 0},
        // Every character Windows forbids in a name.
        {"http://dl.example/a*.exe", "a*.exe", 0},
        {"http://dl.example/a%3F.exe", "a?.exe", 0},
        {"http://dl.example/a%22.exe", "a\".exe", 0},
        {"http://dl.example/a<b.exe", "a<b.exe", 0},
        {"http://dl.example/a>b.exe", "a>b.exe", 0},
        {"http://dl.example/a|b.exe", "a|b.exe", 0},
        {"http://dl.example/a%3Ab.exe", "a:b.exe", 0},
        {"http://dl.example/a%09b.exe", "a\tb.exe", 0},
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
    // Decoding makes a name shorter: it fits where the encoded text would not.
    SplitUrl("http://dl.example/a%20b.exe", &url);
    char fits[10];
    EXPECT_EQ(DownloadFileName(&url, fits, sizeof fits), 1);
    EXPECT_STREQ(fits, "a b.exe");
}

// The headers of a Windows program, then a fault written into them.
struct Image {
    unsigned char bytes[IMAGE_HEAD_SIZE];
    Image(unsigned int peAt = 0x80, unsigned int characteristics = 0x0102)
    {
        std::memset(bytes, 0, sizeof bytes);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        for (int i = 0; i < 4; i++)
            bytes[0x3C + i] = (unsigned char)(peAt >> (8 * i));
        if (peAt <= sizeof bytes - 24) {
            std::memcpy(bytes + peAt, "PE\0\0", 4);
            bytes[peAt + 22] = (unsigned char)characteristics;
            bytes[peAt + 23] = (unsigned char)(characteristics >> 8);
        }
    }
};

TEST(IsWindowsProgram, AnExecutableImageOnly)
{
    struct Case {
        const char *what;
        Image image;
        int length;
        int program;
    } cases[] = {
        {"a program", Image(), IMAGE_HEAD_SIZE, 1},
        {"its headers at the end of the bytes read", Image(IMAGE_HEAD_SIZE - 24), IMAGE_HEAD_SIZE, 1},
        {"a DLL", Image(0x80, 0x2102), IMAGE_HEAD_SIZE, 0},
        {"an object file, no image", Image(0x80, 0x0100), IMAGE_HEAD_SIZE, 0},
        {"the PE header beyond the bytes read", Image(IMAGE_HEAD_SIZE - 23), IMAGE_HEAD_SIZE, 0},
        {"the PE header far beyond", Image(0xFFFFFFF0u), IMAGE_HEAD_SIZE, 0},
        {"the PE header inside the DOS header", Image(0x20), IMAGE_HEAD_SIZE, 0},
        {"a file shorter than the DOS header", Image(), 0x3F, 0},
        {"a file cut before the PE header", Image(), 0x90, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsWindowsProgram(c.image.bytes, c.length), c.program) << c.what;

    Image notMz;
    notMz.bytes[1] = 'X';
    EXPECT_EQ(IsWindowsProgram(notMz.bytes, IMAGE_HEAD_SIZE), 0);
    Image notPe;
    notPe.bytes[0x80 + 2] = 'X';
    EXPECT_EQ(IsWindowsProgram(notPe.bytes, IMAGE_HEAD_SIZE), 0);
    // A script or a document, whatever its signature.
    const char script[] = "<script>new ActiveXObject('WScript.Shell').Run('calc')</script>";
    EXPECT_EQ(IsWindowsProgram((const unsigned char *)script, sizeof script), 0);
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
