// The signature check of a downloaded installer: Authenticode through
// WinVerifyTrust (wintrust.dll from the system folder, through the table of
// syscall.h; no user interface, no revocation look-up), and, when the build
// names a publisher, the SHA-256 of the signer's certificate compared with
// it.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/syscall.h"
#include "basalt/sha256.h"
#include "basalt/text.h"
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>

// The hex SHA-256 of the signer's own certificate, from the state that a
// verification left open; empty when there is none.
static void SignerFingerprint(HANDLE state, char hex[SHA256_HEX_SIZE])
{
    hex[0] = 0;
    CRYPT_PROVIDER_DATA *data = SYSCALL(WTHelperProvDataFromStateData)(state);
    CRYPT_PROVIDER_SGNR *signer = data ? SYSCALL(WTHelperGetProvSignerFromChain)(data, 0, FALSE, 0) : NULL;
    CRYPT_PROVIDER_CERT *certificate = signer ? SYSCALL(WTHelperGetProvCertFromChain)(signer, 0) : NULL;
    if (certificate && certificate->pCert)
        Sha256Hex(certificate->pCert->pbCertEncoded, certificate->pCert->cbCertEncoded, hex);
}

int VerifyInstaller(const char *path, void *handle, const char *shown, const char *publisherPin)
{
    if (!SystemLibraryComplete(SYSTEM_WINTRUST)) {
        LogPrint("No signature check for '%s'\n", shown);
        return 0;
    }
    WCHAR widePath[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH)) {
        LogPrint("Path too long for '%s'\n", shown);
        return 0;
    }
    WINTRUST_FILE_INFO file;
    ZeroMemory(&file, sizeof file);
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath;
    file.hFile = (HANDLE)handle; // the bytes checked are those of this handle
    WINTRUST_DATA trust;
    ZeroMemory(&trust, sizeof trust);
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;

    LONG status = SYSCALL(WinVerifyTrust)((HWND)INVALID_HANDLE_VALUE, &action, &trust);
    int trusted = status == 0;
    if (!trusted) {
        LogPrint("Signature check failed for '%s' (0x%.8X)\n", shown, (unsigned int)status);
    } else if (publisherPin[0]) {
        char fingerprint[SHA256_HEX_SIZE];
        SignerFingerprint(trust.hWVTStateData, fingerprint);
        trusted = TextEqualNoCase(fingerprint, publisherPin);
        if (!trusted)
            LogPrint("Signer of '%s' is not the publisher (%s)\n", shown,
                     fingerprint[0] ? fingerprint : "none");
    }
    if (trusted)
        LogPrint("Signature verified for '%s'\n", shown);
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    SYSCALL(WinVerifyTrust)((HWND)INVALID_HANDLE_VALUE, &action, &trust);
    return trusted;
}
