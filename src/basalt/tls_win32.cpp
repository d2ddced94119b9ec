// The Windows half of TLS: SChannel through SSPI (secur32.dll's function
// table) and the certificate check through crypt32.dll, both through the
// table of syscall.h, loaded from the system folder on first use. The
// provider never touches the socket: every byte goes through SocketSend
// and SocketReceive, so the timed waits in one-second slices and the
// socket's cancel request hold here too.
#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS
#include "basalt/tls.h"
#include "basalt/diag.h"
#include "basalt/syscall.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include <windows.h>
#include <winternl.h>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

static_assert(sizeof(CredHandle) == sizeof(TlsSession::credentials), "room for SChannel's handle");
static_assert(sizeof(CtxtHandle) == sizeof(TlsSession::context), "room for SChannel's handle");

enum {
    STREAM_BUFFERS = 4,
    HOST_WIDE_SIZE = TLS_HOST_SIZE,
    // Everything but TLS 1.2 and 1.3 on the client's side stays off.
    DISABLED_PROTOCOLS = (int)~(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)
};

static const DWORD ContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                    ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                    ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

// SSPI's function table, as secur32.dll hands it out (the same table at
// every call); null without it.
static PSecurityFunctionTableA Sspi(void)
{
    auto initialise = SYSCALL(InitSecurityInterfaceA);
    return initialise ? initialise() : NULL;
}

static int ProvidersFound(void)
{
    return Sspi() && SystemLibraryComplete(SYSTEM_CRYPT32);
}

static CredHandle *Credentials(TlsSession *session)
{
    return (CredHandle *)session->credentials;
}

static CtxtHandle *Context(TlsSession *session)
{
    return (CtxtHandle *)session->context;
}

// TLS 1.2 and 1.3 through the current credential form; a system that does
// not know it (before Windows 10 1809) is asked for TLS 1.2 the older way.
// The certificate is always checked here, never by the provider.
static int AcquireCredentials(TlsSession *session)
{
    TLS_PARAMETERS parameters;
    ZeroMemory(&parameters, sizeof parameters);
    parameters.grbitDisabledProtocols = (DWORD)DISABLED_PROTOCOLS;
    SCH_CREDENTIALS current;
    ZeroMemory(&current, sizeof current);
    current.dwVersion = SCH_CREDENTIALS_VERSION;
    current.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    current.cTlsParameters = 1;
    current.pTlsParameters = &parameters;
    TimeStamp expiry;
    SECURITY_STATUS status =
        Sspi()->AcquireCredentialsHandleA(NULL, (SEC_CHAR *)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, NULL,
                                          &current, NULL, NULL, Credentials(session), &expiry);
    if (status == SEC_E_OK)
        return 1;
    SCHANNEL_CRED older;
    ZeroMemory(&older, sizeof older);
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    older.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    SECURITY_STATUS olderStatus =
        Sspi()->AcquireCredentialsHandleA(NULL, (SEC_CHAR *)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, NULL, &older,
                                          NULL, NULL, Credentials(session), &expiry);
    if (olderStatus == SEC_E_OK)
        return 1;
    LogPrint("TLS credentials refused (0x%.8X, 0x%.8X)\n", (unsigned int)status, (unsigned int)olderStatus);
    return 0;
}

static int SendBytes(NetSocket *socket, const char *bytes, int length)
{
    for (int total = 0; total < length;) {
        int sent;
        if (!SocketSend(socket, bytes + total, length - total, &sent))
            return 0;
        total += sent;
    }
    return 1;
}

// Receives more encrypted bytes into the inbox; 0 when the connection ended,
// timed out, was cancelled or the inbox is full.
static int ReceiveMore(NetSocket *socket, TlsSession *session)
{
    char *at;
    int room, received;
    if (!TlsInboxRoom(&session->inbox, &at, &room)) {
        LogPrint("TLS record too long from '%s'\n", session->host);
        return 0;
    }
    if (!SocketReceive(socket, at, room, &received))
        return 0;
    session->inbox.end += received;
    return 1;
}

// Sends a token that the provider made, and gives its memory back.
static int SendToken(NetSocket *socket, SecBuffer *token)
{
    int sent = 1;
    if (token->pvBuffer && token->cbBuffer)
        sent = SendBytes(socket, (const char *)token->pvBuffer, (int)token->cbBuffer);
    if (token->pvBuffer)
        Sspi()->FreeContextBuffer(token->pvBuffer);
    token->pvBuffer = NULL;
    return sent;
}

