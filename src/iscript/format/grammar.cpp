// Reading a compiled script: commands and their argument fields.
#include "iscript/format/grammar.h"

int CursorNextCommand(ScriptCursor *cursor, ScriptCommandHead *command)
{
    const char *p = cursor->at;
    const char *end = cursor->end;
    while (p < end && (unsigned char)*p != SCRIPT_MARKER)
        p++;
    cursor->at = p;
    if (p >= end)
        return 0;
    command->marker = p;
    const char *keyword = p + 1;
    int length = 0;
    // The end of the text first, so that no byte past it is read.
    while (keyword + length < end && keyword[length] != ':' && length < KEYWORD_SIZE - 1) {
        command->keyword[length] = keyword[length];
        length++;
    }
    command->keyword[length] = 0;
    command->keywordLength = length;
    command->arguments = keyword + length < end ? keyword + length + 1 : end;
    return 1;
}

const char *CursorResume(ScriptCursor *cursor, const ScriptCommandHead *command, int consumed)
{
    const char *end = cursor->end;
    const char *stepped = consumed < end - command->arguments ? command->arguments + consumed : end;
    cursor->at = stepped < end ? stepped + 1 : end;
    return stepped;
}

int TextFieldLength(const char *field, const char *end)
{
    int length = 0;
    while (field + length < end && IsFieldByte((unsigned char)field[length]))
        length++;
    return length;
}

int TextFieldConsumed(const char *field, int length, const char *end)
{
    return length + (field + length < end);
}

int CopyField(char *destination, int size, const char *field, int length)
{
    if (size < 1)
        return 0;
    int copied = length < size ? length : size - 1;
    for (int i = 0; i < copied; i++)
        destination[i] = field[i];
    destination[copied] = 0;
    return copied == length;
}

int ListFieldLength(const char *field)
{
    int length = 0;
    while (IsListByte((unsigned char)field[length]))
        length++;
    return length;
}

int ListNameLength(const char *name)
{
    int length = 0;
    while (IsListByte((unsigned char)name[length]) && name[length] != ',')
        length++;
    return length;
}

int LineRestLength(const char *line)
{
    int length = 0;
    while (line[length] != '\r' && line[length] != '\n' && line[length] != 0)
        length++;
    return length;
}
