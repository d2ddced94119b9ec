// libFuzzer target for the script runner: any bytes are loaded as the
// installation script and run through the full command table in every run
// mode, the Windows services answered by the native doubles; after the
// release no block of the memory manager may be left in use.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "basalt/diag.h"
#include "basalt/memory.h"
#include "iscript/iscript.h"
#include "iscript/uninstall/command.h"
#include "support/host/host_doubles.h"

static std::string scriptPath;

static void Finish(void)
{
    remove(scriptPath.c_str());
    CommandRegistryTeardown();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Log lines are formatted (and their length checked) but written nowhere.
    DiagInit("debug.log", DIAG_APPEND | DIAG_NO_MESSAGE_BOX);
    MemInit(MEM_LIMIT_MAXIMUM);
    CommandRegisterAll();
    const char *folder = getenv("TMPDIR");
    scriptPath = std::string(folder && *folder ? folder : "/tmp") + "/fuzz_runner-" +
                 std::to_string((long)getpid()) + ".dat";
    atexit(Finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *file = fopen(scriptPath.c_str(), "wb");
    if (!file)
        abort();
    if (size && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);

    const int modes[] = {MODE_NONE,         MODE_UNINSTALL,          MODE_REGISTER,
                         MODE_REGISTER_APP, MODE_REGISTER_INSTALLER, MODE_UPDATE};
    for (int mode : modes) {
        HostDoublesReset();
        HostRegistrySetString(1, "Software\\Fuzz", "Install Path", "C:\\Fuzz\\");
        MemStats before, after;
        MemGetStats(&before);
        InstallScript *script = nullptr;
        if (!ScriptLoad(&script, scriptPath.c_str(), mode))
            abort();
        ScriptRun(script, nullptr);
        const char *end = script->scriptText + script->scriptLength;
        if (script->cursor < script->scriptText || script->cursor > end)
            abort();
        ScriptRelease(&script);
        MemGetStats(&after);
        if (script || after.blockCount != before.blockCount || after.bytesInUse != before.bytesInUse)
            abort();
        if (HostRegistryOpenHandles() != 0)
            abort();
    }
    return 0;
}