// The handshake's messages both ways until the context is complete; also the
// messages that follow a handshake (TLS 1.3 tickets and key updates), whose
// bytes wait in the inbox. The undecrypted bytes behind it stay there.
static int Handshake(NetSocket *socket, TlsSession *session)
{
    TlsInbox *inbox = &session->inbox;
    for (;;) {
        int first = !session->contextMade;
        SecBuffer in[2] = {
            {(unsigned long)(inbox->end - inbox->start), SECBUFFER_TOKEN, inbox->bytes + inbox->start},
            {0, SECBUFFER_EMPTY, NULL}};
        SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
        SecBuffer out = {0, SECBUFFER_TOKEN, NULL};
        SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
        unsigned long attributes;
        SECURITY_STATUS status = Sspi()->InitializeSecurityContextA(
            Credentials(session), first ? NULL : Context(session), (SEC_CHAR *)session->host, ContextRequest,
            0, 0, first ? NULL : &inDesc, 0, Context(session), &outDesc, &attributes, NULL);
        if (first &&
            (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || status == SEC_I_INCOMPLETE_CREDENTIALS))
            session->contextMade = 1;
        // A failure may come with an alert for the server: it goes out too.
        if (!SendToken(socket, &out)) {
            LogPrint("TLS handshake with '%s' not sent (%s)\n", session->host, NetErrorText(socket));
            return 0;
        }
        if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) {
            int extra = !first && in[1].BufferType == SECBUFFER_EXTRA ? (int)in[1].cbBuffer : 0;
            if (!first)
                TlsInboxConsumed(inbox, extra);
            if (status == SEC_E_OK) {
                session->established = 1;
                return 1;
            }
            if (extra)
                continue;
        } else if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
            continue; // the server asked for a client certificate: there is none
        } else if (status != SEC_E_INCOMPLETE_MESSAGE) {
            LogPrint("TLS handshake with '%s' failed (0x%.8X)\n", session->host, (unsigned int)status);
            // What the provider says when the server's versions or ciphers
            // are none it speaks (a TLS 1.3-only server, for one).
            session->protocolRefused =
                !first && (status == SEC_E_ALGORITHM_MISMATCH || status == SEC_E_UNSUPPORTED_FUNCTION ||
                           status == SEC_E_INTERNAL_ERROR);
            return 0;
        }
        if (!ReceiveMore(socket, session)) {
            LogPrint("TLS handshake with '%s' cut off\n", session->host);
            return 0;
        }
    }
}

static const char *ProtocolName(DWORD protocol)
{
    if (protocol & SP_PROT_TLS1_3_CLIENT)
        return "TLS 1.3";
    if (protocol & SP_PROT_TLS1_2_CLIENT)
        return "TLS 1.2";
    return NULL;
}

// 1 when the session runs TLS 1.2 or 1.3 (logged).
static int ProtocolAccepted(TlsSession *session)
{
    SecPkgContext_ConnectionInfo info;
    ZeroMemory(&info, sizeof info);
    SECURITY_STATUS status =
        Sspi()->QueryContextAttributesA(Context(session), SECPKG_ATTR_CONNECTION_INFO, &info);
    const char *name = status == SEC_E_OK ? ProtocolName(info.dwProtocol) : NULL;
    if (!name) {
        LogPrint("TLS protocol refused for '%s' (0x%.8X)\n", session->host, (unsigned int)info.dwProtocol);
        session->protocolRefused = 1;
        return 0;
    }
    LogPrint("TLS session with '%s' (%s)\n", session->host, name);
    return 1;
}

