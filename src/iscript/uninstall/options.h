// The program's command-line options besides those found as words anywhere
// in it: the silent switches of other installer families, the request for
// the options' help, and the log file of "-log PATH".
#pragma once

enum { OPTIONS_HELP_SIZE = 1024 };

/* options.cpp */

// 1 for "-Quiet" found anywhere, and for each of /S, /SILENT, /VERYSILENT,
// /quiet, /qn and /passive (or with "-") as a whole argument of arguments.
int WantsQuiet(const char *commandLine, const char *arguments);
// 1 when one of the arguments is /?, -?, /help or -help.
int WantsHelp(const char *arguments);
// The path of the last "-log PATH" or "-log=PATH" (also with "/") into path;
// 0 when there is none, or when it is empty or does not fit.
int FindLogOption(const char *arguments, char *path, int size);
// The arguments without any log option, followed by -log "path"; 0 when
// that does not fit, or when a quote left open would take the option in.
int ReplaceLogOption(const char *arguments, const char *path, char *out, int size);
// The options' help: what each option does and the exit codes.
int FormatOptionsHelp(char *out, int size);
