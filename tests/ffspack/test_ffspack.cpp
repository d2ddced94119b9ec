// The packing tool's library: scrambling, the container, the source compiler
// and the runner-style reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffspack/compiler.h"
#include "ffspack/container.h"
#include "iscript/format/scramble.h"
#include "ffspack/keywordinfo.h"
#include "ffspack/reader.h"
#include "ffspack/versionfile.h"
#include "iscript/uninstall/update/update.h"

using namespace ffspack;

namespace
{

Bytes B(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}
std::string S(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

uint32_t TrailerOf(const Bytes &file)
{
    const uint8_t *p = file.data() + file.size() - 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Bytes WithTrailer(Bytes file, uint32_t trailer)
{
    for (int i = 0; i < 4; ++i)
        file.push_back(uint8_t(trailer >> (8 * i)));
    return file;
}

std::string Unterminated(int column)
{
    return "unterminated quote: the quote at column " + std::to_string(column) +
           " opens a quoted field that is never closed; end the field with a quote, and inside it write \\\" "
           "for a quote and \\\\ for a backslash";
}

CompileResult Compile(const std::string &source)
{
    return CompileSource(source, "src.txt");
}

std::string CompiledText(const std::string &source)
{
    CompileResult result = Compile(source);
    EXPECT_TRUE(result.ok) << result.error;
    return S(EncodeScript(result.commands));
}

const Bytes SmallImage = B("MZ\x90\x00 a small stub image" + std::string(40, 'i'));

} // namespace

// ---------------------------------------------------------------- scrambling

TEST(PackScramble, TwiceRestoresTheBuffer)
{
    Bytes original(700);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = uint8_t(i * 37 + 11);
    Bytes buffer = original;
    FfsScramble(buffer.data(), unsigned(buffer.size()), FFS_KEY, FFS_KEY_LENGTH);
    EXPECT_NE(buffer, original);
    FfsScramble(buffer.data(), unsigned(buffer.size()), FFS_KEY, FFS_KEY_LENGTH);
    EXPECT_EQ(buffer, original);
}

// Zero bytes show the key stream: key[i mod 14] ^ (i mod 14) ^ (i & 0xFF),
// worked out by hand for "FlatFileSystem" around both wraps.
TEST(PackScramble, KeyPositionAndPositionByteWrap)
{
    struct Case {
        size_t position;
        uint8_t expected;
    } const cases[] = {
        {0, 0x46},   // 'F' ^ 0 ^ 0
        {1, 0x6C},   // 'l' ^ 1 ^ 1
        {13, 0x6D},  // 'm' ^ 13 ^ 13
        {14, 0x48},  // key position back to 0: 'F' ^ 0 ^ 14
        {15, 0x62},  // 'l' ^ 1 ^ 15
        {255, 0x88}, // 255 mod 14 = 3, 't' ^ 3 ^ 0xFF
        {256, 0x42}, // position byte back to 0: 256 mod 14 = 4, 'F' ^ 4 ^ 0
        {270, 0x4C}, // 270 mod 14 = 4, 'F' ^ 4 ^ 14
    };
    Bytes zeros(300, 0);
    FfsScramble(zeros.data(), unsigned(zeros.size()), "FlatFileSystem", 14);
    for (const Case &c : cases)
        EXPECT_EQ(zeros[c.position], c.expected) << "position " << c.position;
}

// ----------------------------------------------------------------- container

TEST(PackContainer, PackLaysOutImageTagBlockAndPlainTrailer)
{
    Bytes script = B("\x16"
                     "COMPANY NAME:Brightwater Labs\r\n");
    PackResult packed = Pack(SmallImage, script);
    ASSERT_TRUE(packed.ok) << packed.problem;
    const Bytes &file = packed.file;
    size_t scriptLength = script.size() + 2 * packed.paddingLines;
    ASSERT_EQ(file.size(), SmallImage.size() + 4 + scriptLength + 4);
    EXPECT_TRUE(std::equal(SmallImage.begin(), SmallImage.end(), file.begin()));
    EXPECT_EQ(S(Bytes(file.begin() + SmallImage.size(), file.begin() + SmallImage.size() + 4)), "FFS?");
    EXPECT_EQ(TrailerOf(file), SmallImage.size());
    // The script is stored scrambled from the block's first byte.
    Bytes stored(file.begin() + SmallImage.size() + 4, file.begin() + SmallImage.size() + 4 + script.size());
    EXPECT_EQ(Scrambled(stored.data(), stored.size()), script);

    ContainerView container = FindContainer(file);
    ASSERT_TRUE(container.found) << container.problem;
    EXPECT_EQ(container.tagOffset, SmallImage.size());
    Bytes back = Unpack(file, container);
    EXPECT_EQ(S(back).substr(0, script.size()), S(script));
    EXPECT_EQ(back.size(), scriptLength);
}

TEST(PackContainer, TrailerNeverUnscramblesToTheMarker)
{
    // Find a script length whose plain trailer would unscramble to 0x16,
    // from the key stream alone, then check that packing pads past it.
    uint32_t tag = uint32_t(SmallImage.size());
    Bytes stream(2000, 0);
    FfsScramble(stream.data(), unsigned(stream.size()), FFS_KEY, FFS_KEY_LENGTH);
    size_t clash = 0;
    for (size_t length = 0; length + 4 <= stream.size() && clash == 0; ++length)
        for (int j = 0; j < 4; ++j)
            if ((uint8_t(tag >> (8 * j)) ^ stream[length + j]) == 0x16)
                clash = length;
    ASSERT_NE(clash, 0u) << "no clashing length below 2000 bytes";

    Bytes script(clash, 'x');
    script.back() = '\n';
    PackResult packed = Pack(SmallImage, script);
    ASSERT_TRUE(packed.ok);
    EXPECT_GE(packed.paddingLines, 1u);
    ContainerView container = FindContainer(packed.file);
    ASSERT_TRUE(container.found);
    std::string expected = S(script);
    for (size_t i = 0; i < packed.paddingLines; ++i)
        expected += "\r\n";
    EXPECT_EQ(S(Unpack(packed.file, container)), expected);

    // Whatever the length, what the loader sees at the end holds no marker.
    for (size_t length = 0; length < 600; ++length) {
        PackResult each = Pack(SmallImage, Bytes(length, 'y'));
        ASSERT_TRUE(each.ok);
        Bytes seen = LoaderView(each.file, FindContainer(each.file));
        ASSERT_EQ(std::count(seen.end() - 4, seen.end(), 0x16), 0) << "length " << length;
        if (length == clash)
            EXPECT_GT(each.paddingLines, 0u);
    }
}

TEST(PackContainer, RepackingAPackedStubReplacesItsContainer)
{
    PackResult first = Pack(SmallImage, B("\x16"
                                          "TEXT:first\r\n"));
    ASSERT_TRUE(first.ok);
    bool hadContainer = false;
    Bytes image = StubImage(first.file, &hadContainer);
    EXPECT_TRUE(hadContainer);
    EXPECT_EQ(image, SmallImage);
    EXPECT_EQ(StubImage(SmallImage, &hadContainer), SmallImage);
    EXPECT_FALSE(hadContainer);

    Bytes second = B("\x16"
                     "TEXT:second, longer than the first\r\n");
    PackResult again = Pack(image, second);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(TrailerOf(again.file), SmallImage.size());
    EXPECT_EQ(S(Unpack(again.file, FindContainer(again.file))).substr(0, second.size()), S(second));
}

TEST(PackContainer, APinnedContainerCarriesItsRecordBeforeTheTag)
{
    const std::string pin = "6f82f59a108bcf23a5e88d7d88fb00ca83173588a4c3b386fdd4920d4f3d9c85";
    const Bytes script = B("\x16"
                           "TEXT:pinned\r\n");
    PackResult pinned = Pack(SmallImage, script, pin);
    ASSERT_TRUE(pinned.ok) << pinned.problem;
    ContainerView container = FindContainer(pinned.file);
    ASSERT_TRUE(container.found);
    EXPECT_EQ(container.tagOffset, SmallImage.size() + FFS_PUBLISHER_RECORD_SIZE);
    EXPECT_EQ(S(Bytes(pinned.file.begin() + SmallImage.size(), pinned.file.begin() + container.tagOffset)),
              "FFSP" + pin);
    EXPECT_EQ(ContainerPin(pinned.file, container), pin);
    EXPECT_EQ(S(Unpack(pinned.file, container)).substr(0, script.size()), S(script));

    // Packed again, the stub's image is what it was: the old record goes with
    // the old container, and a pack without a pin carries none.
    bool hadContainer = false;
    Bytes image = StubImage(pinned.file, &hadContainer);
    EXPECT_TRUE(hadContainer);
    EXPECT_EQ(image, SmallImage);
    PackResult plain = Pack(image, script);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(ContainerPin(plain.file, FindContainer(plain.file)), "");
    EXPECT_EQ(TrailerOf(plain.file), SmallImage.size());

    for (const std::string &bad : {pin.substr(1), pin + "0", pin.substr(1) + "x"}) {
        PackResult refused = Pack(SmallImage, script, bad);
        EXPECT_FALSE(refused.ok) << bad;
        EXPECT_EQ(refused.problem, "the publisher pin is not 64 hex digits");
    }
}

TEST(PackContainer, RefusesFilesWithoutAValidContainer)
{
    Bytes body = B(std::string(100, 'b'));
    Bytes tagged = body;
    const char tag[] = "FFS?";
    std::copy(tag, tag + 4, tagged.begin() + 50);
    Bytes lowerTag = tagged;
    lowerTag[50] = 'f';
    lowerTag[51] = 'f';
    lowerTag[52] = 's';
    struct Case {
        const char *name;
        Bytes file;
        const char *problem;
    } const cases[] = {
        {"shorter than a trailer", B("abc"), "too short"},
        {"trailer 0", WithTrailer(body, 0), "holds no container"},
        {"trailer at the file size", WithTrailer(body, 104), "holds no container"},
        {"trailer beyond the file", WithTrailer(body, 5000), "holds no container"},
        {"trailer S-1", WithTrailer(body, 103), "no room"},
        {"trailer S-4", WithTrailer(body, 100), "no room"},
        {"trailer S-7", WithTrailer(body, 97), "no room"},
        {"no tag there", WithTrailer(body, 50), "no container tag"},
        {"tag in lower case", WithTrailer(lowerTag, 50), "no container tag"},
    };
    for (const Case &c : cases) {
        ContainerView view = FindContainer(c.file);
        EXPECT_FALSE(view.found) << c.name;
        EXPECT_NE(view.problem.find(c.problem), std::string::npos) << c.name << ": " << view.problem;
    }
    EXPECT_TRUE(FindContainer(WithTrailer(tagged, 50)).found);
    EXPECT_TRUE(FindContainer(WithTrailer(B("xFFS?"), 1)).found); // empty script: the block is the trailer
}

// The DOS header names where the "PE" signature and the file header lie.
TEST(PackContainer, TellsWindowsProgramsFromOtherFiles)
{
    Bytes program(0x80, 0);
    program[0] = 'M';
    program[1] = 'Z';
    program[0x3C] = 0x40;
    const char signature[] = "PE\0\0";
    std::copy(signature, signature + 4, program.begin() + 0x40);
    Bytes shortHeader(program.begin(), program.begin() + 0x40 + 23);
    Bytes farHeader = program;
    farHeader[0x3D] = 0x10;
    Bytes noSignature = program;
    noSignature[0x41] = 'X';
    struct Case {
        const char *name;
        Bytes file;
        const char *problem;
    } const cases[] = {
        {"a text", B("COMPANY NAME: x\r\n" + std::string(80, ' ')), "no \"MZ\" header"},
        {"shorter than a DOS header", B("MZ"), "no \"MZ\" header"},
        {"no room for the file header", shortHeader, "no \"PE\" signature at offset 64"},
        {"header beyond the file", farHeader, "no \"PE\" signature at offset 4160"},
        {"another signature", noSignature, "no \"PE\" signature at offset 64"},
    };
    for (const Case &c : cases) {
        std::string problem;
        EXPECT_FALSE(IsPeProgram(c.file, problem)) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
    std::string problem;
    EXPECT_TRUE(IsPeProgram(program, problem)) << problem;
}

TEST(PackContainer, RefusesAnEmptyStub)
{
    PackResult packed = Pack(Bytes(), B("\x16"
                                        "INSTALL:\r\n"));
    EXPECT_FALSE(packed.ok);
    EXPECT_NE(packed.problem.find("empty"), std::string::npos);
}

// ------------------------------------------------------------------ compiler

TEST(PackCompiler, EachKindOfCommand)
{
    struct Case {
        const char *source;
        std::string compiled;
    } const cases[] = {
        {"COMPANY NAME: Brightwater Labs", "\x16"
                                           "COMPANY NAME:Brightwater Labs\r\n"},
        {"COMPANY NAME \t:  Brightwater Labs  ", "\x16"
                                                 "COMPANY NAME:Brightwater Labs\r\n"},
        {"company Name:Brightwater", "\x16"
                                     "company Name:Brightwater\r\n"},
        {"COMPANY NAME:", "\x16"
                          "COMPANY NAME:\r\n"},
        {"INSTALL:", "\x16"
                     "INSTALL:\r\n"},
        {"DONE:", "\x16"
                  "DONE:\r\n"},
        {"DONE: bye", "\x16"
                      "DONE:bye\r\n"},
        {"FONT: Arial | 10 \"x", "\x16"
                                 "FONT:Arial | 10 \"x\r\n"},
        {"SERIAL LIST:", "\x16"
                         "SERIAL LIST:\r\n"},
        {"ADD ITEM: 0 | $0\\notes.exe | | Tidemark Notes", "\x16"
                                                           "ADD ITEM:0\t$0\\notes.exe\t\tTidemark Notes\r\n"},
        {"WINDOW: 2 | 500 | Tidemark | TidemarkMain | $0\\notes.exe | Close Tidemark?",
         "\x16"
         "WINDOW:2\t500\tTidemark\tTidemarkMain\t$0\\notes.exe\tClose Tidemark?\r\n"},
        {"OLE: REGISTER | $0\\server.dll", "\x16"
                                           "OLE:REGISTER\t$0\\server.dll\r\n"},
        {"LISTSERVER: 1 | list | more", "\x16"
                                        "LISTSERVER:1\tlist\tmore\r\n"},
        {"REGISTER: http://example.test/reg | rec | Register now?",
         "\x16"
         "REGISTER:http://example.test/reg\trec\tRegister now?\r\n"},
        {"FILE LIST: a.exe,\n   b.dll,\n\t c.txt", "\x16"
                                                   "FILE LIST:a.exe,b.dll,c.txt\r\n"},
        {"FONT: Arial\n  10 | x", "\x16"
                                  "FONT:Arial10 | x\r\n"},
        {"# comment\n\n   # indented comment\nTEXT: t\r\nDONE:\r\n", "\x16"
                                                                     "TEXT:t\r\n"
                                                                     "\x16"
                                                                     "DONE:\r\n"},
    };
    for (const Case &c : cases) {
        CompileResult result = Compile(c.source);
        ASSERT_TRUE(result.ok) << c.source << ": " << result.error;
        EXPECT_EQ(S(EncodeScript(result.commands)), c.compiled) << c.source;
    }
}

TEST(PackCompiler, EveryKeywordAtItsWidthsAndOneBeyond)
{
    for (int k = 0; k < KeywordCount(); ++k) {
        const KeywordInfo &keyword = KeywordAt(k);
        if (ffspack::IsSkipped(keyword) || keyword.maximumFields == 0) {
            std::string line = std::string(keyword.name) + ":";
            EXPECT_TRUE(Compile(line).ok) << line;
            continue;
        }
        for (int field = 0; field < keyword.maximumFields; ++field) {
            int width = keyword.widths[field];
            if (width <= 0)
                continue;
            for (int extra = 0; extra <= 1; ++extra) {
                std::string line = std::string(keyword.name) + ":";
                for (int i = 0; i < keyword.maximumFields; ++i) {
                    char letter = NumberFieldExample(keyword, i) ? '1' : 'a';
                    if (i > 0)
                        line += "|";
                    line += std::string(i == field ? width - 1 + extra : 1, letter);
                }
                // INSTALL DIR gets a backslash appended: 158 plain characters at most.
                if (std::string(keyword.name) == "INSTALL DIR")
                    line.back() = '\\';
                CompileResult result = Compile(line);
                EXPECT_EQ(result.ok, extra == 0) << keyword.name << " field " << field + 1 << " +" << extra;
                if (extra == 1)
                    EXPECT_NE(result.error.find("field " + std::to_string(field + 1) + " of " + keyword.name),
                              std::string::npos)
                        << result.error;
            }
        }
    }
}

TEST(PackCompiler, RejectsWithFileAndLine)
{
    std::string long159(159, 'd');
    struct Case {
        std::string source;
        std::string error;
    } const cases[] = {
        {"# header\nCOMPNY NAME: x", "src.txt:2: unknown keyword 'COMPNY NAME'"},
        {"COMPANY NAME Brightwater", "src.txt:1: missing ':' after the keyword"},
        {"TEXT: a | b", "src.txt:1: TEXT takes 1 field, not 2"},
        {"ADD ITEM: a | b | c", "src.txt:1: ADD ITEM takes 4 fields, not 3"},
        {"INSTALL: now", "src.txt:1: INSTALL takes 0 fields, not 1"},
        {"WINDOW:", "src.txt:1: WINDOW takes 6 fields, not 1"},
        {"DONE: a | b", "src.txt:1: DONE takes 0 to 1 fields, not 2"},
        {"\nPRODUCT NAME: " + std::string(160, 'p'),
         "src.txt:2: field 1 of PRODUCT NAME is 160 characters long; it takes at most 159"},
        {"OLE: " + std::string(40, 'w') + " | x",
         "src.txt:1: field 1 of OLE is 40 characters long; it takes at most 39"},
        {"INSTALL DIR: " + long159,
         "src.txt:1: field 1 of INSTALL DIR is 159 characters long; it takes at most 158 without a "
         "closing backslash (one is appended)"},
        {"TEXT: " + std::string(100, 't') + "\n  " + std::string(60, 't'),
         "src.txt:2: field 1 of TEXT is 160 characters long; it takes at most 159"},
        {"TEXT: caf\xE9", "src.txt:1: character 0xE9 cannot be carried in a script (only printable ASCII)"},
        {"TEXT: a\x7F", "src.txt:1: character 0x7F cannot be carried in a script (only printable ASCII)"},
        {"TEXT: a\rb", "src.txt:1: character 0x0D cannot be carried in a script (only printable ASCII)"},
        {"TEXT: a\tb", "src.txt:1: character 0x09 (tab) cannot be carried in a script field"},
        {"TEXT: \"a\tb\"", "src.txt:1: character 0x09 (tab) cannot be carried in a script field"},
        {"TEXT: \"open", "src.txt:1: " + Unterminated(7)},
        {"TEXT: \"ends in a backslash\\\"", "src.txt:1: " + Unterminated(7)},
        {"WINDOW: 0 | 0 | \"Tidemark | Main | | x", "src.txt:1: " + Unterminated(17)},
        {"TEXT: a\n \t \"b", "src.txt:2: " + Unterminated(4)},
        {"\xEF\xBB\xBFTEXT: a", "src.txt:1: UTF-8 byte-order mark; save the file as plain ASCII"},
        {"\xFF\xFET\0E\0", "src.txt:1: UTF-16 byte-order mark; save the file as plain ASCII"},
        {"COMPANY NAME: Lanternfish Tools\n    PRODUCT NAME: Harbor Sketch",
         "src.txt:2: 'PRODUCT NAME:' is indented: a line that begins with blanks continues the field of "
         "the line before; remove the blanks to start a command (or quote the text if it continues the "
         "field)"},
        {"FILE LIST: a.exe,\n\tinstall :",
         "src.txt:2: 'install:' is indented: a line that begins with blanks "
         "continues the field of the line before; remove the blanks to "
         "start a command (or quote the text if it continues the field)"},
        {"INSTALL SIZE: two megabytes", "src.txt:1: field 1 of INSTALL SIZE is a number, not 'two "
                                        "megabytes'; write digits only, such as 1024"},
        {"ADD ITEM: seven | a.exe | | A",
         "src.txt:1: field 1 of ADD ITEM is a number, not 'seven'; write digits only, such as 0"},
        {"WINDOW: ask | 0 | | Main | | x",
         "src.txt:1: field 1 of WINDOW is a number, not 'ask'; write digits only, such as 0, 1 or 2"},
        {"WINDOW: 0 | 3 s | | Main | | x",
         "src.txt:1: field 2 of WINDOW is a number, not '3 s'; write digits only, such as 3000"},
        {"LISTSERVER: -1 | a | b",
         "src.txt:1: field 1 of LISTSERVER is a number, not '-1'; write digits only, such as 1"},
        {"FILE LIST: a.exe,\n  b.dll, c.txt", "src.txt:2: FILE LIST name ' c.txt' begins with a blank, so "
                                              "the uninstaller would look for a file of "
                                              "that name; write no blank after the comma"},
        {"FILE LIST: a.exe\n  , b.dll",
         "src.txt:2: FILE LIST name ' b.dll' begins with a blank, so the "
         "uninstaller would look for a file of that name; write no blank after "
         "the comma"},
        {"INSTALL SIZE: 10\n  KB", "src.txt:2: field 1 of INSTALL SIZE is a number, not '10KB'; write digits "
                                   "only, such as 1024"},
        {"TEXT: \"done\" more", "src.txt:1: text after the closing quote"},
        {"  leading", "src.txt:1: continuation line before any command"},
        {"INSTALL:\n  more", "src.txt:2: continuation line of a command without fields"},
        {"FILE LIST: a,\n  b | c", "src.txt:2: '|' in a continuation line: it only continues the last "
                                   "field (quote it)"},
    };
    for (const Case &c : cases) {
        CompileResult result = Compile(c.source);
        EXPECT_FALSE(result.ok) << c.source;
        EXPECT_EQ(result.error, c.error);
    }
    // Numbers may be empty (the program reads 0) or have leading zeros; a
    // continued field is still a number; blanks around it are trimmed.
    for (const char *accepted : {"INSTALL SIZE:", "INSTALL SIZE: 0100 ", "INSTALL SIZE: 10\n   24",
                                 "ADD ITEM: | a | | b", "TEXT: seven", "FILE LIST: a,\n  readme: first,"})
        EXPECT_TRUE(Compile(accepted).ok) << accepted << ": " << Compile(accepted).error;
    EXPECT_TRUE(Compile("INSTALL DIR: " + long159.substr(1)).ok);
    EXPECT_TRUE(Compile("INSTALL DIR: " + long159.substr(1) + "\\").ok);
    EXPECT_TRUE(Compile("INSTALL DIR: ").ok);
}

TEST(PackCompiler, QuotingAndEscapes)
{
    struct Case {
        const char *written;
        const char *field;
    } const cases[] = {
        {"\"a|b\"", "a|b"},
        {"\"\\\"quoted\\\"\"", "\"quoted\""},
        {"\"back\\\\slash\"", "back\\slash"},
        {"\"C:\\dir\\n\"", "C:\\dir\\n"}, // other backslashes stay
        {"\"  padded  \"", "  padded  "},
        {"\"#:|\"", "#:|"},
        {"\"\"", ""},
        {"C:\\x\\y", "C:\\x\\y"},
        {"say \"hi\"", "say \"hi\""}, // a quote not at the start is literal
        {"a:b # c", "a:b # c"},
    };
    for (const Case &c : cases) {
        CompileResult result = Compile(std::string("TEXT: ") + c.written);
        ASSERT_TRUE(result.ok) << c.written << ": " << result.error;
        ASSERT_EQ(result.commands.size(), 1u);
        EXPECT_EQ(result.commands[0].fields, std::vector<std::string>{c.field}) << c.written;
    }
    // Every printable character can be written, quoted.
    std::string all, quoted = "\"";
    for (char c = 0x20; c <= 0x7E; ++c) {
        all += c;
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    CompileResult result = Compile("WINDOW: 0 | 0 | | | | " + quoted + "\"");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.commands[0].fields[5], all);
    // A trailing '|' gives an empty last field; a quoted field continues.
    EXPECT_EQ(CompiledText("OLE: x |"), "\x16"
                                        "OLE:x\t\r\n");
    EXPECT_EQ(CompiledText("TEXT: \"a \"\n  \" b\""), "\x16"
                                                      "TEXT:a  b\r\n");
}

TEST(PackCompiler, FileListOfAHundredThousandNames)
{
    const int count = 100000;
    std::string source = "FILE LIST: $0\\f0.dat,\n";
    for (int i = 1; i < count; ++i)
        source += "    $0\\folder" + std::to_string(i % 50) + "\\f" + std::to_string(i) + ".dat" +
                  (i + 1 < count ? ",\n" : "\n");
    source += "INSTALL:\n";
    CompileResult result = Compile(source);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.commands.size(), 2u);
    const std::string &list = result.commands[0].fields[0];
    EXPECT_EQ(std::count(list.begin(), list.end(), ','), count - 1);
    EXPECT_EQ(list.substr(list.size() - 11), "\\f99999.dat");

    std::vector<ScriptItem> items = ReadScript(EncodeScript(result.commands));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].fields[0], list);
    EXPECT_EQ(items[1].keyword, "INSTALL");
}

