// The machine's facts for native tests: whatever the test puts into
// HostMachine, as the report reads them from the system on Windows.
#include "support/host/host_doubles.h"
#include "iscript/uninstall/register/register.h"

MachineFacts HostMachine;

void ReadMachineFacts(MachineFacts *facts)
{
    *facts = HostMachine;
}