// The chain of the server's certificate up to a root that the system trusts,
// whole, for server authentication, and the host name, under the system's
// SSL policy, without a revocation look-up: 0 when all holds, else the error
// code.
static unsigned int CertificateError(TlsSession *session)
{
    PCCERT_CONTEXT certificate = NULL;
    SECURITY_STATUS status =
        Sspi()->QueryContextAttributesA(Context(session), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || !certificate)
        return status != SEC_E_OK ? (unsigned int)status : (unsigned int)SEC_E_CERT_UNKNOWN;
    LPSTR usage[] = {(LPSTR)szOID_PKIX_KP_SERVER_AUTH};
    CERT_CHAIN_PARA chainPara;
    ZeroMemory(&chainPara, sizeof chainPara);
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
    PCCERT_CHAIN_CONTEXT chain = NULL;
    unsigned int error = 0;
    if (!SYSCALL(CertGetCertificateChain)(NULL, certificate, NULL, certificate->hCertStore, &chainPara, 0,
                                          NULL, &chain)) {
        // A failure without a code of its own still refuses.
        error = GetLastError() ? (unsigned int)GetLastError() : (unsigned int)CERT_E_CHAINING;
    } else {
        WCHAR wideHost[HOST_WIDE_SIZE];
        if (!MultiByteToWideChar(CP_ACP, 0, session->host, -1, wideHost, HOST_WIDE_SIZE))
            wideHost[0] = 0;
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
        ZeroMemory(&ssl, sizeof ssl);
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = wideHost;
        CERT_CHAIN_POLICY_PARA policy;
        ZeroMemory(&policy, sizeof policy);
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS verdict;
        ZeroMemory(&verdict, sizeof verdict);
        verdict.cbSize = sizeof verdict;
        if (!SYSCALL(CertVerifyCertificateChainPolicy)(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict))
            error = (unsigned int)GetLastError();
        else
            error = (unsigned int)verdict.dwError;
        // A chain that ends below any root (the server left an intermediate
        // out) passes Wine's policy: it is refused here.
        if (!error && (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN))
            error = (unsigned int)CERT_E_CHAINING;
        SYSCALL(CertFreeCertificateChain)(chain);
    }
    SYSCALL(CertFreeCertificateContext)(certificate);
    return error;
}

static int PrepareRecords(TlsSession *session)
{
    SecPkgContext_StreamSizes sizes;
    SECURITY_STATUS status =
        Sspi()->QueryContextAttributesA(Context(session), SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (status != SEC_E_OK) {
        LogPrint("TLS record sizes unknown (0x%.8X)\n", (unsigned int)status);
        return 0;
    }
    session->headerSize = (int)sizes.cbHeader;
    session->trailerSize = (int)sizes.cbTrailer;
    session->maximumMessage = (int)sizes.cbMaximumMessage;
    session->recordSize = session->headerSize + session->maximumMessage + session->trailerSize;
    session->record = (char *)MemAlloc(session->recordSize, __FILE__, __LINE__);
    return 1;
}

int TlsStart(NetSocket *socket, const char *host, int *refused)
{
    CHECK_POINTER(socket);
    CHECK_POINTER(refused);
    *refused = 0;
    if (!ProvidersFound()) {
        LogPrint("No TLS provider for '%s'\n", host);
        return 0;
    }
    TlsSession *session = (TlsSession *)MemAlloc(sizeof(TlsSession), __FILE__, __LINE__);
    if (!TextCopyBounded(session->host, host, sizeof session->host) || !AcquireCredentials(session)) {
        MemFree(&session, sizeof(TlsSession), __FILE__, __LINE__);
        return 0;
    }
    session->inbox.bytes = (char *)MemAlloc(TLS_INBOX_SIZE, __FILE__, __LINE__);
    session->inbox.size = TLS_INBOX_SIZE;
    socket->tls = session;
    int started = Handshake(socket, session) && ProtocolAccepted(session);
    if (started) {
        unsigned int error = CertificateError(session);
        if (error) {
            LogPrint("Certificate of '%s' refused (0x%.8X)\n", host, error);
            *refused = TLS_REFUSED_CERTIFICATE;
            started = 0;
        }
    } else if (session->protocolRefused) {
        *refused = TLS_REFUSED_PROTOCOL;
    }
    started = started && PrepareRecords(session);
    if (!started)
        TlsEnd(socket);
    return started;
}

int TlsSendAll(NetSocket *socket, const void *bytes, int length)
{
    TlsSession *session = socket ? socket->tls : NULL;
    if (!session)
        return SendBytes(socket, (const char *)bytes, length);
    // One record for each piece of at most the provider's message size.
    for (int total = 0; total < length;) {
        int chunk = length - total < session->maximumMessage ? length - total : session->maximumMessage;
        char *data = session->record + session->headerSize;
        CopyMemory(data, (const char *)bytes + total, chunk);
        SecBuffer buffers[STREAM_BUFFERS] = {
            {(unsigned long)session->headerSize, SECBUFFER_STREAM_HEADER, session->record},
            {(unsigned long)chunk, SECBUFFER_DATA, data},
            {(unsigned long)session->trailerSize, SECBUFFER_STREAM_TRAILER, data + chunk},
            {0, SECBUFFER_EMPTY, NULL}};
        SecBufferDesc desc = {SECBUFFER_VERSION, STREAM_BUFFERS, buffers};
        SECURITY_STATUS status = Sspi()->EncryptMessage(Context(session), 0, &desc, 0);
        if (status != SEC_E_OK) {
            LogPrint("TLS encrypt failed (0x%.8X)\n", (unsigned int)status);
            return 0;
        }
        int recordLength = (int)(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        if (!SendBytes(socket, session->record, recordLength))
            return 0;
        total += chunk;
    }
    return 1;
}

// Decrypts the next record waiting in the inbox: 1 when one was decrypted
// (its plain bytes, perhaps none, then wait in the inbox), 0 with *more 1
// when more bytes must come first, 0 with *more 0 at the end or an error.
static int DecryptNext(NetSocket *socket, TlsSession *session, int *more)
{
    TlsInbox *inbox = &session->inbox;
    *more = 0;
    if (inbox->end == inbox->start) {
        *more = 1;
        return 0;
    }
    SecBuffer buffers[STREAM_BUFFERS] = {
        {(unsigned long)(inbox->end - inbox->start), SECBUFFER_DATA, inbox->bytes + inbox->start},
        {0, SECBUFFER_EMPTY, NULL},
        {0, SECBUFFER_EMPTY, NULL},
        {0, SECBUFFER_EMPTY, NULL}};
    SecBufferDesc desc = {SECBUFFER_VERSION, STREAM_BUFFERS, buffers};
    SECURITY_STATUS status = Sspi()->DecryptMessage(Context(session), &desc, 0, NULL);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
        *more = 1;
        return 0;
    }
    if (status == SEC_I_CONTEXT_EXPIRED) {
        session->peerClosed = 1;
        return 0;
    }
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
        LogPrint("TLS decrypt failed (0x%.8X)\n", (unsigned int)status);
        return 0;
    }
    const char *plain = NULL;
    int plainLength = 0, extra = 0;
    for (SecBuffer &buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA) {
            plain = (const char *)buffer.pvBuffer;
            plainLength = (int)buffer.cbBuffer;
        } else if (buffer.BufferType == SECBUFFER_EXTRA) {
            extra = (int)buffer.cbBuffer;
        }
    }
    TlsInboxDecrypted(inbox, plainLength ? plain : NULL, plainLength, extra);
    // A message of the handshake after it (a TLS 1.3 ticket or key update)
    // goes back to the provider, with the bytes behind it.
    if (status == SEC_I_RENEGOTIATE && !Handshake(socket, session))
        return 0;
    return 1;
}

