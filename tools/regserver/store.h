// The receiver's database: SQLite (a file, the default) or PostgreSQL (one
// database that receivers on several machines share), one table of
// registrations with a versioned schema, written in transactions of one or
// more registrations and read row by row. SQL only with bound parameters.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>

#include "regserver/registration.h"

enum { STORE_SQLITE = 1, STORE_POSTGRES = 2 };
enum { SCHEMA_VERSION = 1 };

struct Store {
    int kind;
    sqlite3 *lite;
    PGconn *postgres;
    sqlite3_stmt *liteInsert; // prepared once: the insert of every batch
    int postgresPrepared;
    std::string url;
    std::string error; // the last failure, for the log
};

enum { STORED_NEW = 1, STORED_AGAIN = 2, STORED_FAILED = 3 };

// A row as read: the columns of the export (all but the raw report).
typedef std::function<void(const Registration &)> RowVisitor;

// "sqlite:FILE" or "postgresql://…" (also "postgres://…"); creates the
// schema at the first start. 0 with store->error on failure.
int StoreOpen(const std::string &url, Store *store);
void StoreClose(Store *store);
// One transaction: each registration's outcome, STORED_AGAIN for a report id
// stored before (or earlier in the same batch). All STORED_FAILED when the
// transaction did not commit.
int StoreInsert(Store *store, const std::vector<const Registration *> &batch, std::vector<int> *outcomes);
// Every row received at or after since ("" for all), oldest first; or the
// newest limit rows, newest first, when limit > 0.
int StoreRead(Store *store, const std::string &since, int limit, const RowVisitor &visit);
// (day, product version, count) of every day at or after since.
struct DayCount {
    std::string day;
    std::string version;
    long count;
};
int StoreCountPerDay(Store *store, const std::string &since, std::vector<DayCount> *counts);
