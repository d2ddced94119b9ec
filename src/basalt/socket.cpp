// The parts of the socket layer that need no Winsock: the texts of Winsock
// error numbers, the dotted-quad parser, the texts of addresses and a host's
// list of them, the URL splitter (IPv6 addresses in brackets), the address
// codes of a connect and the one-second slices of a timed wait.
#include "basalt/socket.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include <limits.h>
#include <stdlib.h>

struct NetErrorRow {
    int code;
    const char *text;
};

// Searched from the first row; the first equal code gives the text.
static const NetErrorRow NetErrorTable[] = {
    {0, "No Error"},
    {10013, "Permission denied"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10047, "Address family not supported by protocol family"},
    {10037, "Operation already in progress"},
    {10009, "Bad file number"},
    {10053, "Software caused connection abort"},
    {10061, "Connection refused"},
    {10054, "Connection reset by peer"},
    {10039, "Destination address required"},
    {10101, "Graceful shutdown in progress"},
    {10069, "Disk quota"},
    {10014, "Bad address"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10036, "Operation now in progress"},
    {10004, "Interrupted function call"},
    {10022, "Invalid argument"},
    {10056, "Socket is already connected"},
    {10062, "Loop"},
    {10024, "Too many open files"},
    {10040, "Message too long"},
    {10063, "Name too long"},
    {10050, "Network is down"},
    {10052, "Network dropped connection on reset"},
    {10051, "Network is unreachable"},
    {10055, "No buffer space available"},
    {10042, "Bad protocol option"},
    {10057, "Socket is not connected"},
    {10066, "Directory not empty"},
    {10038, "Socket operation on non-socket"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10067, "Too many processes"},
    {10043, "Protocol not supported"},
    {10041, "Protocol wrong type for socket"},
    {10071, "Remote"},
    {10058, "Cannot send after socket shutdown"},
    {10044, "Socket type not supported"},
    {10070, "Stale"},
    {10060, "Connection timed out"},
    {10059, "Too many references"},
    {10068, "Too many users"},
    {10035, "Resource temporarily unavailable"},
    {11001, "Host not found"},
    {10093, "Successful WSAStartup not yet performed"},
    {11004, "Valid name, no data record of requested type"},
    {11003, "This is a non-recoverable error"},
    {10091, "Network subsystem is unavailable"},
    {11002, "Non-authoritative host not found"},
    {10092, "WINSOCK.DLL version out of range"},
};

const char *NetErrorTextOf(int error)
{
    for (const NetErrorRow &row : NetErrorTable)
        if (row.code == error)
            return row.text;
    LogPrint("\nUnknown (%d) (0x%.8X)\n", error, (unsigned int)error);
    return "Unknown error code";
}

void SocketWaitSlice(int *remainingMs, long *seconds, long *microseconds)
{
    if (*remainingMs >= 1000) {
        *seconds = 1;
        *microseconds = 0;
    } else {
        *seconds = 0;
        *microseconds = (long)*remainingMs * 1000;
    }
    *remainingMs -= 1000;
}

void SocketAddressBytes(const void *address, unsigned char bytes[IP_ADDRESS_SIZE])
{
    unsigned char fill = 0;
    if (address == SOCKET_ADDRESS_BROADCAST || address == SOCKET_ADDRESS_NONE)
        fill = 0xFF;
    else if (address != SOCKET_ADDRESS_ANY) {
        for (int i = 0; i < IP_ADDRESS_SIZE; i++)
            bytes[i] = ((const unsigned char *)address)[i];
        return;
    }
    for (int i = 0; i < IP_ADDRESS_SIZE; i++)
        bytes[i] = fill;
}

enum { DOTTED_QUAD_DOTS = 3 };

// Each part keeps the low eight bits of its decimal value; an empty part is 0.
int ParseDottedQuad(const char *text, unsigned char address[IP_ADDRESS_SIZE])
{
    CHECK_POINTER(text);
    CHECK_POINTER(address);
    if (!text[0])
        return 0;
    unsigned char bytes[IP_ADDRESS_SIZE] = {0, 0, 0, 0};
    int dots = 0;
    for (const char *c = text; *c; c++) {
        if (*c == '.') {
            if (dots == DOTTED_QUAD_DOTS)
                return 0;
            dots++;
        } else if (*c >= '0' && *c <= '9') {
            bytes[dots] = (unsigned char)(bytes[dots] * 10 + (*c - '0'));
        } else {
            return 0;
        }
    }
    if (dots != DOTTED_QUAD_DOTS)
        return 0;
    for (int i = 0; i < IP_ADDRESS_SIZE; i++)
        address[i] = bytes[i];
    return 1;
}

enum { IP6_GROUPS = 8 };

