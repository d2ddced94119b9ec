// libFuzzer target: the program and the packing tool read every script alike.
// Any bytes are run as the installation script in uninstall mode through the
// real handlers, each wrapped to note where its command's marker and
// arguments stood, how many bytes it consumed and what it stored; the
// packing tool's reading of the same bytes (what `ffspack dump` lists) must
// find the same commands with the same keywords, arguments, consumed bytes
// and fields, and stop at the same unknown keyword as the run.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ffspack/keywordinfo.h"
#include "ffspack/reader.h"
#include "fuzz/fuzz_input.h"
#include "iscript/format/keywords.h"
#include "iscript/iscript.h"
#include "iscript/uninstall/handlers.h"
#include "support/host/host_doubles.h"

namespace
{

struct HandlerRow {
    const char *keyword;
    CommandHandler handler;
};
#define HANDLER_ROW(keyword, handler, ...) {keyword, handler},
const HandlerRow Handlers[] = {SCRIPT_KEYWORDS(HANDLER_ROW)};
#undef HANDLER_ROW
const size_t HandlerCount = sizeof Handlers / sizeof Handlers[0];

// One command as the program carried it out.
struct Ran {
    size_t row;
    int mode;
    size_t marker;
    size_t arguments;
    size_t consumed;
    std::vector<std::pair<int, std::string>> stored; // fields it stored in the script, by number
    int fileCount;                                   // FILE LIST: the names it counted
    std::string closeCall;                           // WINDOW: the recorded CloseWindows call
};

std::string ScriptPath;
std::vector<Ran> Runs;

// The settings whose handlers store one field as it was read.
struct StoredField {
    const char *keyword;
    int field;
    char (InstallScript::*member)[SCRIPT_FIELD_SIZE];
};
const StoredField StoredFields[] = {
    {"COMPANY NAME", 0, &InstallScript::companyName},
    {"PRODUCT NAME", 0, &InstallScript::productName},
    {"PRODUCT VERSION", 0, &InstallScript::productVersion},
    {"TEXT", 0, &InstallScript::text},
    {"REGISTRY PATH", 0, &InstallScript::registryPath},
    {"INSTALL NAME", 0, &InstallScript::installName},
    {"UNINSTALL NAME", 0, &InstallScript::uninstallName},
    {"UPDATE URL", 0, &InstallScript::updateUrl},
    {"LISTSERVER", 1, &InstallScript::listServerText},
    {"LISTSERVER", 2, &InstallScript::listServerText2},
};

void Require(bool condition)
{
    if (!condition)
        abort();
}

bool Named(size_t row, const char *keyword)
{
    return strcmp(Handlers[row].keyword, keyword) == 0;
}

int RecordRun(size_t row, InstallScript *script, const char *arguments, int *consumed)
{
    Ran ran;
    ran.row = row;
    ran.mode = script->mode;
    ran.marker = size_t(script->cursor - script->scriptText);
    ran.arguments = size_t(arguments - script->scriptText);
    size_t calls = HostCalls.size();
    int result = Handlers[row].handler(script, arguments, consumed);
    ran.consumed = size_t(*consumed);
    for (const StoredField &stored : StoredFields)
        if (Named(row, stored.keyword))
            ran.stored.push_back({stored.field, script->*stored.member});
    ran.fileCount = script->fileCount;
    if (Named(row, "FILE LIST"))
        Require(script->fileList == arguments);
    for (size_t i = calls; i < HostCalls.size(); ++i)
        if (HostCalls[i].rfind("CloseWindows(", 0) == 0)
            ran.closeCall = HostCalls[i];
    Runs.push_back(ran);
    return result;
}

template <size_t Row>
int Recorder(InstallScript *script, const char *arguments, int *consumed)
{
    return RecordRun(Row, script, arguments, consumed);
}

template <size_t... Rows>
void RegisterRecorders(std::index_sequence<Rows...>)
{
    (CommandRegister(Handlers[Rows].keyword, Recorder<Rows>), ...);
}

void Finish(void)
{
    remove(ScriptPath.c_str());
    CommandRegistryTeardown();
}

std::string Cut(const std::string &field, size_t size)
{
    return field.substr(0, size - 1);
}

// A field the packing tool does not list begins at the end of the text: the
// handler reads it as empty.
std::string Field(const ffspack::ScriptItem &item, size_t index)
{
    return index < item.fields.size() ? item.fields[index] : std::string();
}

void CompareFields(const Ran &ran, const ffspack::ScriptItem &item)
{
    if (Named(ran.row, "FILE LIST")) {
        size_t commas = 0;
        for (char c : Field(item, 0))
            commas += c == ',';
        Require(size_t(ran.fileCount) == commas + 1);
        return;
    }
    for (const std::pair<int, std::string> &stored : ran.stored)
        Require(stored.second == Cut(Field(item, size_t(stored.first)), SCRIPT_FIELD_SIZE));
    if (Named(ran.row, "WINDOW")) {
        std::string tail =
            "|" + Cut(Field(item, 2), WINDOW_TEXT_SIZE) + "|" + Cut(Field(item, 3), WINDOW_TEXT_SIZE) + "|" +
            Cut(Field(item, 4), LONG_FIELD_SIZE) + "|" + Cut(Field(item, 5), WINDOW_TEXT_SIZE) + ")";
        const std::string &call = ran.closeCall;
        Require(call.size() >= tail.size() &&
                call.compare(call.size() - tail.size(), tail.size(), tail) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ScriptPath = FuzzStart("fuzz_grammar", ".dat");
    RegisterRecorders(std::make_index_sequence<HandlerCount>());
    atexit(Finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWriteInput(ScriptPath, data, size);
    HostDoublesReset();
    HostRegistrySetString(1, "Software\\Fuzz", "Install Path", "C:\\Fuzz\\");
    Runs.clear();
    InstallScript *script = nullptr;
    if (!ScriptLoad(&script, ScriptPath.c_str(), MODE_UNINSTALL))
        abort();
    int completed = ScriptRun(script, nullptr);
    size_t stop = size_t(script->cursor - script->scriptText);
    ScriptRelease(&script);

    std::vector<ffspack::ScriptItem> commands;
    for (const ffspack::ScriptItem &item : ffspack::ReadScript(ffspack::Bytes(data, data + size)))
        if (item.kind == ffspack::ScriptItem::COMMAND || item.kind == ffspack::ScriptItem::UNKNOWN)
            commands.push_back(item);

    for (size_t i = 0; i < Runs.size(); ++i) {
        const Ran &ran = Runs[i];
        Require(i < commands.size());
        const ffspack::ScriptItem &item = commands[i];
        Require(item.kind == ffspack::ScriptItem::COMMAND && item.offset == ran.marker);
        const ffspack::KeywordInfo *keyword = ffspack::FindKeyword(item.keyword.c_str());
        Require(keyword && strcmp(keyword->name, Handlers[ran.row].keyword) == 0);
        Require(item.arguments == ran.arguments);
        // The packing tool reads DONE as in uninstall mode; once INSTALL has
        // left that mode, DONE reads no field and the two readings part.
        if (Named(ran.row, "DONE") && ran.mode != MODE_UNINSTALL)
            return 0;
        Require(item.consumed == ran.consumed);
        CompareFields(ran, item);
    }
    // Handlers other than WINDOW's never fail, and WINDOW's double closes the
    // windows: a run ends early only at an unknown keyword.
    if (completed) {
        Require(commands.size() == Runs.size());
    } else {
        Require(commands.size() == Runs.size() + 1);
        Require(commands.back().kind == ffspack::ScriptItem::UNKNOWN && commands.back().offset == stop);
    }
    return 0;
}