TEST(PackCompiler, TellsCompiledScriptsFromSources)
{
    struct Case {
        std::string data;
        bool compiled;
    } const cases[] = {
        {"COMPANY NAME: x\r\n\tcontinued\n", false},
        {"", false},
        {"TEXT: caf\xC3\xA9\n", false}, // a non-ASCII source goes to the compiler
        {"\x16"
         "TEXT:x\r\n",
         true},
        {"\r\n\x16"
         "TEXT:x\r\n",
         true},
        {"junk\x01", true},
        {"del\x7F", true},
        {std::string("\xFF\xFE"
                     "C\0O\0",
                     6),
         false}, // UTF-16: the compiler names its mark
        {std::string("\xFE\xFF"
                     "\0C\0O",
                     6),
         false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsCompiledScript(B(c.data)), c.compiled) << c.data;
}

TEST(PackCompiler, WarnsOfAFileListLineThatGluesTwoNames)
{
    struct Case {
        const char *source;
        std::vector<std::string> warnings;
    } const cases[] = {
        {"FILE LIST: a.exe,\n  b.dll\n  c.txt",
         {"src.txt:3: warning: the FILE LIST line before ends without a comma, so this line continues its "
          "last name: 'b.dllc.txt'; end the line before with a comma if these are two names"}},
        {"FILE LIST: a.exe\n  docs\\b.dll,\n  c.txt",
         {"src.txt:2: warning: the FILE LIST line before ends without a comma, so this line continues its "
          "last name: 'a.exedocs\\b.dll'; end the line before with a comma if these are two names"}},
        {"FILE LIST: a.exe,\n  b.dll,\n  c.txt", {}},
        {"FILE LIST: a.exe\n  ,b.dll\n  ,c.txt", {}},
        {"FILE LIST:\n  a.exe,\n  b.dll", {}},
        {"TEXT: two\n  words", {}},
    };
    for (const Case &c : cases) {
        CompileResult result = Compile(c.source);
        ASSERT_TRUE(result.ok) << c.source << ": " << result.error;
        std::vector<std::string> warnings;
        for (const ScriptWarning &warning : result.warnings)
            warnings.push_back(warning.text);
        EXPECT_EQ(warnings, c.warnings) << c.source;
    }
}

// -------------------------------------------------------------------- reader

TEST(PackReader, ReadsLikeTheRunner)
{
    struct Case {
        const char *name;
        std::string script;
        std::string dump;
    } const cases[] = {
        {"fields, skipped line, no-field command",
         "\x16"
         "ADD ITEM:0\tt\t\tname\r\n"
         "\x16"
         "FONT:Arial | 10\r\n"
         "\x16"
         "INSTALL:\r\n",
         "ADD ITEM: \"0\" | \"t\" | \"\" | \"name\"\nFONT: Arial | 10\nINSTALL:\n"},
        {"a field ends at a byte 0xE9",
         "\x16"
         "TEXT:caf\xE9 au lait\r\n",
         "TEXT: \"caf\"\n! stray bytes at offset 10: \" au lait\\r\\n\"\n"},
        {"the byte after the terminator is stepped over",
         "\x16"
         "TEXT:a\r"
         "\x16"
         "TEXT:b\r\n",
         "TEXT: \"a\"\n! the marker at offset 8 is stepped over: the command behind it is lost\n"
         "! stray bytes at offset 9: \"TEXT:b\\r\\n\"\n"},
        {"text before and between commands",
         "hello\r\n"
         "\x16"
         "TEXT:a\r\n"
         "\x01\r\n",
         "! stray bytes at offset 0: \"hello\\r\\n\"\nTEXT: \"a\"\n! stray bytes at offset 15: "
         "\"\\n\\x01\\r\\n\"\n"},
        {"an unknown keyword stops the run",
         "\x16"
         "TEXT:a\r\n"
         "\x16"
         "NOPE:x\r\n"
         "\x16"
         "TEXT:b\r\n",
         "TEXT: \"a\"\n! unknown keyword \"NOPE\" at offset 9: the program stops the run here\n"},
        {"a keyword without ':' is cut at 39 bytes", "\x16" + std::string(45, 'K'),
         "! unknown keyword \"" + std::string(39, 'K') + "\" at offset 0: the program stops the run here\n"},
        {"a marker as the last byte", "\x16",
         "! unknown keyword \"\" at offset 0: the program stops the run here\n"},
        {"fields cut by the end of the text",
         "\x16"
         "ADD ITEM:0\tx",
         "ADD ITEM: \"0\" | \"x\"\n"},
        {"a NUL ends the keyword",
         std::string("\x16"
                     "TEXT\0x:a\r\n",
                     11),
         "TEXT\\x00x: \"a\"\n"},
        {"FILE LIST runs over a byte 0xE9 to the line end",
         "\x16"
         "FILE LIST:a,b\xE9,c\r\n",
         "FILE LIST: \"a,b\\xE9,c\"\n"},
        {"0x00 separates fields",
         std::string("\x16"
                     "ADD ITEM:0\0t\0\0name\0\r\n",
                     22),
         "ADD ITEM: \"0\" | \"t\" | \"\" | \"name\"\n"},
        {"FILE LIST keeps its terminator",
         "\x16"
         "FILE LIST:a,b\r\n"
         "\x16"
         "DONE:\r\n",
         "FILE LIST: \"a,b\"\nDONE: \"\"\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DumpScript(B(c.script), c.script.size()), c.dump) << c.name;
}

TEST(PackReader, CompiledSourceReadsBackAndShowsTheTrailer)
{
    std::string source = "company name: \"Brightwater \\\"Labs\\\"\"\n"
                         "FILE LIST: a,\n  b\n"
                         "SERIAL LIST: 1 | 2\n"
                         "WINDOW: 0 | 0 | | Main | | \"a|b\"\n"
                         "DONE:\n";
    CompileResult result = Compile(source);
    ASSERT_TRUE(result.ok) << result.error;
    PackResult packed = Pack(SmallImage, EncodeScript(result.commands));
    ASSERT_TRUE(packed.ok);
    Bytes block = LoaderView(packed.file, FindContainer(packed.file));
    std::vector<ScriptItem> items = ReadScript(block);
    ASSERT_GE(items.size(), result.commands.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (i >= result.commands.size()) {
            EXPECT_EQ(items[i].kind, ScriptItem::STRAY); // only the trailer follows
            continue;
        }
        EXPECT_EQ(items[i].kind, ScriptItem::COMMAND);
        EXPECT_EQ(items[i].keyword, result.commands[i].keyword);
    }
    EXPECT_EQ(items[0].fields[0], "Brightwater \"Labs\"");
    EXPECT_EQ(items[1].fields[0], "a,b");
    EXPECT_EQ(items[2].fields[0], "1 | 2");
    EXPECT_EQ(items[3].fields[5], "a|b");
    std::string dump = DumpScript(block, block.size() - 4);
    EXPECT_NE(dump.find("company name: \"Brightwater \\\"Labs\\\"\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(container trailer at offset " + std::to_string(block.size() - 4) + ": "),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("! stray"), std::string::npos) << dump;
}

// -------------------------------------------------------------- version file

namespace
{

const std::string Sha = "f39fccce7c58ecaa57861eb99f645e2e06c14b1aab4fc6b98430e56f10faae56";

VersionEntry Entry(const std::string &product = "Brightwater Labs Tidemark Notes")
{
    return {product, "1.6", "https://tidemark.example/news", "https://dl.example/tidemark/setup.exe", Sha};
}

} // namespace

TEST(PackVersionFile, TheProgramReadsBackWhatIsWritten)
{
    const std::string other = "\x16"
                              "1Other Maker Other Product\r\n\x16"
                              "29.9\r\n\x16"
                              "3http://o/\r\n\x16"
                              "4http://o/x.exe\r\n\x16"
                              "0\r\n";
    struct Case {
        const char *what;
        std::string existing;
        bool replaced;
    } cases[] = {
        {"a new file", "", false},
        {"beside another product", other, false},
        {"beside one without a last line end", other.substr(0, other.size() - 2), false},
        {"over its old record",
         other +
             VersionRecordText({"brightwater labs TIDEMARK notes", "1.5", "http://a/", "http://a/old.exe",
                                std::string(64, '0')}) +
             other,
         true},
        // A record cut before its end mark ends where the next one starts.
        {"over an old record without its end mark",
         [&] {
             std::string old = VersionRecordText({"Brightwater Labs Tidemark Notes", "1.5", "http://a/",
                                                  "http://a/old.exe", std::string(64, '0')});
             return old.substr(0, old.rfind('\x16')) + other;
         }(),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool replaced = !c.replaced;
        std::string file = PlaceVersionRecord(c.existing, Entry(), &replaced);
        EXPECT_EQ(replaced, c.replaced);
        VersionRecord record;
        ASSERT_EQ(ScanVersionFile(("HTTP/1.0 200 OK\r\n\r\n" + file).c_str(),
                                  "Brightwater Labs Tidemark Notes", &record),
                  1);
        EXPECT_STREQ(record.newVersionText, "1.6");
        EXPECT_STREQ(record.webPageUrl, "https://tidemark.example/news");
        EXPECT_STREQ(record.downloadUrl, "https://dl.example/tidemark/setup.exe");
        EXPECT_STREQ(record.installerSha256, Sha.c_str());
        // The other product keeps its record, byte for byte, and the product
        // has one record only.
        EXPECT_EQ(file.find("1.5"), std::string::npos);
        if (c.existing.empty())
            continue;
        EXPECT_NE(file.find(other), std::string::npos);
        ASSERT_EQ(ScanVersionFile(file.c_str(), "Other Maker Other Product", &record), 1);
        EXPECT_STREQ(record.newVersionText, "9.9");
    }
}

// The packing tool publishes a download and a web page exactly when the
// program would act on them: the same rules decide on both sides.
TEST(PackVersionFile, PublishesTheNamesTheProgramTakes)
{
    struct Case {
        const char *page, *download;
        int taken;
    } cases[] = {
        {"http://a/", "http://a/setup.exe", 1},    {"HTTPS://a/news?v=1", "https://a/Setup.EXE?v=1.6#x", 1},
        {"http://a/", "http://a/a%20b.exe", 1},    {"http://a/", "http://a/con.exe", 0},
        {"http://a/", "http://a/LPT1.exe", 0},     {"http://a/", "http://a/%24setup.exe", 0},
        {"http://a/", "http://a/a%5Cb.exe", 0},    {"http://a/", "http://a/a%00.exe", 0},
        {"http://a/", "http://a/a%2.exe", 0},      {"http://a/", "http:///setup.exe", 0},
        {"http://a/", "http://a/setup.cmd", 0},    {"http://a/ b", "http://a/setup.exe", 0},
        {"http://a/\"b", "http://a/setup.exe", 0},
    };
    for (const Case &c : cases) {
        std::string label = std::string(c.page) + " " + c.download;
        Url url;
        SplitUrl(c.download, &url);
        char name[URL_FILE_NAME_SIZE];
        int program = IsWebPageUrl(c.page) && DownloadFileName(&url, name, sizeof name);
        EXPECT_EQ(program, c.taken) << label;
        std::string problem;
        EXPECT_EQ(CheckVersionEntry({"P", "1.6", c.page, c.download, Sha}, problem), c.taken == 1)
            << label << ": " << problem;
    }
}

TEST(PackVersionFile, RefusesFieldsTheProgramCannotReadAsGiven)
{
    struct Case {
        const char *what;
        VersionEntry entry;
        const char *problem; // the start of it
    } cases[] = {
        {"a product beyond 319", Entry(std::string(320, 'p')), "--product is 320 characters long"},
        {"an empty product", Entry(""), "--product must be printable ASCII"},
        {"a product with a byte above ASCII", Entry("Brightwater Jos\xE9"),
         "--product must be printable ASCII"},
        {"a version beyond 79",
         {"P", "1." + std::string(78, '1'), "http://a/", "http://a/s.exe", Sha},
         "--version is 80"},
        {"a version without its number",
         {"P", "v1.6", "http://a/", "http://a/s.exe", Sha},
         "--version must start"},
        {"a page that is no web URL",
         {"P", "1.6", "file:///c:/", "http://a/s.exe", Sha},
         "--page and --download"},
        {"a download that is no web URL",
         {"P", "1.6", "http://a/", "ftp://a/s.exe", Sha},
         "--page and --download"},
        {"a download that is no program",
         {"P", "1.6", "http://a/", "http://a/setup.cmd", Sha},
         "--download must name"},
        {"a program only in the query",
         {"P", "1.6", "http://a/", "http://a/get?f=s.exe", Sha},
         "--download must name"},
        {"a download with a line end",
         {"P", "1.6", "http://a/", "http://a/s.exe\r\n", Sha},
         "--download must be"},
    };
    for (const Case &c : cases) {
        std::string problem;
        EXPECT_FALSE(CheckVersionEntry(c.entry, problem)) << c.what;
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
    }
    std::string problem;
    VersionEntry fine = {"P", "1.6b", "http://a/", "https://a/Setup.EXE?v=1.6#x", Sha};
    EXPECT_TRUE(CheckVersionEntry(fine, problem)) << problem;
}
