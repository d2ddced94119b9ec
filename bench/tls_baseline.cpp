// Download baseline over TLS: the least a client of the system's SChannel
// does to fetch one URL into a file. Connects to 127.0.0.1:PORT, makes the
// TLS 1.2 handshake for HOST, checks the server's certificate for HOST,
// sends one GET for PATH and decrypts the reply into FILE (header and body,
// as they come) until the server closes. Prints the bytes received and
// exits 0; any failure prints its step and status and exits 1.
//
//     tls_baseline.exe HOST PORT PATH FILE
#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <schannel.h>
#include <security.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wincrypt.h>

enum { INCOMING_SIZE = 1 << 17, REQUEST_SIZE = 1024 };

static int Fail(const char *step, long status)
{
    printf("%s failed (0x%.8lX)\n", step, (unsigned long)status);
    return 1;
}

static int SendBytes(SOCKET peer, const void *bytes, int length)
{
    for (int sent = 0; sent < length;) {
        int count = send(peer, (const char *)bytes + sent, length - sent, 0);
        if (count <= 0)
            return 0;
        sent += count;
    }
    return 1;
}

static int Handshake(SOCKET peer, CredHandle *credentials, CtxtHandle *context, const char *host,
                     char *incoming, int *incomingLength)
{
    const DWORD request = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                          ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
    int first = 1;
    *incomingLength = 0;
    for (;;) {
        SecBuffer in[2] = {{(unsigned long)*incomingLength, SECBUFFER_TOKEN, incoming},
                           {0, SECBUFFER_EMPTY, NULL}};
        SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
        SecBuffer out = {0, SECBUFFER_TOKEN, NULL};
        SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
        DWORD attributes;
        SECURITY_STATUS status =
            InitializeSecurityContextA(credentials, first ? NULL : context, (SEC_CHAR *)host, request, 0, 0,
                                       first ? NULL : &inDesc, 0, context, &outDesc, &attributes, NULL);
        first = 0;
        if (out.cbBuffer && out.pvBuffer) {
            int sent = SendBytes(peer, out.pvBuffer, (int)out.cbBuffer);
            FreeContextBuffer(out.pvBuffer);
            if (!sent)
                return Fail("send", WSAGetLastError()) == 0;
        }
        if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) {
            // Bytes behind the handshake belong to what follows.
            int extra = in[1].BufferType == SECBUFFER_EXTRA ? (int)in[1].cbBuffer : 0;
            if (extra)
                memmove(incoming, incoming + *incomingLength - extra, extra);
            *incomingLength = extra;
            if (status == SEC_E_OK)
                return 1;
            if (extra)
                continue;
        } else if (status != SEC_E_INCOMPLETE_MESSAGE) {
            return Fail("InitializeSecurityContext", status) == 0;
        }
        int count = recv(peer, incoming + *incomingLength, INCOMING_SIZE - *incomingLength, 0);
        if (count <= 0)
            return Fail("recv during the handshake", WSAGetLastError()) == 0;
        *incomingLength += count;
    }
}

static int CertificateHolds(CtxtHandle *context, const char *host)
{
    PCCERT_CONTEXT certificate = NULL;
    SECURITY_STATUS status = QueryContextAttributesA(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK)
        return Fail("server certificate", status) == 0;
    LPSTR usage[] = {(LPSTR)szOID_PKIX_KP_SERVER_AUTH};
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
    PCCERT_CHAIN_CONTEXT chain = NULL;
    if (!CertGetCertificateChain(NULL, certificate, NULL, certificate->hCertStore, &chainPara, 0, NULL,
                                 &chain)) {
        CertFreeCertificateContext(certificate);
        return Fail("CertGetCertificateChain", (long)GetLastError()) == 0;
    }
    WCHAR wideHost[256];
    MultiByteToWideChar(CP_ACP, 0, host, -1, wideHost, 256);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = wideHost;
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS verdict = {};
    verdict.cbSize = sizeof verdict;
    BOOL checked = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict);
    CertFreeCertificateChain(chain);
    CertFreeCertificateContext(certificate);
    if (!checked || verdict.dwError)
        return Fail("certificate check", checked ? (long)verdict.dwError : (long)GetLastError()) == 0;
    return 1;
}

