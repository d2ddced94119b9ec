// The packing tool's checks of a whole script: the names, INSTALL after the
// FILE LIST and DONE after INSTALL, the shortcut commands before INSTALL and
// WINDOW and OLE after it, and URL fields with a blank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffspack/compiler.h"
#include "ffspack/scriptcheck.h"

using namespace ffspack;

namespace
{

const std::string NameLines = "COMPANY NAME: Lanternfish Tools\nPRODUCT NAME: Harbor Sketch\n";
const std::string NamesHint = ": the uninstaller's question, its final notice and the name of the "
                              "uninstall entry are made of both; set both at the top of the script";
const std::string NoInstallText =
    "FILE LIST has no INSTALL after it: only INSTALL removes the listed files, after "
    "asking the user; add the line 'INSTALL:' after the settings and the FILE LIST";
const std::string DoneFirstText =
    "DONE stands before INSTALL: it would remove the product from the list of installed programs and say "
    "it has been uninstalled before the user is asked; put DONE at the end of the script";
const std::string NoDoneText =
    "INSTALL has no DONE after it: DONE removes the product from the list of installed "
    "programs and tells the user it is gone; add the line 'DONE:' at the end of the "
    "script";

CompileResult Checked(const std::string &source)
{
    CompileResult result = CompileSource(source, "s.txt");
    EXPECT_TRUE(result.ok) << source << ": " << result.error;
    CheckScript(result, "s.txt");
    return result;
}

std::string ShortcutWarning(int line, const char *keyword)
{
    std::string what = std::string(keyword) == "ADD ITEM"
                           ? ": it removes its shortcut"
                           : ": the ADD ITEM lines after it remove the group's shortcuts";
    return "s.txt:" + std::to_string(line) + ": warning: " + keyword + " stands before INSTALL" + what +
           " before the user is asked, so answering No leaves the files without their shortcuts; put "
           "CREATE GROUP and ADD ITEM after INSTALL";
}

} // namespace

TEST(ScriptCheck, RefusesWithFileAndLine)
{
    struct Case {
        std::string source;
        std::string error;
    } const cases[] = {
        {"# nothing but settings\n\nTEXT: t\nPRODUCT NAME: Harbor Sketch\n",
         "s.txt:3: the script has no COMPANY NAME" + NamesHint},
        {"", "s.txt:1: the script has no COMPANY NAME and no PRODUCT NAME" + NamesHint},
        {"COMPANY NAME: Lanternfish Tools\nPRODUCT NAME:\nINSTALL:\nDONE:\n",
         "s.txt:3: an empty PRODUCT NAME before INSTALL" + NamesHint},
        // Names set after INSTALL come too late for its question.
        {"install:\ncompany name: a\nproduct name: b\ndone:\n",
         "s.txt:1: no COMPANY NAME and no PRODUCT NAME before INSTALL" + NamesHint},
        {"COMPANY NAME: a\nDONE:\nPRODUCT NAME: b\n", "s.txt:2: no PRODUCT NAME before DONE" + NamesHint},
        {NameLines + "FILE LIST: a.exe,\n  b.exe\nDONE:\n", "s.txt:3: " + NoInstallText},
        {NameLines + "INSTALL:\nFILE LIST: a.exe\nDONE:\n", "s.txt:4: " + NoInstallText},
        {NameLines + "FILE LIST: a.exe\nINSTALL:\n", "s.txt:4: " + NoDoneText},
        {NameLines + "DONE:\nFILE LIST: a.exe\nINSTALL:\n", "s.txt:3: " + DoneFirstText},
        {NameLines + "INSTALL:\n", "s.txt:3: " + NoDoneText},
        {NameLines + "DONE:\nINSTALL:\nDONE:\n", "s.txt:3: " + DoneFirstText},
        {NameLines + "FILE LIST: a.exe\nDONE:\nINSTALL:\n", "s.txt:4: " + DoneFirstText},
    };
    for (const Case &c : cases) {
        CompileResult result = Checked(c.source);
        EXPECT_FALSE(result.ok) << c.source;
        EXPECT_EQ(result.error, c.error) << c.source;
    }
}

TEST(ScriptCheck, AcceptsScriptsThatDoWhatTheySay)
{
    const std::string accepted[] = {
        NameLines,                                           // settings only
        NameLines + "WINDOW: 0 | 0 | | Main | | x\nDONE:\n", // update or registration
        NameLines + "FILE LIST: a.exe\nINSTALL:\nDONE:\n",   // the plain uninstall
        NameLines + "CREATE GROUP: G\nINSTALL:\nADD ITEM: 0 | a | | A\nDONE:\n",
        "PRODUCT NAME: b\nCOMPANY NAME: a\nOLE: REGISTER | s.dll\nINSTALL:\nDONE:\n",
        // Without INSTALL nothing is removed: no order to keep.
        NameLines + "ADD ITEM: 0 | a | | A\nOLE: REGISTER | s.dll\nDONE:\n",
    };
    for (const std::string &source : accepted) {
        CompileResult result = Checked(source);
        EXPECT_TRUE(result.ok) << source << ": " << result.error;
        EXPECT_TRUE(result.warnings.empty()) << source << ": " << result.warnings[0].text;
    }
}

