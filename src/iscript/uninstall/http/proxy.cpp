// The proxy that the user's Internet settings name for a URL's scheme.
#include "iscript/uninstall/http/http.h"
#include "basalt/registry.h"

static const char InternetSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

int HttpLookUpProxy(const Url *url, char *proxy, int *enable)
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

int HttpProxyConfigured(const Url *url)
{
    char proxy[HTTP_PROXY_SIZE];
    int enable;
    return HttpLookUpProxy(url, proxy, &enable);
}
