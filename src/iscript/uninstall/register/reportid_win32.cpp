// The submission's id from the system's random source (the CryptoAPI's
// provider, asked for no key container).
#include "iscript/uninstall/register/register.h"
#include <windows.h>
#include <wincrypt.h>

int NewReportId(char *text, int size)
{
    if (size > 0)
        text[0] = 0;
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, 0, 0, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return 0;
    unsigned char bytes[REPORT_ID_BYTES];
    int random = CryptGenRandom(provider, sizeof bytes, bytes) != 0;
    CryptReleaseContext(provider, 0);
    return random && FormatReportId(bytes, text, size);
}
