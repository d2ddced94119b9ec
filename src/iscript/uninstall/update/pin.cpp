// The publisher rule of the download's signature check: a pin that the
// container carries binds the program to its maker's certificate whatever
// the build says; without one the build's pin (or none) holds.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "iscript/program.h"

const char *ChoosePublisherPin(char containerPin[SHA256_HEX_SIZE])
{
    if (FfsPublisherPin(containerPin)) {
        LogPrint("Publisher pinned by the container: %s\n", containerPin);
        return containerPin;
    }
    if (UpdatePublisherPin[0])
        LogPrint("Publisher pinned by the build: %s\n", UpdatePublisherPin);
    else
        LogPrint("No publisher pinned: any valid signature\n");
    return UpdatePublisherPin;
}
