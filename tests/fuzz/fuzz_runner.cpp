// libFuzzer target for the script runner: any bytes are loaded as the
// installation script and run through the full command table in every run
// mode, the Windows services answered by the native doubles; after the
// release no block of the memory manager may be left in use.
#include "fuzz/fuzz_input.h"
#include "iscript/iscript.h"
#include "iscript/uninstall/command.h"
#include "support/host/host_doubles.h"

static std::string ScriptPath;

static void Finish(void)
{
    remove(ScriptPath.c_str());
    CommandRegistryTeardown();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ScriptPath = FuzzStart("fuzz_runner", ".dat");
    CommandRegisterAll();
    atexit(Finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWriteInput(ScriptPath, data, size);

    const int modes[] = {MODE_NONE,         MODE_UNINSTALL,          MODE_REGISTER,
                         MODE_REGISTER_APP, MODE_REGISTER_INSTALLER, MODE_UPDATE};
    for (int mode : modes) {
        HostDoublesReset();
        HostRegistrySetString(1, "Software\\Fuzz", "Install Path", "C:\\Fuzz\\");
        MemStats before, after;
        MemGetStats(&before);
        InstallScript *script = nullptr;
        if (!ScriptLoad(&script, ScriptPath.c_str(), mode))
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
