// regserver: the makers' registration receiver, behind nginx on their Linux
// web server. "regserver --listen HOST:PORT [--path P] [--db URL]" serves;
// "regserver export --db URL [--since DATE] [--format csv|json]" writes what
// is stored.
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "regserver/export.h"
#include "regserver/server.h"

static const char Usage[] =
    "usage: regserver --listen HOST:PORT [--path /register] [--db URL] [--body-limit BYTES]\n"
    "       regserver export [--db URL] [--since YYYY-MM-DD] [--format csv|json]\n"
    "URL: sqlite:FILE (default: registrations.db beside regserver) or postgresql://...\n";
static const char DefaultDatabaseName[] = "registrations.db";

// sqlite:registrations.db beside the program itself.
static std::string DefaultDatabase(void)
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = ".";
    if (length > 0) {
        path[length] = 0;
        folder = dirname(path);
    }
    return "sqlite:" + folder + "/" + DefaultDatabaseName;
}

static int Refuse(const char *why)
{
    fprintf(stderr, "regserver: %s\n%s", why, Usage);
    return 2;
}

// The value of an option at argv[*i], moving past it; null when it is missing.
static const char *Value(int argc, char **argv, int *i)
{
    return *i + 1 < argc ? argv[++*i] : nullptr;
}

// A date, or the start of a time, as received_at is written: "YYYY-MM-DD...".
static int IsDate(const char *text)
{
    static const char Shape[] = "dddd-dd-dd";
    for (int i = 0; Shape[i]; i++)
        if (Shape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != Shape[i])
            return 0;
    return 1;
}

static int Export(int argc, char **argv)
{
    std::string database = DefaultDatabase(), since;
    int format = EXPORT_CSV;
    for (int i = 2; i < argc; i++) {
        const char *value = nullptr;
        if (!strcmp(argv[i], "--db") && (value = Value(argc, argv, &i)))
            database = value;
        else if (!strcmp(argv[i], "--since") && (value = Value(argc, argv, &i)) && IsDate(value))
            since = value;
        else if (!strcmp(argv[i], "--format") && (value = Value(argc, argv, &i)) &&
                 (!strcmp(value, "csv") || !strcmp(value, "json")))
            format = !strcmp(value, "csv") ? EXPORT_CSV : EXPORT_JSON;
        else
            return Refuse("export: bad option");
    }
    Store store;
    if (!StoreOpen(database, &store)) {
        fprintf(stderr, "regserver: %s: %s\n", database.c_str(), store.error.c_str());
        return 1;
    }
    int good = ExportRegistrations(&store, since, format, stdout);
    if (!good)
        fprintf(stderr, "regserver: export: %s\n", store.error.c_str());
    StoreClose(&store);
    return fflush(stdout) == 0 && good ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "export"))
        return Export(argc, argv);
    ServerSettings settings = {"", 0, "/register", DefaultDatabase(), DEFAULT_BODY_LIMIT};
    for (int i = 1; i < argc; i++) {
        const char *value = nullptr;
        if (!strcmp(argv[i], "--listen") && (value = Value(argc, argv, &i))) {
            const char *colon = strrchr(value, ':');
            if (!colon || colon == value || atoi(colon + 1) <= 0 || atoi(colon + 1) > 65535)
                return Refuse("--listen wants HOST:PORT");
            settings.host.assign(value, (size_t)(colon - value));
            settings.port = atoi(colon + 1);
        } else if (!strcmp(argv[i], "--path") && (value = Value(argc, argv, &i)) && value[0] == '/') {
            settings.path = value;
        } else if (!strcmp(argv[i], "--db") && (value = Value(argc, argv, &i))) {
            settings.database = value;
        } else if (!strcmp(argv[i], "--body-limit") && (value = Value(argc, argv, &i)) && atol(value) > 0) {
            settings.bodyLimit = (size_t)atol(value);
        } else {
            return Refuse("bad option");
        }
    }
    if (!settings.port)
        return Refuse("--listen is required");
    return RunServer(settings) ? 0 : 1;
}
