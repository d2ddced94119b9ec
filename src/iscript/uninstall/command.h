// The command registry: the script keywords bound to their handlers, looked
// up by length and hash and confirmed by their text, and the readers of a
// command's argument fields. Lookup and dispatch are declared for the engine
// in iscript/program.h.
#pragma once
#include "iscript/iscript.h"
#include "iscript/program.h"

typedef int (*CommandHandler)(InstallScript *script, const char *arguments, int *consumed);

struct CommandEntry {
    char keyword[KEYWORD_SIZE];
    int length;
    unsigned int hash;
    CommandHandler handler;
    CommandEntry *next;
};

/* command.cpp */

int CommandRegister(const char *keyword, CommandHandler handler);
void CommandRegisterAll(void);
void CommandRegistryTeardown(void);
const CommandEntry *CommandList(void); // the head of the list, for inspection

// Copies the field at text + *offset into destination (size bytes) and
// consumes it with the byte that ends it, a 0 included; only the text's own
// terminator at end is never consumed. 1 when the field fitted, 0 when it
// was cut to size - 1 characters (it is consumed whole all the same).
int ReadField(const char *text, const char *end, char *destination, int size, int *offset);
// Counts the character in the file list's field (up to the first control
// byte, which is not consumed) and consumes the field.
int CountInField(const char *text, int character, int *count, int *offset);
int SkipLine(InstallScript *script, const char *text, int *offset);
