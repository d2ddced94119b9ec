// Portable path helpers: slash normalisation, the trailing backslash, the
// last separator, the length the system takes, and the writer of the
// "wininit.ini" rename list that deletes files at the next start-up.
#include "basalt/paths.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include <stdio.h>

static const char RenameHeader[] = "[Rename]\r\n";
enum { RENAME_HEADER_LENGTH = sizeof RenameHeader - 1 };

int NormalizeSlashes(char *path, int size, int trailing)
{
    for (char *c = path; *c != 0; c++)
        if (*c == '/')
            *c = '\\';
    if (trailing == 1) {
        if (path[0] == 0)
            TextCopyBounded(path, "\\", size);
        else
            AppendBackslash(path, size);
    }
    // The result is 1 even if the backslash found no room; GetCanonicalFolder therefore checks the
    // last character itself.
    return 1;
}

int AppendBackslash(char *path, int size)
{
    int length = TextLength(path);
    if (length == 0 || path[length - 1] == '\\')
        return 1;
    // Room is needed for the backslash and the terminator: with size 320, length 318 fits and 319
    // is refused.
    if (length + 2 > size)
        return 0;
    path[length] = '\\';
    path[length + 1] = 0;
    return 1;
}

// For "C:\a\b" from 5 the result is 4. A separator at position 0 gives 0, the same as none.
int LastSeparator(const char *path, int from)
{
    while (from > 0 && path[from] != '\\' && path[from] != '/')
        from--;
    return from > 0 ? from : 0;
}

int CutToFolder(char *path, int size)
{
    int end = TextLength(path);
    // Forward slashes are not recognised, so callers run NormalizeSlashes first. With neither a
    // backslash nor a colon the path becomes empty.
    while (end > 0 && path[end - 1] != '\\' && path[end - 1] != ':')
        end--;
    if (end > 0 && path[end - 1] == ':' && end + 1 < size)
        path[end++] = '\\';
    path[end] = 0;
    return 1;
}

int RefuseLongPath(const char *name)
{
    LogPrint("Path too long for '%s'\n", name);
    return 0;
}

int PathFitsSystem(const char *path, const char *name)
{
    // The terminator counts: 259 characters pass, 260 are refused.
    return TextLength(path) < SYSTEM_PATH_SIZE ? 1 : RefuseLongPath(name);
}

int PathEqual(const char *a, const char *b)
{
    return TextEqualAnyCase(a, b);
}

int PathStartsWith(const char *path, const char *prefix)
{
    return prefix[0] && TextStartsAnyCase(path, prefix);
}

int PathBelowBase(const char *folder, const char *base, const char *baseFinal, char *out, int size)
{
    if (!PathStartsWith(folder, base) || !TextCopyBounded(out, baseFinal, size))
        return 0;
    return TextAppendBounded(out, folder + TextLength(base), size);
}

static void WriteHeaderAndEntry(FILE *file, const char *filePath, int withHeader)
{
    if (withHeader)
        fwrite(RenameHeader, 1, RENAME_HEADER_LENGTH, file);
    fputs("NUL=", file);
    fputs(filePath, file);
    fputs("\r\n", file);
}

// The file only grows, so it is rewritten in place from its start.
static void InsertIntoList(FILE *file, const char *filePath, int length)
{
    char *content = (char *)MemAlloc(length + 1, __FILE__, __LINE__);
    int count = (int)fread(content, 1, (size_t)length, file);
    content[count] = 0;
    fseek(file, 0, SEEK_SET);
    const char *header;
    if (FindTextNoCase(content, RenameHeader, &header)) {
        int split = (int)(header - content) + RENAME_HEADER_LENGTH;
        fwrite(content, 1, (size_t)split, file);
        WriteHeaderAndEntry(file, filePath, 0);
        fwrite(content + split, 1, (size_t)(count - split), file);
    } else {
        WriteHeaderAndEntry(file, filePath, 1);
        fwrite(content, 1, (size_t)count, file);
    }
    MemFree(&content, length + 1, __FILE__, __LINE__);
}

int AddRenameEntry(const char *listPath, const char *filePath)
{
    // This mode opens only an existing file and keeps its content; "wb" below would empty it.
    // Binary mode keeps the written CR LF pairs unchanged.
    FILE *file = fopen(listPath, "rb+");
    if (file != NULL) {
        fseek(file, 0, SEEK_END);
        long length = ftell(file);
        fseek(file, 0, SEEK_SET);
        if (length < 1)
            WriteHeaderAndEntry(file, filePath, 1);
        else
            InsertIntoList(file, filePath, (int)length);
        fclose(file);
        return 1;
    }
    file = fopen(listPath, "wb");
    if (file == NULL) {
        LogPrint("Unable to open '%s' in any capacity.\n", listPath);
        return 0;
    }
    WriteHeaderAndEntry(file, filePath, 1);
    fclose(file);
    return 1;
}
