// The publisher that a downloaded installer must be signed by: the hex
// SHA-256 of its certificate, the build setting UPDATE_PUBLISHER_SHA256
// (empty: any valid signature will do). Compiled into each program so that
// builds with different publishers share the rest of the code.
#include "iscript/uninstall/update/update.h"

#ifndef UPDATE_PUBLISHER_SHA256
#error "UPDATE_PUBLISHER_SHA256 is a build setting"
#endif

const char UpdatePublisherPin[] = UPDATE_PUBLISHER_SHA256;
