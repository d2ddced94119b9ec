// The 32 script keywords in registration order, with the handler of each and
// the widths of the fields it reads (script.h). The program pairs keywords
// with handlers, the packing tool with the field counts and widths.
#pragma once
#include "iscript/format/script.h"

// X(keyword, handler, minimum fields, maximum fields, widths...)
#define SCRIPT_KEYWORDS(X)                                                                                   \
    X("COMPANY NAME", CmdCompanyName, 1, 1, SCRIPT_FIELD_SIZE)                                               \
    X("PRODUCT NAME", CmdProductName, 1, 1, SCRIPT_FIELD_SIZE)                                               \
    X("PRODUCT VERSION", CmdProductVersion, 1, 1, SCRIPT_FIELD_SIZE)                                         \
    X("TEXT", CmdText, 1, 1, SCRIPT_FIELD_SIZE)                                                              \
    X("SERIAL LIST", SkipLine, 0, 0, FIELD_SKIPPED)                                                          \
    X("BRAND LIST", SkipLine, 0, 0, FIELD_SKIPPED)                                                           \
    X("FILE LIST", CmdFileList, 1, 1, FIELD_UNLIMITED)                                                       \
    X("GRADIENT START", SkipLine, 0, 0, FIELD_SKIPPED)                                                       \
    X("GRADIENT END", SkipLine, 0, 0, FIELD_SKIPPED)                                                         \
    X("FONT", SkipLine, 0, 0, FIELD_SKIPPED)                                                                 \
    X("STRING", SkipLine, 0, 0, FIELD_SKIPPED)                                                               \
    X("REFRESH", SkipLine, 0, 0, FIELD_SKIPPED)                                                              \
    X("CREATE GROUP", CmdCreateGroup, 1, 1, SCRIPT_FIELD_SIZE)                                               \
    X("ADD ITEM", CmdAddItem, 4, 4, NUMBER_FIELD_SIZE, SCRIPT_FIELD_SIZE, SCRIPT_FIELD_SIZE,                 \
      SCRIPT_FIELD_SIZE)                                                                                     \
    X("EXECUTE", SkipLine, 0, 0, FIELD_SKIPPED)                                                              \
    X("WINDOW", CmdWindow, 6, 6, NUMBER_FIELD_SIZE, NUMBER_FIELD_SIZE, WINDOW_TEXT_SIZE, WINDOW_TEXT_SIZE,   \
      LONG_FIELD_SIZE, WINDOW_TEXT_SIZE)                                                                     \
    X("OLE", CmdOle, 2, 2, OLE_ACTION_SIZE, OLE_PATH_SIZE)                                                   \
    X("AGREEMENT", SkipLine, 0, 0, FIELD_SKIPPED)                                                            \
    X("MESSAGE", SkipLine, 0, 0, FIELD_SKIPPED)                                                              \
    X("LISTSERVER", CmdListServer, 3, 3, SCRIPT_FIELD_SIZE, SCRIPT_FIELD_SIZE, SCRIPT_FIELD_SIZE)            \
    X("REGISTER", CmdRegister, 3, 3, LONG_FIELD_SIZE, SCRIPT_FIELD_SIZE, SCRIPT_FIELD_SIZE)                  \
    X("SERIAL", SkipLine, 0, 0, FIELD_SKIPPED)                                                               \
    X("BREAK", SkipLine, 0, 0, FIELD_SKIPPED)                                                                \
    X("UPDATE URL", CmdUpdateUrl, 1, 1, SCRIPT_FIELD_SIZE)                                                   \
    X("INSTALL", CmdInstall, 0, 0, FIELD_UNLIMITED)                                                          \
    X("DONE", CmdDone, 0, 1, SCRIPT_FIELD_SIZE)                                                              \
    X("REGISTRY PATH", CmdRegistryPath, 1, 1, SCRIPT_FIELD_SIZE)                                             \
    X("INSTALL SIZE", CmdInstallSize, 1, 1, SCRIPT_FIELD_SIZE)                                               \
    X("INSTALL DIR", CmdInstallDir, 1, 1, SCRIPT_FIELD_SIZE)                                                 \
    X("INSTALL PATH", CmdInstallPath, 1, 1, SCRIPT_FIELD_SIZE)                                               \
    X("INSTALL NAME", CmdInstallName, 1, 1, SCRIPT_FIELD_SIZE)                                               \
    X("UNINSTALL NAME", CmdUninstallName, 1, 1, SCRIPT_FIELD_SIZE)
