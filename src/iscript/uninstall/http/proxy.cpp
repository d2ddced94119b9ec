// The proxy that the user's Internet settings name for a URL's scheme, and
// the hosts their "ProxyOverride" list sends past it.
#include "iscript/uninstall/http/http.h"
#include "basalt/registry.h"
#include "basalt/text.h"

static const char InternetSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// '*' stands for any run of characters, itself included; letters match in
// any case.
static int PatternMatches(const char *pattern, int patternLength, const char *text)
{
    if (patternLength == 0)
        return !*text;
    if (*pattern == '*') {
        for (const char *rest = text;; rest++) {
            if (PatternMatches(pattern + 1, patternLength - 1, rest))
                return 1;
            if (!*rest)
                return 0;
        }
    }
    return *text && TextEqualNNoCase(pattern, text, 1) &&
           PatternMatches(pattern + 1, patternLength - 1, text + 1);
}

// A name without a dot (a machine of the local network; an IPv6 address
// has colons instead) or the loopback.
static int IsLocalHost(const char *host)
{
    const char *found;
    if (TextEqual(host, "::1") || (!FindChar(host, '.', &found) && !FindChar(host, ':', &found)))
        return 1;
    unsigned char address[IP_ADDRESS_SIZE];
    return ParseDottedQuad(host, address) && address[0] == 127;
}

static int IsEntrySpace(char c)
{
    return c == ' ' || c == '\t';
}

int HttpProxyBypassed(const char *overrideList, const char *host)
{
    const char *entry = overrideList;
    while (*entry) {
        while (IsEntrySpace(*entry) || *entry == ';')
            entry++;
        const char *end = entry;
        while (*end && *end != ';')
            end++;
        const char *last = end;
        while (last > entry && IsEntrySpace(last[-1]))
            last--;
        int length = (int)(last - entry);
        // An address entry may be written in brackets, as in a URL.
        if (length >= 2 && entry[0] == '[' && entry[length - 1] == ']')
            entry++, length -= 2;
        static const char Local[] = "<local>";
        if (length == (int)sizeof Local - 1 && TextEqualNNoCase(entry, Local, length)) {
            if (IsLocalHost(host))
                return 1;
        } else if (length > 0 && PatternMatches(entry, length, host)) {
            return 1;
        }
        entry = end;
    }
    return 0;
}

int HttpLookUpProxy(const Url *url, char *proxy, int *enable)
{
    *enable = 0;
    proxy[0] = 0;
    char overrideList[HTTP_PROXY_OVERRIDE_SIZE] = "";
    RegKey key = 0;
    if (RegOpen(&key, REG_ROOT_CURRENT_USER, InternetSettingsKey)) {
        RegGetInt32(key, "ProxyEnable", enable);
        RegGetString(key, "ProxyServer", proxy, HTTP_PROXY_SIZE);
        RegGetString(key, "ProxyOverride", overrideList, sizeof overrideList);
        RegClose(&key);
    }
    if (*enable != 1 || !proxy[0])
        return 0;
    if (HttpProxyBypassed(overrideList, url->host)) {
        proxy[0] = 0;
        return 0;
    }
    HttpProxyEntry(proxy, HttpIsSecure(url) ? "https=" : "http=");
    return proxy[0] != 0;
}

int HttpProxyConfigured(const Url *url)
{
    char proxy[HTTP_PROXY_SIZE];
    int enable;
    return HttpLookUpProxy(url, proxy, &enable);
}
