// The command registry: the script keywords bound to their handlers, looked
// up by length and hash, and the readers of a command's argument fields.
#pragma once
#include "../iscript.h"

typedef int (*CommandHandler)(InstallScript *script, const char *arguments, int *consumed);

struct CommandEntry {
    char keyword[KEYWORD_SIZE];
    int length;
    unsigned int hash;
    CommandHandler handler;
    CommandEntry *next;
};

int CommandRegister(const char *keyword, CommandHandler handler);
int CommandRegisterAll(void);
int CommandExists(const char *keyword);
int CommandDispatch(const char *keyword, InstallScript *script, const char *arguments, int *consumed);
int CommandRegistryTeardown(void);
const CommandEntry *CommandList(void); // the head of the list, for inspection

// Field bytes are 0x20..0x7F; anything else ends a field.
int IsFieldByte(char c);
// Readers; ReadField cuts a field to the destination's size.
int ReadField(const char *text, char *destination, int size, int *offset);
int CountInField(const char *text, int character, int *count, int *offset);
int SkipLine(InstallScript *script, const char *text, int *offset);
