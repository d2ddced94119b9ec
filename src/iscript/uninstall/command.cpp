// The command registry: the script keywords bound to their handlers in one
// list kept by decreasing keyword length, found by length and hash and then
// confirmed by their text; and the readers with which handlers take their
// argument fields.
#include "iscript/uninstall/command.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include "iscript/format/grammar.h"
#include "iscript/format/keywords.h"
#include "iscript/uninstall/handlers.h"

// The registry's fatal reports name the location "command" and these lines:
// they are part of the program's output, not lines of this file.
enum { REPORT_LINE_KEYWORD_TOO_LONG = 74, REPORT_LINE_MATCHING_LENGTHS = 87 };

static CommandEntry *CommandHead;

int CommandRegister(const char *keyword, CommandHandler handler)
{
    CHECK_POINTER(keyword);
    CHECK_POINTER((const void *)handler);

    CommandEntry *entry = (CommandEntry *)MemAlloc(sizeof(CommandEntry), __FILE__, __LINE__);
    entry->length = TextLength(keyword);
    entry->handler = handler;
    if (entry->length >= KEYWORD_SIZE) {
        SetLocation("command", REPORT_LINE_KEYWORD_TOO_LONG);
        FatalError("Command keyword too long (%s) (%d > %d)\n", keyword, entry->length, KEYWORD_SIZE);
    }
    TextCopyBounded(entry->keyword, keyword, KEYWORD_SIZE);
    QuickHash(keyword, &entry->hash);

    for (const CommandEntry *other = CommandHead; other; other = other->next) {
        if (other->hash != entry->hash)
            continue;
        LogPrint("Matching quick CRC's (%s) and (%s)\n", other->keyword, keyword);
        if (other->length == entry->length) {
            SetLocation("command", REPORT_LINE_MATCHING_LENGTHS);
            FatalError("Matching lengths failure (%d)\n", entry->length);
        }
    }

    CommandEntry **link = &CommandHead;
    while (*link && (*link)->length > entry->length)
        link = &(*link)->next;
    entry->next = *link;
    *link = entry;
    return 1;
}

void CommandRegisterAll(void)
{
#define REGISTER_KEYWORD(keyword, handler, ...) CommandRegister(keyword, handler);
    SCRIPT_KEYWORDS(REGISTER_KEYWORD)
#undef REGISTER_KEYWORD
}

// The walk ends at the first entry shorter than the keyword: the list is
// ordered by decreasing length, so nothing further can match. The hash only
// finds the candidate: another word of the same length and hash (a
// scrambled keyword, say) is not the keyword.
static const CommandEntry *FindCommand(const char *keyword)
{
    unsigned int hash;
    QuickHash(keyword, &hash);
    int length = TextLength(keyword);
    for (const CommandEntry *entry = CommandHead; entry; entry = entry->next) {
        if (entry->length < length)
            return 0;
        if (entry->length == length && entry->hash == hash)
            return TextEqualNoCase(entry->keyword, keyword) ? entry : 0;
    }
    return 0;
}

int CommandExists(const char *keyword)
{
    CHECK_POINTER(keyword);
    return FindCommand(keyword) != 0;
}

int CommandDispatch(const char *keyword, InstallScript *script, const char *arguments, int *consumed)
{
    CHECK_POINTER(keyword);
    CHECK_POINTER(script);
    CHECK_POINTER(arguments);
    CHECK_POINTER(consumed);

    *consumed = 0;
    const CommandEntry *entry = FindCommand(keyword);
    if (!entry)
        return 0;
    return entry->handler(script, arguments, consumed);
}

void CommandRegistryTeardown(void)
{
    while (CommandHead) {
        CommandEntry *entry = CommandHead;
        CommandHead = entry->next;
        MemFree(&entry, sizeof(CommandEntry), __FILE__, __LINE__);
    }
}

const CommandEntry *CommandList(void)
{
    return CommandHead;
}

int ReadField(const char *text, const char *end, char *destination, int size, int *offset)
{
    const char *field = text + *offset;
    int length = TextFieldLength(field, end);
    int fits = CopyField(destination, size, field, length);
    *offset += TextFieldConsumed(field, length, end);
    return fits;
}

int CountInField(const char *text, int character, int *count, int *offset)
{
    const char *field = text + *offset;
    int length = ListFieldLength(field);
    for (int i = 0; i < length; i++)
        if (field[i] == character)
            (*count)++;
    *offset += length;
    return 1;
}

int SkipLine(InstallScript *script, const char *text, int *offset)
{
    (void)script;
    *offset += LineRestLength(text + *offset);
    return 1;
}