// Decrypts records into the file until the server closes; the count of
// plain bytes.
static long long ReadAll(SOCKET peer, CtxtHandle *context, char *incoming, int incomingLength, FILE *file)
{
    long long total = 0;
    for (;;) {
        while (incomingLength > 0) {
            SecBuffer buffers[4] = {{(unsigned long)incomingLength, SECBUFFER_DATA, incoming},
                                    {0, SECBUFFER_EMPTY, NULL},
                                    {0, SECBUFFER_EMPTY, NULL},
                                    {0, SECBUFFER_EMPTY, NULL}};
            SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
            SECURITY_STATUS status = DecryptMessage(context, &desc, 0, NULL);
            if (status == SEC_E_INCOMPLETE_MESSAGE)
                break;
            if (status == SEC_I_CONTEXT_EXPIRED)
                return total;
            if (status != SEC_E_OK)
                return Fail("DecryptMessage", status) == 0 ? -1 : -1;
            int extra = 0;
            for (SecBuffer &buffer : buffers) {
                if (buffer.BufferType == SECBUFFER_DATA) {
                    fwrite(buffer.pvBuffer, 1, buffer.cbBuffer, file);
                    total += buffer.cbBuffer;
                }
                if (buffer.BufferType == SECBUFFER_EXTRA)
                    extra = (int)buffer.cbBuffer;
            }
            memmove(incoming, incoming + incomingLength - extra, extra);
            incomingLength = extra;
        }
        int count = recv(peer, incoming + incomingLength, INCOMING_SIZE - incomingLength, 0);
        if (count <= 0)
            return total;
        incomingLength += count;
    }
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        printf("usage: tls_baseline HOST PORT PATH FILE\n");
        return 2;
    }
    FILE *file = fopen(argv[4], "wb");
    if (!file)
        return Fail("fopen", 0);
    const char *host = argv[1], *path = argv[3];
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data))
        return Fail("WSAStartup", 0);

    SCHANNEL_CRED schannel = {};
    schannel.dwVersion = SCHANNEL_CRED_VERSION;
    schannel.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    schannel.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    CredHandle credentials;
    TimeStamp expiry;
    SECURITY_STATUS status = AcquireCredentialsHandleA(NULL, (SEC_CHAR *)UNISP_NAME_A, SECPKG_CRED_OUTBOUND,
                                                       NULL, &schannel, NULL, NULL, &credentials, &expiry);
    if (status != SEC_E_OK)
        return Fail("AcquireCredentialsHandle", status);

    SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((u_short)atoi(argv[2]));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(peer, (sockaddr *)&address, sizeof address))
        return Fail("connect", WSAGetLastError());

    char *incoming = (char *)malloc(INCOMING_SIZE);
    int incomingLength;
    CtxtHandle context;
    if (!Handshake(peer, &credentials, &context, host, incoming, &incomingLength) ||
        !CertificateHolds(&context, host))
        return 1;

    SecPkgContext_StreamSizes sizes;
    status = QueryContextAttributesA(&context, SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (status != SEC_E_OK)
        return Fail("stream sizes", status);
    char *record = (char *)malloc(sizes.cbHeader + REQUEST_SIZE + sizes.cbTrailer);
    char *text = record + sizes.cbHeader;
    int length =
        snprintf(text, REQUEST_SIZE, "GET %s HTTP/1.0\r\nHost: %s\r\nConnection: close\r\n\r\n", path, host);
    SecBuffer buffers[4] = {{sizes.cbHeader, SECBUFFER_STREAM_HEADER, record},
                            {(unsigned long)length, SECBUFFER_DATA, text},
                            {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, text + length},
                            {0, SECBUFFER_EMPTY, NULL}};
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    status = EncryptMessage(&context, 0, &desc, 0);
    if (status != SEC_E_OK)
        return Fail("EncryptMessage", status);
    if (!SendBytes(peer, record, (int)(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer)))
        return Fail("send", WSAGetLastError());

    long long total = ReadAll(peer, &context, incoming, incomingLength, file);
    fclose(file);
    if (total < 0)
        return 1;
    printf("%lld\n", total);
    closesocket(peer);
    DeleteSecurityContext(&context);
    FreeCredentialsHandle(&credentials);
    WSACleanup();
    return 0;
}
