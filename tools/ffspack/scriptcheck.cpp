// The checks of a compiled source as a whole.
#include "ffspack/scriptcheck.h"

#include <algorithm>

#include "ffspack/keywordinfo.h"

namespace ffspack
{

namespace
{

bool Is(const ScriptCommand &command, const char *keyword)
{
    return FindKeyword(command.keyword) == FindKeyword(keyword);
}

// The keyword as the table spells it, whatever case the source used.
const char *Name(const ScriptCommand &command)
{
    return FindKeyword(command.keyword)->name;
}

// The two names as the commands before index `end` leave them.
struct Names {
    const ScriptCommand *company = nullptr;
    const ScriptCommand *product = nullptr;
};

Names NamesBefore(const std::vector<ScriptCommand> &commands, size_t end)
{
    Names names;
    for (size_t i = 0; i < end; ++i) {
        if (Is(commands[i], "COMPANY NAME"))
            names.company = &commands[i];
        else if (Is(commands[i], "PRODUCT NAME"))
            names.product = &commands[i];
    }
    return names;
}

// "no COMPANY NAME", "an empty PRODUCT NAME", joined; empty when both are set.
std::string MissingNames(const Names &names)
{
    std::string missing;
    const struct {
        const ScriptCommand *command;
        const char *keyword;
    } both[] = {{names.company, "COMPANY NAME"}, {names.product, "PRODUCT NAME"}};
    for (const auto &name : both) {
        if (name.command && !name.command->fields[0].empty())
            continue;
        if (!missing.empty())
            missing += " and ";
        missing += std::string(name.command ? "an empty " : "no ") + name.keyword;
    }
    return missing;
}

size_t Find(const std::vector<ScriptCommand> &commands, const char *keyword, size_t from)
{
    for (size_t i = from; i < commands.size(); ++i)
        if (Is(commands[i], keyword))
            return i;
    return commands.size();
}

bool Refuse(CompileResult &result, const std::string &error)
{
    result.ok = false;
    result.error = error;
    return false;
}

// The question, the final notice and the uninstall entry's key are made of
// both names as they stand when INSTALL and DONE run.
bool CheckNames(CompileResult &result, const std::string &fileName)
{
    const std::vector<ScriptCommand> &commands = result.commands;
    size_t first = std::min(Find(commands, "INSTALL", 0), Find(commands, "DONE", 0));
    std::string missing = MissingNames(NamesBefore(commands, first));
    if (missing.empty())
        return true;
    const char *hint = ": the uninstaller's question, its final notice and the name of the uninstall entry "
                       "are made of both; set both at the top of the script";
    if (first < commands.size())
        return Refuse(result, SourcePlace(fileName, commands[first].line) + missing + " before " +
                                  Name(commands[first]) + hint);
    int line = commands.empty() ? 1 : commands.front().line;
    return Refuse(result, SourcePlace(fileName, line) + "the script has " + missing + hint);
}

bool CheckOrder(CompileResult &result, const std::string &fileName)
{
    const std::vector<ScriptCommand> &commands = result.commands;
    for (size_t i = 0; i < commands.size(); ++i)
        if (Is(commands[i], "FILE LIST") && Find(commands, "INSTALL", i + 1) == commands.size())
            return Refuse(result, SourcePlace(fileName, commands[i].line) +
                                      "FILE LIST has no INSTALL after it: only INSTALL removes the listed "
                                      "files, after asking the user; add the line 'INSTALL:' after the "
                                      "settings and the FILE LIST");
    size_t install = Find(commands, "INSTALL", 0);
    if (install == commands.size())
        return true;
    size_t done = Find(commands, "DONE", 0);
    if (done < install)
        return Refuse(result, SourcePlace(fileName, commands[done].line) +
                                  "DONE stands before INSTALL: it would remove the product from the list of "
                                  "installed programs and say it has been uninstalled before the user is "
                                  "asked; put DONE at the end of the script");
    if (Find(commands, "DONE", install + 1) == commands.size())
        return Refuse(result, SourcePlace(fileName, commands[install].line) +
                                  "INSTALL has no DONE after it: DONE removes the product from the list of "
                                  "installed programs and tells the user it is gone; add the line 'DONE:' at "
                                  "the end of the script");
    return true;
}

void Warn(CompileResult &result, const std::string &fileName, const ScriptCommand &command,
          const std::string &text)
{
    result.warnings.push_back({command.line, SourcePlace(fileName, command.line) + "warning: " + text});
}

// In an uninstall ADD ITEM removes its shortcut where it stands: before
// INSTALL that is before the question, whatever the answer. WINDOW and OLE
// act on the product's running windows and its COM server, which INSTALL
// takes the files of.
void WarnOrder(CompileResult &result, const std::string &fileName)
{
    const std::vector<ScriptCommand> &commands = result.commands;
    size_t install = Find(commands, "INSTALL", 0);
    if (install == commands.size())
        return;
    for (size_t i = 0; i < commands.size(); ++i) {
        const ScriptCommand &command = commands[i];
        const char *what = nullptr;
        if (i < install && Is(command, "ADD ITEM"))
            what = ": it removes its shortcut";
        else if (i < install && Is(command, "CREATE GROUP") && Find(commands, "ADD ITEM", i + 1) < install)
            what = ": the ADD ITEM lines after it remove the group's shortcuts";
        if (what) {
            Warn(result, fileName, command,
                 std::string(Name(command)) + " stands before INSTALL" + what +
                     " before the user is asked, so answering No leaves the files without their "
                     "shortcuts; put CREATE GROUP and ADD ITEM after INSTALL");
        } else if (i > install && Is(command, "WINDOW")) {
            Warn(result, fileName, command,
                 "WINDOW stands after INSTALL: the product's windows would be closed only after its files "
                 "were removed, and the files they hold stay until Windows restarts; put WINDOW before "
                 "INSTALL");
        } else if (i > install && Is(command, "OLE")) {
            Warn(result, fileName, command,
                 "OLE stands after INSTALL, which may have removed the server it calls by then; put OLE "
                 "before INSTALL");
        }
    }
}

// A blank in a URL field goes out as %20: a server that names the file
// with a blank still serves it, but a maker who meant another address (a
// space typed for a '/', say) is told.
void WarnUrls(CompileResult &result, const std::string &fileName)
{
    for (const ScriptCommand &command : result.commands) {
        if ((!Is(command, "UPDATE URL") && !Is(command, "REGISTER")) || command.fields.empty())
            continue;
        const std::string &url = command.fields[0];
        if (url.find_first_of(" \t") == std::string::npos)
            continue;
        Warn(result, fileName, command,
             std::string(Name(command)) + " names a URL with a blank ('" + url +
                 "'): the uninstaller asks for it with the blank written as %20; write %20 yourself if that "
                 "is meant, or correct the URL");
    }
}

// The longest path the uninstaller's file functions take, terminator
// included; a longer name is left on the disk.
const size_t SystemPathSize = 260;

// Each macro's folder in a long form that it usually has: 32-bit programs
// on 64-bit Windows, a user name of the longest kind (20 characters).
const char *UsualFolder(char macro)
{
    switch (macro) {
    case '0': return "C:\\Program Files (x86)\\";
    case '1': return "C:\\Windows\\";
    case '2': return "C:\\Windows\\SysWOW64\\";
    case '3':
    case '4': return "C:\\Users\\AAAAAAAAAAAAAAAAAAAA\\AppData\\Local\\Temp\\";
    case '5': return "C:\\";
    default: return nullptr;
    }
}

// The folder that the name starts from, as the uninstaller finds it, in
// its usual form: without a macro the product folder below Program Files;
// the rest of the name in rest.
std::string UsualFolderOf(const std::string &name, const std::string &productFolder, std::string &rest)
{
    std::string folder = productFolder;
    size_t at = 0;
    while (at < name.size() && name[at] == '$') {
        char macro = at + 1 < name.size() ? name[at + 1] : 0;
        if (const char *usual = UsualFolder(macro))
            folder = usual;
        at += macro ? 2 : 1;
    }
    if (at < name.size() && name[at] == '\\')
        ++at;
    rest = name.substr(at);
    return folder;
}

void WarnLongName(CompileResult &result, const std::string &fileName, const ScriptCommand &command,
                  const std::string &name, const std::string &productFolder)
{
    std::string rest;
    std::string folder = UsualFolderOf(name, productFolder, rest);
    size_t length = folder.size() + rest.size();
    if (length < SystemPathSize)
        return;
    Warn(result, fileName, command,
         std::string(Name(command)) + " name '" + name + "' becomes " + std::to_string(length) +
             " characters long in its usual folder ('" + folder + "...'): past " +
             std::to_string(SystemPathSize - 1) +
             " the uninstaller cannot remove it and ends the uninstall as one that left files; shorten the "
             "name or its folders");
}

// The names that INSTALL removes, each expanded from its macro's usual
// folder, or from the product folder below Program Files.
void WarnLongNames(CompileResult &result, const std::string &fileName)
{
    std::string productFolder = UsualFolder('0');
    for (const ScriptCommand &command : result.commands) {
        if (command.fields.empty())
            continue;
        const std::string &field = command.fields[0];
        if (Is(command, "INSTALL DIR")) {
            productFolder = std::string(UsualFolder('0')) + field;
            if (!field.empty() && field.back() != '\\')
                productFolder += '\\';
        } else if (Is(command, "UNINSTALL NAME") || Is(command, "INSTALL NAME")) {
            WarnLongName(result, fileName, command, field, productFolder);
        } else if (Is(command, "FILE LIST")) {
            for (size_t start = 0; start <= field.size();) {
                size_t end = std::min(field.find(',', start), field.size());
                WarnLongName(result, fileName, command, field.substr(start, end - start), productFolder);
                start = end + 1;
            }
        }
    }
}

} // namespace

void CheckScript(CompileResult &result, const std::string &fileName)
{
    if (!result.ok)
        return;
    if (!CheckNames(result, fileName) || !CheckOrder(result, fileName))
        return;
    WarnOrder(result, fileName);
    WarnUrls(result, fileName);
    WarnLongNames(result, fileName);
}

} // namespace ffspack
