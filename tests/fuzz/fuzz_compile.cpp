// Arbitrary bytes as a script source: whatever the compiler accepts must fit
// the script format, read back through the runner's eyes as the same
// commands and fields, and come out of a container unchanged; the checks of
// the whole script name the file and a line of it in every message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ffspack/compiler.h"
#include "ffspack/container.h"
#include "ffspack/keywordinfo.h"
#include "ffspack/reader.h"
#include "ffspack/scriptcheck.h"

using namespace ffspack;

namespace
{

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckFields(const ScriptCommand &command)
{
    const KeywordInfo *keyword = FindKeyword(command.keyword);
    Require(keyword != nullptr);
    for (size_t i = 0; i < command.fields.size(); ++i) {
        const std::string &field = command.fields[i];
        for (unsigned char c : field)
            Require(c >= 0x20 && c <= 0x7E && (command.skipped || c != '\t'));
        long limit = command.skipped ? -1 : MaximumFieldLength(*keyword, int(i), field);
        Require(limit < 0 || long(field.size()) <= limit);
    }
}

// The runner reads as many fields as the handler takes; the ones a command
// leaves out (DONE without its field) read as empty.
void CheckReadBack(const ScriptCommand &command, const ScriptItem &item)
{
    Require(item.kind == ScriptItem::COMMAND && item.keyword == command.keyword);
    Require(item.skipped == command.skipped);
    Require(item.fields.size() >= command.fields.size());
    for (size_t i = 0; i < item.fields.size(); ++i)
        Require(item.fields[i] == (i < command.fields.size() ? command.fields[i] : std::string()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CompileResult result = CompileSource(std::string(data, data + size), "fuzz.txt");
    if (!result.ok) {
        Require(result.error.rfind("fuzz.txt:", 0) == 0);
        return 0;
    }
    for (const ScriptWarning &warning : result.warnings)
        Require(warning.text.rfind("fuzz.txt:" + std::to_string(warning.line) + ": warning: ", 0) == 0);
    CompileResult checked = result;
    CheckScript(checked, "fuzz.txt");
    Require(checked.ok || checked.error.rfind("fuzz.txt:", 0) == 0);
    for (const ScriptWarning &warning : checked.warnings)
        Require(warning.text.rfind("fuzz.txt:" + std::to_string(warning.line) + ": warning: ", 0) == 0);

    Bytes script = EncodeScript(result.commands);
    std::vector<ScriptItem> items = ReadScript(script);
    Require(items.size() == result.commands.size());
    for (size_t i = 0; i < items.size(); ++i) {
        CheckFields(result.commands[i]);
        CheckReadBack(result.commands[i], items[i]);
    }

    PackResult packed = Pack(Bytes(16, 'M'), script);
    Require(packed.ok);
    ContainerView container = FindContainer(packed.file);
    Require(container.found && container.tagOffset == 16);
    Bytes back = Unpack(packed.file, container);
    Require(back.size() == script.size() + 2 * packed.paddingLines);
    Require(std::equal(script.begin(), script.end(), back.begin()));
    return 0;
}
