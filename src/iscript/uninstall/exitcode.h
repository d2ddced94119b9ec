// The exit codes of an uninstall, those of the Windows Installer that
// deployment tools read (1 stays the fatal report's), and the log's last
// line for each.
#pragma once

enum {
    EXIT_REMOVED = 0,
    EXIT_DECLINED = 1602, // the user answered No
    EXIT_NOT_REMOVED = 1603,
    EXIT_NOT_INSTALLED = 1605,
    EXIT_ALREADY_RUNNING = 1618,
    EXIT_INVALID_COMMAND_LINE = 1639, // nothing was done
    EXIT_RESTART_NEEDED = 3010
};

enum { EXIT_LINE_SIZE = 96 };

/* exitcode.cpp */

// "Successful Exit..." for a run that did what it was asked, otherwise the
// code and what it means.
int FormatExitLine(unsigned int exitCode, char *line, int size);
