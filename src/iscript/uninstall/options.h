// The program's command line, split once into its arguments and read into a
// record of options; an option counts only as a whole argument, so that no
// path (the program's own, a log's, a folder's) ever changes what the run
// does. Also the command line of the relocated copy, built from that record,
// and the options' help.
#pragma once
#include "basalt/diag.h"

enum {
    OPTIONS_HELP_SIZE = 1536,
    OPTIONS_PROBLEM_SIZE = LOG_PATH_SIZE + 64,
    // -Spawn, a mode, -Quiet, the diagnostic flags and -log "PATH".
    COPY_ARGUMENTS_SIZE = LOG_PATH_SIZE + 64
};

struct ProgramOptions {
    int mode;                           // MODE_UNINSTALL unless -Register, -InstReg or -Update
    int spawn;                          // -Spawn: this is the relocated copy
    int quiet;                          // -Quiet or one of the other installers' silent switches
    int help;                           // /?, -?, /help
    unsigned int diagFlags;             // -debug, -window, -append
    char logPath[LOG_PATH_SIZE];        // the path of "-log PATH" as written; empty without
    char problem[OPTIONS_PROBLEM_SIZE]; // why the command line cannot be used; empty when it can
};

/* options.cpp */

// Reads the arguments (the command line without the program's path). 1 when
// the program can act on them; otherwise 0, with what was understood in the
// record and the reason in problem.
int ParseOptions(const char *arguments, ProgramOptions *options);
// Makes the command line one the program cannot act on, for the reason
// given, unless an earlier reason was found; returns 0.
int RefuseOptions(ProgramOptions *options, const char *format, const char *argument);
// The relocated copy's arguments: -Spawn, the mode, -Quiet, the diagnostic
// flags and, when there is a log, -log with its full path.
int FormatCopyArguments(const ProgramOptions *options, const char *fullLogPath, char *out, int size);
// The options' help: what each option does and the exit codes.
int FormatOptionsHelp(char *out, int size);
