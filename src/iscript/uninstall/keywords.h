// The 32 script keywords in registration order, with the handler of each and
// the widths of the fields it reads (0 = no limit, -1 = the rest of the line
// is ignored). The program pairs them with handlers, the packing tool with
// the field widths.
#pragma once

// X(keyword, handler, minimum fields, maximum fields, widths...)
#define SCRIPT_KEYWORDS(X)                                                                                   \
    X("COMPANY NAME", CmdCompanyName, 1, 1, 160)                                                             \
    X("PRODUCT NAME", CmdProductName, 1, 1, 160)                                                             \
    X("PRODUCT VERSION", CmdProductVersion, 1, 1, 160)                                                       \
    X("TEXT", CmdText, 1, 1, 160)                                                                            \
    X("SERIAL LIST", SkipLine, 0, 0, -1)                                                                     \
    X("BRAND LIST", SkipLine, 0, 0, -1)                                                                      \
    X("FILE LIST", CmdFileList, 1, 1, 0)                                                                     \
    X("GRADIENT START", SkipLine, 0, 0, -1)                                                                  \
    X("GRADIENT END", SkipLine, 0, 0, -1)                                                                    \
    X("FONT", SkipLine, 0, 0, -1)                                                                            \
    X("STRING", SkipLine, 0, 0, -1)                                                                          \
    X("REFRESH", SkipLine, 0, 0, -1)                                                                         \
    X("CREATE GROUP", CmdCreateGroup, 1, 1, 160)                                                             \
    X("ADD ITEM", CmdAddItem, 4, 4, 20, 160, 160, 160)                                                       \
    X("EXECUTE", SkipLine, 0, 0, -1)                                                                         \
    X("WINDOW", CmdWindow, 6, 6, 20, 20, 120, 120, 320, 120)                                                 \
    X("OLE", CmdOle, 2, 2, 40, 260)                                                                          \
    X("AGREEMENT", SkipLine, 0, 0, -1)                                                                       \
    X("MESSAGE", SkipLine, 0, 0, -1)                                                                         \
    X("LISTSERVER", CmdListServer, 3, 3, 160, 160, 160)                                                      \
    X("REGISTER", CmdRegister, 3, 3, 320, 160, 160)                                                          \
    X("SERIAL", SkipLine, 0, 0, -1)                                                                          \
    X("BREAK", SkipLine, 0, 0, -1)                                                                           \
    X("UPDATE URL", CmdUpdateUrl, 1, 1, 160)                                                                 \
    X("INSTALL", CmdInstall, 0, 0, 0)                                                                        \
    X("DONE", CmdDone, 0, 1, 160)                                                                            \
    X("REGISTRY PATH", CmdRegistryPath, 1, 1, 160)                                                           \
    X("INSTALL SIZE", CmdInstallSize, 1, 1, 160)                                                             \
    X("INSTALL DIR", CmdInstallDir, 1, 1, 160)                                                               \
    X("INSTALL PATH", CmdInstallPath, 1, 1, 160)                                                             \
    X("INSTALL NAME", CmdInstallName, 1, 1, 160)                                                             \
    X("UNINSTALL NAME", CmdUninstallName, 1, 1, 160)
