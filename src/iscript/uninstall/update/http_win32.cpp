// The HTTP/1.0 request client: one request on a fresh connection, made
// directly or through the proxy that the user's Internet settings name (over
// TLS for an "https://" URL), with the progress at 0, 20 and 40 on the way;
// and the attempts that a request is given, through the proxy, directly,
// then again as the user asks.
#include "iscript/uninstall/update/http.h"
#include "basalt/diag.h"
#include "basalt/registry.h"
#include "basalt/text.h"
#include "basalt/tls.h"
#include "iscript/program.h"
#include "iscript/progress.h"

static const char InternetSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
static const char CertificateRefusal[] =
    "The server's certificate could not be verified. The connection was refused.";

static int CertificateRefused;

// 1 and the proxy's text when the Internet settings name one for the URL's
// scheme (for "https://" their "https=" entry, else the common one).
static int LookUpProxy(const char *url, char *proxy, int *enable)
{
    *enable = 0;
    proxy[0] = 0;
    RegKey key = 0;
    if (RegOpen(&key, REG_ROOT_CURRENT_USER, InternetSettingsKey)) {
        RegGetInt32(key, "ProxyEnable", enable);
        RegGetString(key, "ProxyServer", proxy, HTTP_PROXY_SIZE);
        RegClose(&key);
    }
    if (*enable != 1 || !proxy[0])
        return 0;
    HttpProxyEntry(proxy, HttpIsSecure(url) ? "https=" : "http=");
    return proxy[0] != 0;
}

int HttpProxyConfigured(const char *url)
{
    char proxy[HTTP_PROXY_SIZE];
    int enable;
    return LookUpProxy(url, proxy, &enable);
}

// 1 and the proxy's text when useProxy is 1 and the settings name one for
// the URL; logs which it is.
static int ReadProxy(const char *url, int useProxy, char *proxy)
{
    int enable = 0;
    if (useProxy == 1 && LookUpProxy(url, proxy, &enable)) {
        char shown[HTTP_PROXY_SIZE];
        HttpProxyForLog(proxy, shown, sizeof shown);
        LogPrint("Proxy Enabled (0x%.8X) : %s\n", (unsigned int)enable, shown);
        return 1;
    }
    proxy[0] = 0;
    LogPrint("Proxy Disabled (0x%.8X) : None\n", (unsigned int)enable);
    return 0;
}

int HttpBeginRequest(const char *url, const char *userAgent, const char *method, int contentLength,
                     int useProxy, NetSocket **socket, char *buffer, int capacity, int *headerLength)
{
    SetLocation("http", __LINE__);
    CheckPointer(url);
    SetLocation("http", __LINE__);
    CheckPointer(socket);
    SetLocation("http", __LINE__);
    CheckPointer(buffer);
    SetLocation("http", __LINE__);
    CheckPointer(headerLength);
    CertificateRefused = 0;
    ProgressSetPercent(0);
    char hostPart[HTTP_URL_SIZE], path[HTTP_URL_SIZE];
    if (!HttpSplitTarget(url, hostPart, path)) {
        LogPrint("URL too long '%s'\n", url);
        return 0;
    }
    char hostLine[HTTP_HOST_LINE_SIZE];
    if (!HttpHostLine(url, hostLine, sizeof hostLine)) {
        LogPrint("No host name in URL '%s'\n", url);
        return 0;
    }
    ProgressSetPercent(20);
    LogPrint("Contacting '%s' '%s'\n", hostPart, path);

    char proxy[HTTP_PROXY_SIZE];
    int secure = HttpIsSecure(url);
    int viaProxy = ReadProxy(url, useProxy, proxy);
    HostAddress host;
    if (!ResolveUrlHost(&host, viaProxy ? proxy : url)) {
        char shown[HTTP_PROXY_SIZE];
        HttpProxyForLog(proxy, shown, sizeof shown);
        LogPrint("Unable to get machine for URL '%s'\n", viaProxy ? shown : url);
        return 0;
    }

    ProgressSetPercent(40);
    NetSocket *connection;
    SocketCreate(&connection);
    SocketOpen(connection, SOCKET_PROTOCOL_TCP);
    if (!SocketConnect(connection, host.address, host.port)) {
        LogPrint("Unable to connect to machine %d.%d.%d.%d:%d for URL '%s'\n", host.address[0],
                 host.address[1], host.address[2], host.address[3], host.port, url);
        SocketClose(connection);
        SocketDestroy(&connection);
        return 0;
    }
    if (secure &&
        !HttpSecureConnection(connection, url, viaProxy, userAgent, buffer, capacity, &CertificateRefused)) {
        HttpEndRequest(&connection);
        return 0;
    }
    // Through a tunnel the server itself reads the request.
    const char *target = viaProxy && !secure ? url : path;
    if (!HttpFormatHeader(buffer, capacity, method, target, userAgent, hostLine, contentLength,
                          headerLength)) {
        LogPrint("Request header too long for '%s'\n", url);
        HttpEndRequest(&connection);
        return 0;
    }
    *socket = connection;
    return 1;
}

int HttpGet(const char *url, const char *agentPrefix, int useProxy, NetSocket **socket, char *buffer,
            int capacity)
{
    *socket = NULL;
    char agent[USER_AGENT_SIZE];
    HttpUserAgent(agent, sizeof agent, agentPrefix, AppIdentity.programName);
    int headerLength;
    if (!HttpBeginRequest(url, agent, "GET", 0, useProxy, socket, buffer, capacity, &headerLength))
        return 0;
    if (!TlsSendAll(*socket, buffer, headerLength)) {
        LogPrint("Unable to output header (%s)\n", NetErrorText(*socket));
        return 0;
    }
    ProgressSetPercent(60);
    return 1;
}

enum { PHASE_PROXY = 0, PHASE_DIRECT = 1, PHASE_ASK = 2, PHASE_COUNT = 3 };

// Without a proxy in the settings the proxy phase would be a second direct
// attempt: it is left out. While the attempts run the network's waits keep
// the windows alive, and the progress window's Cancel ends them.
int HttpAttempts(const char *phaseFormat, const char *retryQuestion, const char *title, HttpAttempt attempt,
                 InstallScript *script, const char *url, char *buffer, int capacity)
{
    ProgressAllowCancel(1);
    SocketSetWaitHook(ProgressPoll);
    int outcome = HTTP_FAILED;
    int phase = HttpProxyConfigured(url) ? PHASE_PROXY : PHASE_DIRECT;
    for (; phase < PHASE_COUNT && outcome == HTTP_FAILED; phase++) {
        CertificateRefused = 0;
        LogPrint(phaseFormat, phase);
        if (phase == PHASE_PROXY)
            outcome = attempt(script, url, 1, buffer, capacity);
        else if (phase == PHASE_DIRECT)
            outcome = attempt(script, url, 0, buffer, capacity);
        else if (AskYesNo(retryQuestion, title))
            phase = PHASE_PROXY; // the next round is the direct attempt
        if (outcome == HTTP_FAILED && ProgressCancelRequested())
            outcome = HTTP_CANCELLED;
        else if (outcome == HTTP_FAILED && CertificateRefused)
            outcome = HTTP_UNVERIFIED;
    }
    SocketSetWaitHook(NULL);
    ProgressAllowCancel(0);
    if (outcome == HTTP_UNVERIFIED)
        ShowNotice(CertificateRefusal, title);
    return outcome;
}

int HttpEndRequest(NetSocket **socket)
{
    TlsEnd(*socket);
    SocketShutdown(*socket);
    SocketClose(*socket);
    SocketDestroy(socket);
    return 1;
}
