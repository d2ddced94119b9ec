// libFuzzer target for the URL texts: any text is split as a URL (with
// directory and file-name buffers of sizes taken from the input), cut into
// the request's host part and path and its Host line, parsed as a dotted
// quad and as a download's file name; every field must end inside its
// buffer, and the Host line holds no scheme, path or user name.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int directorySize = 1 + data[0] % 64, fileNameSize = 1 + data[1] % 64;
    std::string url((const char *)data + 2, size - 2);
    url = url.c_str(); // a text ends at its first NUL

    char scheme[URL_SCHEME_SIZE], host[URL_HOST_SIZE], user[URL_USER_SIZE], password[URL_PASSWORD_SIZE];
    char *directory = new char[directorySize], *fileName = new char[fileNameSize];
    int port;
    SplitUrl(url.c_str(), scheme, host, &port, directory, directorySize, fileName, fileNameSize, user,
             password);
    CheckField(scheme, sizeof scheme);
    CheckField(host, sizeof host);
    CheckField(user, sizeof user);
    CheckField(password, sizeof password);
    CheckField(directory, directorySize);
    CheckField(fileName, fileNameSize);
    delete[] directory;
    delete[] fileName;

    char hostPart[HTTP_URL_SIZE], path[HTTP_URL_SIZE];
    if (HttpSplitTarget(url.c_str(), hostPart, path) && strlen(hostPart) + strlen(path) > url.size() + 1)
        abort();

    char hostLine[HTTP_HOST_LINE_SIZE];
    if (HttpHostLine(url.c_str(), hostLine, sizeof hostLine) &&
        (!hostLine[0] || strpbrk(hostLine, "/@") || strstr(hostLine, "://")))
        abort();
    CheckField(hostLine, sizeof hostLine);

    unsigned char address[IP_ADDRESS_SIZE];
    ParseDottedQuad(url.c_str(), address);

    char name[HTTP_URL_SIZE];
    if (DownloadFileName(url.c_str(), name, sizeof name) && (strpbrk(name, "\\/:") || name[0] == '$'))
        abort();
    return 0;
}
