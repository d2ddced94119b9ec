// libFuzzer target for the URL record and everything made from it: any text
// is split once, and the request header (directly or through a proxy, into
// a buffer whose size the input's first bytes choose), the CONNECT request
// and the download's file name are made from the record. Every field ends
// inside its buffer; whatever the text, the host that the Host line and the
// CONNECT line name is the record's host, the one connected to, which is
// what follows the last '@' of the authority (an IPv6 address in brackets
// there and in the lines); the request target is the text after the
// authority (without the fragment), every byte outside the URL alphabet
// written as %XX, and never holds the authority; no line of the request is
// split by the URL's bytes.
#include <algorithm>
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "fuzz_input.h"
#include "iscript/uninstall/update/update.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzStart("fuzz_url", ".txt");
    return 0;
}

static void CheckField(const char *field, size_t size)
{
    if (strnlen(field, size) >= size)
        abort();
}

// The authority and the target as the URL's text gives them, found without
// the splitter: after the scheme's "://" up to the first '/', '?' or '#';
// the host after its last '@' up to its first ':', or inside the brackets
// that it begins with.
struct Expected {
    std::string host, target;
};

static Expected Expect(const std::string &url)
{
    size_t start = 0, separator = url.find("://");
    if (separator != std::string::npos && separator <= URL_SCHEME_LONGEST)
        start = separator + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    std::string authority = url.substr(start, end - start);
    size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    size_t closing = host.find(']');
    if (!host.empty() && host[0] == '[' && closing != std::string::npos)
        host = host.substr(1, closing - 1);
    else
        host = host.substr(0, host.find(':'));
    size_t fragment = url.find('#', end);
    return {host, url.substr(end, (fragment == std::string::npos ? url.size() : fragment) - end)};
}

// The target as it goes out: letters, digits, "-._~", the delimiters and
// '%' as they are, every other byte as '%' and two upper-case hex digits.
static std::string Encoded(const std::string &target)
{
    static const char Kept[] = "-._~:/?#[]@!$&'()*+,;=%";
    std::string out;
    for (unsigned char c : target) {
        if (isalnum(c) || (c && strchr(Kept, c))) {
            out += (char)c;
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The value of the one header line that begins with name; aborts when there
// is none or more than one.
static std::string OnlyLine(const std::string &header, const std::string &name)
{
    size_t at = header.find("\r\n" + name);
    if (at == std::string::npos || header.find("\r\n" + name, at + 1) != std::string::npos)
        abort();
    at += 2 + name.size();
    return header.substr(at, header.find("\r\n", at) - at);
}

// The host that a Host or CONNECT line names: without the port, and an
// IPv6 address (a host with a colon) out of the brackets it must be in.
static std::string HostOf(const std::string &hostLine, const Url &url)
{
    std::string host = hostLine;
    size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.substr(colon + 1) == std::to_string(url.port) &&
        host.find(']', colon) == std::string::npos)
        host = host.substr(0, colon);
    if (host.find(':') == std::string::npos)
        return host;
    if (host.size() < 2 || host[0] != '[' || host.back() != ']')
        abort();
    return host.substr(1, host.size() - 2);
}

static void CheckRequest(const Url &url, const Expected &expected, int viaProxy, int capacity)
{
    char *buffer = new char[capacity + 1];
    buffer[capacity] = '#';
    int length = -1;
    int made = HttpFormatRequest(buffer, capacity, &url, viaProxy, "GET", "Agent", 0, &length);
    if (buffer[capacity] != '#' || length >= capacity)
        abort();
    std::string header(buffer, made ? (size_t)length : 0);
    delete[] buffer;
    if (!made)
        return;
    // Five lines and the blank one: no byte of the URL began another.
    if (std::count(header.begin(), header.end(), '\n') != 6 ||
        std::count(header.begin(), header.end(), '\r') != 6)
        abort();
    std::string hostLine = OnlyLine(header, "Host: ");
    if (HostOf(hostLine, url) != url.host || url.host != expected.host)
        abort();
    std::string first = header.substr(0, header.find("\r\n"));
    if (first.compare(0, 4, "GET ") != 0 || first.size() < 13 ||
        first.compare(first.size() - 9, 9, " HTTP/1.0") != 0)
        abort();
    std::string target = first.substr(4, first.size() - 13);
    std::string origin = std::string(url.scheme) + (url.scheme[0] ? "://" : "") + hostLine;
    std::string encoded = Encoded(expected.target);
    if (viaProxy ? target != origin + encoded : target != encoded)
        abort();
}

static void CheckConnect(const Url &url, int capacity)
{
    char *buffer = new char[capacity + 1];
    int length;
    int made = HttpFormatConnect(buffer, capacity, &url, NULL, &length);
    std::string text(buffer, made ? (size_t)length : 0);
    delete[] buffer;
    if (!made)
        return;
    size_t end = text.find(" HTTP/1.0\r\n");
    if (text.compare(0, 8, "CONNECT ") != 0 || end == std::string::npos)
        abort();
    std::string authority = text.substr(8, end - 8);
    if (text != "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n\r\n")
        abort();
    size_t colon = authority.rfind(':');
    if (colon == std::string::npos || authority.substr(colon + 1) != std::to_string(url.port) ||
        HostOf(authority.substr(0, colon), url) != url.host)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int viaProxy = data[0] & 1, capacity = 16 + data[1] * 4;
    std::string text((const char *)data + 2, size - 2);
    text = text.c_str(); // a text ends at its first NUL

    Url url;
    int whole = SplitUrl(text.c_str(), &url);
    CheckField(url.text, sizeof url.text);
    CheckField(url.scheme, sizeof url.scheme);
    CheckField(url.user, sizeof url.user);
    CheckField(url.password, sizeof url.password);
    CheckField(url.host, sizeof url.host);
    CheckField(url.path, sizeof url.path);
    CheckField(url.query, sizeof url.query);
    CheckField(url.fileName, sizeof url.fileName);
    if (whole != !url.cut || (whole && text != url.text))
        abort();
    if (strpbrk(url.host, "/?#@"))
        abort();

    if (HttpUrlUsable(&url)) {
        Expected expected = Expect(text);
        CheckRequest(url, expected, viaProxy, capacity);
        CheckConnect(url, capacity);
    }

    unsigned char address[IP_ADDRESS_SIZE];
    ParseDottedQuad(text.c_str(), address);

    char name[URL_FILE_NAME_SIZE];
    if (DownloadFileName(&url, name, sizeof name) && (strpbrk(name, "\\/:?#") || name[0] == '$'))
        abort();
    return 0;
}