int NetAddressText(const NetAddress *address, char *text, int size)
{
    const unsigned char *b = address->bytes;
    if (address->family != NET_FAMILY_IPV6)
        return TextFormat(text, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    unsigned int groups[IP6_GROUPS];
    for (int i = 0; i < IP6_GROUPS; i++)
        groups[i] = (unsigned int)(b[2 * i] << 8 | b[2 * i + 1]);
    // The longest run of two or more zero groups, the first of equals.
    int runAt = -1, runLength = 1;
    for (int i = 0; i < IP6_GROUPS;) {
        int j = i;
        while (j < IP6_GROUPS && groups[j] == 0)
            j++;
        if (j - i > runLength)
            runAt = i, runLength = j - i;
        i = j == i ? i + 1 : j;
    }
    char shown[NET_ADDRESS_TEXT_SIZE] = "[";
    for (int i = 0; i < IP6_GROUPS; i++) {
        if (i == runAt) {
            TextAppendBounded(shown, "::", sizeof shown);
            i += runLength - 1;
            continue;
        }
        char group[8];
        TextFormat(group, sizeof group, "%s%x", i > 0 && i != runAt + runLength ? ":" : "", groups[i]);
        TextAppendBounded(shown, group, sizeof shown);
    }
    TextAppendBounded(shown, "]", sizeof shown);
    return TextCopyBounded(text, shown, size);
}

static int HostAddressHasIpv4(const HostAddress *host)
{
    for (int i = 0; i < host->addressCount; i++)
        if (host->addresses[i].family == NET_FAMILY_IPV4)
            return 1;
    return 0;
}

int HostAddressAdd(HostAddress *host, const NetAddress *address)
{
    if (host->addressCount >= HOST_ADDRESS_CAPACITY)
        return 0;
    if (address->family == NET_FAMILY_IPV4 && !HostAddressHasIpv4(host))
        for (int i = 0; i < IP_ADDRESS_SIZE; i++)
            host->address[i] = address->bytes[i];
    host->addresses[host->addressCount++] = *address;
    return 1;
}

// Copies [begin, end) into a field of size bytes, cut to size - 1
// characters; 0 when it was cut.
static int CopySpan(char *field, int size, const char *begin, const char *end)
{
    int length = 0;
    while (begin + length < end && length < size - 1) {
        field[length] = begin[length];
        length++;
    }
    field[length] = 0;
    return begin + length == end;
}

// The first occurrence of one of the characters of set in [begin, end), else end.
static const char *FindAny(const char *begin, const char *end, const char *set)
{
    for (const char *p = begin; p < end; p++)
        for (const char *c = set; *c; c++)
            if (*p == *c)
                return p;
    return end;
}

// The last occurrence of c in [begin, end), or null.
static const char *FindLast(const char *begin, const char *end, char c)
{
    for (const char *p = end; p > begin; p--)
        if (p[-1] == c)
            return p - 1;
    return 0;
}

// The port text's value as atoi reads it (leading blanks and a sign, then
// digits; none give 0), held to the range of an int. The authority ends at
// a '/', '?', '#' or the text's end, so the digits never run past it.
static int PortNumber(const char *text)
{
    long long value = strtoll(text, 0, 10);
    if (value > INT_MAX)
        return INT_MAX;
    return value < INT_MIN ? INT_MIN : (int)value;
}

int SchemeDefaultPort(const char *scheme)
{
    static const struct {
        const char *name;
        int port;
    } Schemes[] = {{"http", 80}, {"https", 443}, {"ftp", 21}, {"telnet", 23}, {"shout", 8000}};
    for (const auto &known : Schemes)
        if (TextEqualNoCase(scheme, known.name))
            return known.port;
    return 0;
}

// The authority runs from the scheme's "://" (or the text's start) to the
// first '/', '?' or '#'; the user information ends at its last '@', so that
// the host is what follows it, whatever the user information holds.
int SplitUrl(const char *url, Url *record)
{
    CHECK_POINTER(url);
    CHECK_POINTER(record);
    Url *r = record;
    r->scheme[0] = r->user[0] = r->password[0] = r->host[0] = r->path[0] = r->query[0] = r->fileName[0] = 0;
    r->port = 0;
    const char *end = url + TextLength(url);
    int whole = CopySpan(r->text, URL_TEXT_SIZE, url, end);

    const char *remainder = url;
    const char *separator;
    if (FindText(url, "://", &separator) && separator - url <= URL_SCHEME_LONGEST) {
        CopySpan(r->scheme, URL_SCHEME_SIZE, url, separator);
        remainder = separator + 3;
    }

    const char *authorityEnd = FindAny(remainder, end, "/?#");
    const char *queryAt = FindAny(authorityEnd, end, "?#");
    const char *fragmentAt = FindAny(queryAt, end, "#");
    whole &= CopySpan(r->path, URL_PATH_SIZE, authorityEnd, queryAt);
    whole &= CopySpan(r->query, URL_QUERY_SIZE, queryAt, fragmentAt);
    const char *lastSlash = FindLast(authorityEnd, queryAt, '/');
    if (lastSlash)
        whole &= CopySpan(r->fileName, URL_FILE_NAME_SIZE, lastSlash + 1, queryAt);

    const char *authority = remainder;
    const char *at = FindLast(authority, authorityEnd, '@');
    // Never a password in a log: the user information is masked whole.
    TextCopyBounded(r->shown, r->text, URL_SHOWN_SIZE);
    if (at) {
        TextFormat(r->shown, URL_SHOWN_SIZE, "%.*s***%s", (int)(remainder - url), url, at);
        const char *colon = FindAny(authority, at, ":");
        if (colon < at)
            whole &= CopySpan(r->password, URL_PASSWORD_SIZE, colon + 1, at);
        whole &= CopySpan(r->user, URL_USER_SIZE, authority, colon);
        authority = at + 1;
    }

    // An IPv6 address is written in brackets, its colons inside them.
    const char *hostBegin = authority, *hostEnd;
    const char *closing =
        authority < authorityEnd && *authority == '[' ? FindAny(authority, authorityEnd, "]") : authorityEnd;
    const char *colon;
    if (closing < authorityEnd) {
        hostBegin = authority + 1;
        hostEnd = closing;
        colon = closing + 1 < authorityEnd && closing[1] == ':' ? closing + 1 : authorityEnd;
    } else {
        colon = FindAny(authority, authorityEnd, ":");
        hostEnd = colon;
    }
    if (colon < authorityEnd)
        r->port = PortNumber(colon + 1);
    whole &= CopySpan(r->host, URL_HOST_SIZE, hostBegin, hostEnd);

    if (r->port == 0 && r->scheme[0])
        r->port = SchemeDefaultPort(r->scheme);
    r->cut = !whole;
    return whole;
}
