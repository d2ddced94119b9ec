// libFuzzer target for the version-file scanner: any bytes as a response are
// scanned for the product's record; a record found must name the product and
// hold terminated fields within their sizes.
#include <string.h>
#include <string>

#include "fuzz_input.h"
#include "basalt/text.h"
#include "iscript/uninstall/update/update.h"

static const char KEY[] = "Brightwater Labs Tidemark Notes";

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzStart("fuzz_versionfile", ".txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    VersionRecord record;
    if (ScanVersionFile(text.c_str(), KEY, &record)) {
        if (!TextEqualNoCase(record.name, KEY))
            abort();
        if (strnlen(record.newVersionText, sizeof record.newVersionText) >= sizeof record.newVersionText ||
            strnlen(record.webPageUrl, sizeof record.webPageUrl) >= sizeof record.webPageUrl ||
            strnlen(record.downloadUrl, sizeof record.downloadUrl) >= sizeof record.downloadUrl)
            abort();
    }
    return 0;
}