int TlsReceive(NetSocket *socket, void *buffer, int capacity, int *received)
{
    TlsSession *session = socket ? socket->tls : NULL;
    if (!session)
        return SocketReceive(socket, buffer, capacity, received);
    CHECK_POINTER(received);
    *received = 0;
    // Every whole record that waits is handed out at once; the socket is
    // waited on only while nothing came. An empty record is not the end:
    // only the server's close or its close_notify is.
    for (;;) {
        *received += TlsInboxDeliver(&session->inbox, (char *)buffer + *received, capacity - *received);
        if (*received == capacity)
            return 1;
        int more = 0;
        if (!session->peerClosed && DecryptNext(socket, session, &more))
            continue;
        if (*received > 0)
            return 1;
        if (!more || !ReceiveMore(socket, session))
            return 0;
    }
}

// The client's close_notify: the provider makes it once it is told to shut
// the session down.
static void SendCloseNotify(NetSocket *socket, TlsSession *session)
{
    DWORD shutdown = SCHANNEL_SHUTDOWN;
    SecBuffer control = {sizeof shutdown, SECBUFFER_TOKEN, &shutdown};
    SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, &control};
    if (Sspi()->ApplyControlToken(Context(session), &controlDesc) != SEC_E_OK)
        return;
    SecBuffer out = {0, SECBUFFER_TOKEN, NULL};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
    unsigned long attributes;
    Sspi()->InitializeSecurityContextA(Credentials(session), Context(session), (SEC_CHAR *)session->host,
                                       ContextRequest, 0, 0, NULL, 0, Context(session), &outDesc, &attributes,
                                       NULL);
    SendToken(socket, &out);
}

void TlsEnd(NetSocket *socket)
{
    TlsSession *session = socket ? socket->tls : NULL;
    if (!session)
        return;
    if (session->contextMade) {
        if (session->established && !session->peerClosed)
            SendCloseNotify(socket, session);
        Sspi()->DeleteSecurityContext(Context(session));
    }
    Sspi()->FreeCredentialsHandle(Credentials(session));
    if (session->record)
        MemFree(&session->record, session->recordSize, __FILE__, __LINE__);
    MemFree(&session->inbox.bytes, TLS_INBOX_SIZE, __FILE__, __LINE__);
    MemFree(&socket->tls, sizeof(TlsSession), __FILE__, __LINE__);
}