TEST(ScriptCheck, WarnsOfCommandsOnTheWrongSideOfInstall)
{
    CompileResult result = Checked(NameLines + "ADD ITEM: 0 | a.txt | | Read Me\n"
                                               "CREATE GROUP: Harbor Sketch\n"
                                               "add item: 0 | a.exe | | Harbor Sketch\n"
                                               "WINDOW: 0 | 3000 | | Main | |\n"
                                               "OLE: REGISTER | s.dll\n"
                                               "INSTALL:\n"
                                               "ADD ITEM: 0 | b.exe | | Later\n"
                                               "window: 0 | 3000 | | Main | |\n"
                                               "OLE: REGISTER | s.dll\n"
                                               "DONE:\n");
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<std::string> warnings;
    for (const ScriptWarning &warning : result.warnings)
        warnings.push_back(warning.text);
    EXPECT_EQ(
        warnings,
        (std::vector<std::string>{
            ShortcutWarning(3, "ADD ITEM"), ShortcutWarning(4, "CREATE GROUP"),
            ShortcutWarning(5, "ADD ITEM"),
            "s.txt:10: warning: WINDOW stands after INSTALL: the product's windows would be closed only "
            "after its files were removed, and the files they hold stay until Windows restarts; put "
            "WINDOW before INSTALL",
            "s.txt:11: warning: OLE stands after INSTALL, which may have removed the server it calls by "
            "then; put OLE before INSTALL"}));
}

TEST(ScriptCheck, WarnsOfAUrlWithABlank)
{
    struct Case {
        const char *line;
        const char *warning; // empty: none
    } cases[] = {
        {"UPDATE URL: http://h.example/tidemark notes/version.txt",
         "s.txt:3: warning: UPDATE URL names a URL with a blank ('http://h.example/tidemark "
         "notes/version.txt'): "
         "the uninstaller asks for it with the blank written as %20; write %20 yourself if that is meant, or "
         "correct the URL"},
        {"REGISTER: http://h.example/reg post | text | Register?",
         "s.txt:3: warning: REGISTER names a URL with a blank ('http://h.example/reg post'): the uninstaller "
         "asks for it with the blank written as %20; write %20 yourself if that is meant, or correct the "
         "URL"},
        {"UPDATE URL: http://h.example/tidemark%20notes/version.txt", ""},
        {"REGISTER: http://h.example/reg | a text with blanks | Register now?", ""},
    };
    for (const Case &c : cases) {
        CompileResult result = Checked(NameLines + c.line + "\nINSTALL:\nDONE:\n");
        ASSERT_TRUE(result.ok) << result.error;
        std::vector<std::string> warnings;
        for (const ScriptWarning &warning : result.warnings)
            warnings.push_back(warning.text);
        EXPECT_EQ(warnings, c.warning[0] ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
            << c.line;
    }
}

// A name past the path limit in its macro's usual folder is left on the disk
// by the uninstaller: each such name is warned about, with the length it
// reaches; one that fits is not.
TEST(ScriptCheck, WarnsOfNamesPastThePathLimitInTheirUsualFolders)
{
    const std::string dir = std::string(100, 'd');
    const std::string product = "C:\\Program Files (x86)\\" + dir + "\\";
    const std::string temp = "C:\\Users\\AAAAAAAAAAAAAAAAAAAA\\AppData\\Local\\Temp\\";
    auto warning = [](int line, const char *keyword, const std::string &name, const std::string &folder) {
        return "s.txt:" + std::to_string(line) + ": warning: " + keyword + " name '" + name + "' becomes " +
               std::to_string(folder.size() + name.size() - (name[0] == '$' ? 2 : 0)) +
               " characters long in its usual folder ('" + folder +
               "...'): past 259 the uninstaller cannot remove it and ends the uninstall as one that left "
               "files; shorten the name or its folders";
    };
    // In the product folder 135 characters fit, not 136.
    const std::string fits(259 - product.size(), 'f');
    const std::string over(260 - product.size(), 'o');
    const std::string overTemp = "$4" + std::string(260 - temp.size(), 't');
    const std::string fitsRoot = "$5" + std::string(256, 'r');
    struct Case {
        const char *name;
        std::string lines;
        std::vector<std::string> warnings;
    } const cases[] = {
        {"fits", "FILE LIST: " + fits + ",a.txt\n", {}},
        {"one over", "FILE LIST: a.txt," + over + "\n", {warning(4, "FILE LIST", over, product)}},
        {"over only under the temporary folder",
         "FILE LIST: " + overTemp + "," + fitsRoot + "\n",
         {warning(4, "FILE LIST", overTemp, temp)}},
        {"the uninstaller's names",
         "UNINSTALL NAME: " + over + "\nINSTALL NAME: " + fits + "\n",
         {warning(4, "UNINSTALL NAME", over, product)}},
    };
    for (const Case &c : cases) {
        CompileResult result =
            Checked(NameLines + "INSTALL DIR: " + dir + "\n" + c.lines + "INSTALL:\nDONE:\n");
        std::vector<std::string> warnings;
        for (const ScriptWarning &w : result.warnings)
            warnings.push_back(w.text);
        EXPECT_EQ(warnings, c.warnings) << c.name;
    }
}
