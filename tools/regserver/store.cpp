// The registrations table in SQLite or PostgreSQL. The SQL is one text for
// both, its parameters written "?" (PostgreSQL's "$n" are put in on the way);
// only the row number's type differs. A report id is unique in the table, so
// that a report sent again, by a retry or to another receiver, is stored once.
#include "regserver/store.h"

#include <stdlib.h>
#include <string.h>

typedef std::vector<ColumnValue> Row;
typedef std::function<void(const Row &)> RowSink;

static const char PostgresLock[] = "SELECT pg_advisory_xact_lock(7410153)"; // one schema change at a time
static const char InsertName[] = "insert_registration";

// The record and raw-report columns, as a list for SQL.
static std::string StoredColumns(int from, int to)
{
    std::string list;
    for (int column = from; column < to; column++)
        list += std::string(list.empty() ? "" : ", ") + ColumnName(column);
    return list;
}

static std::string PostgresParameters(const std::string &sql)
{
    std::string out;
    int number = 0;
    for (char c : sql)
        out += c == '?' ? "$" + std::to_string(++number) : std::string(1, c);
    return out;
}

static std::string InsertSql()
{
    std::string marks;
    for (int column = COLUMN_RECEIVED_AT; column < COLUMN_COUNT; column++)
        marks += column == COLUMN_RECEIVED_AT ? "?" : ", ?";
    return "INSERT INTO registrations (" + StoredColumns(COLUMN_RECEIVED_AT, COLUMN_COUNT) + ") VALUES (" +
           marks + ") ON CONFLICT (report_id) DO NOTHING";
}

static std::string SchemaSql(int kind)
{
    std::string sql = "CREATE TABLE registrations (id ";
    sql += kind == STORE_SQLITE ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY";
    sql += ", received_at TEXT NOT NULL, sender TEXT NOT NULL";
    for (int column = COLUMN_FIRST_RECORD; column < COLUMN_RAW_REPORT; column++)
        sql += std::string(", ") + ColumnName(column) + " TEXT" +
               (strcmp(ColumnName(column), "report_id") == 0 ? " UNIQUE" : "");
    return sql + ", raw_report TEXT NOT NULL)";
}

static int Fail(Store *store, const std::string &what)
{
    store->error = what;
    return 0;
}

// One statement with its parameters (absent ones are NULL); every row of its
// result to sink, when given.
static int LiteExec(Store *store, sqlite3_stmt *statement, const std::vector<const ColumnValue *> &parameters,
                    const RowSink *sink, int *changes)
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (size_t i = 0; i < parameters.size(); i++)
        if (parameters[i]->present)
            sqlite3_bind_text(statement, (int)i + 1, parameters[i]->text.data(),
                              (int)parameters[i]->text.size(), SQLITE_STATIC);
    int step;
    Row row;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!sink)
            continue;
        row.assign((size_t)sqlite3_column_count(statement), ColumnValue{false, std::string()});
        for (size_t i = 0; i < row.size(); i++) {
            const unsigned char *text = sqlite3_column_text(statement, (int)i);
            if (text)
                row[i] = {true,
                          std::string((const char *)text, (size_t)sqlite3_column_bytes(statement, (int)i))};
        }
        (*sink)(row);
    }
    if (changes)
        *changes = sqlite3_changes(store->lite);
    if (step != SQLITE_DONE)
        return Fail(store, sqlite3_errmsg(store->lite));
    return 1;
}

static int PostgresTakeResult(Store *store, PGresult *result, const RowSink *sink, int *changes)
{
    int status = PQresultStatus(result);
    int good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
    if (!good) {
        store->error = PQresultErrorMessage(result);
    } else {
        if (changes)
            *changes = atoi(PQcmdTuples(result));
        Row row;
        for (int r = 0; sink && r < PQntuples(result); r++) {
            row.assign((size_t)PQnfields(result), ColumnValue{false, std::string()});
            for (size_t i = 0; i < row.size(); i++)
                if (!PQgetisnull(result, r, (int)i))
                    row[i] = {true, std::string(PQgetvalue(result, r, (int)i),
                                                (size_t)PQgetlength(result, r, (int)i))};
            (*sink)(row);
        }
    }
    PQclear(result);
    return good;
}

static std::vector<const char *> PostgresValues(const std::vector<const ColumnValue *> &parameters)
{
    std::vector<const char *> values;
    for (const ColumnValue *parameter : parameters)
        values.push_back(parameter->present ? parameter->text.c_str() : nullptr);
    return values;
}

// Rows come one at a time, so that a long export holds one row.
static int PostgresExec(Store *store, const std::string &sql,
                        const std::vector<const ColumnValue *> &parameters, const RowSink *sink, int *changes)
{
    std::vector<const char *> values = PostgresValues(parameters);
    if (!PQsendQueryParams(store->postgres, PostgresParameters(sql).c_str(), (int)values.size(), nullptr,
                           values.data(), nullptr, nullptr, 0))
        return Fail(store, PQerrorMessage(store->postgres));
    PQsetSingleRowMode(store->postgres);
    int good = 1;
    while (PGresult *result = PQgetResult(store->postgres))
        good = PostgresTakeResult(store, result, sink, changes) && good;
    return good;
}

static int Exec(Store *store, const std::string &sql, const std::vector<const ColumnValue *> &parameters = {},
                const RowSink *sink = nullptr, int *changes = nullptr)
{
    if (store->kind == STORE_POSTGRES)
        return PostgresExec(store, sql, parameters, sink, changes);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(store->lite, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return Fail(store, sqlite3_errmsg(store->lite));
    int good = LiteExec(store, statement, parameters, sink, changes);
    sqlite3_finalize(statement);
    return good;
}

static int Rollback(Store *store)
{
    std::string error = store->error;
    Exec(store, "ROLLBACK");
    store->error = error;
    return 0;
}

// The schema, created in one transaction by whichever receiver starts first.
static int PrepareSchema(Store *store)
{
    if (!Exec(store, store->kind == STORE_SQLITE ? "BEGIN IMMEDIATE" : "BEGIN"))
        return 0;
    if (store->kind == STORE_POSTGRES && !Exec(store, PostgresLock))
        return Rollback(store);
    if (!Exec(store, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        return Rollback(store);
    long version = 0;
    RowSink takeVersion = [&](const Row &row) {
        if (row[0].present)
            version = atol(row[0].text.c_str());
    };
    if (!Exec(store, "SELECT max(version) FROM schema_version", {}, &takeVersion))
        return Rollback(store);
    if (version > SCHEMA_VERSION) {
        store->error = "the database's schema version " + std::to_string(version) +
                       " is newer than this receiver's " + std::to_string(SCHEMA_VERSION);
        return Rollback(store);
    }
    if (version == 0) {
        ColumnValue current = {true, std::to_string(SCHEMA_VERSION)};
        if (!Exec(store, SchemaSql(store->kind)) ||
            !Exec(store, "CREATE INDEX registrations_received_at ON registrations (received_at)") ||
            !Exec(store, "INSERT INTO schema_version (version) VALUES (?)", {&current}))
            return Rollback(store);
    }
    return Exec(store, "COMMIT") || Rollback(store);
}

// WAL and a full sync: a registration is on the disk when its commit returns.
static int OpenSqlite(const std::string &file, Store *store)
{
    if (sqlite3_open_v2(file.c_str(), &store->lite,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return Fail(store, store->lite ? sqlite3_errmsg(store->lite) : "out of memory");
    sqlite3_busy_timeout(store->lite, 10000);
    return Exec(store, "PRAGMA journal_mode = WAL") && Exec(store, "PRAGMA synchronous = FULL");
}

static int OpenAny(const std::string &url, Store *store)
{
    store->kind = 0;
    store->lite = nullptr;
    store->postgres = nullptr;
    store->liteInsert = nullptr;
    store->postgresPrepared = 0;
    store->url = url;
    store->error.clear();
    if (url.compare(0, 7, "sqlite:") == 0) {
        store->kind = STORE_SQLITE;
        if (!OpenSqlite(url.substr(7), store))
            return 0;
    } else if (url.compare(0, 13, "postgresql://") == 0 || url.compare(0, 11, "postgres://") == 0) {
        store->kind = STORE_POSTGRES;
        store->postgres = PQconnectdb(url.c_str());
        if (PQstatus(store->postgres) != CONNECTION_OK)
            return Fail(store, PQerrorMessage(store->postgres));
        Exec(store, "SET client_min_messages = warning");
    } else {
        return Fail(store, "not a database URL (sqlite:FILE or postgresql://...): " + url);
    }
    return PrepareSchema(store);
}

int StoreOpen(const std::string &url, Store *store)
{
    if (OpenAny(url, store))
        return 1;
    StoreClose(store);
    return 0;
}

void StoreClose(Store *store)
{
    if (store->liteInsert)
        sqlite3_finalize(store->liteInsert);
    if (store->lite)
        sqlite3_close(store->lite);
    if (store->postgres)
        PQfinish(store->postgres);
    store->liteInsert = nullptr;
    store->lite = nullptr;
    store->postgres = nullptr;
    store->postgresPrepared = 0;
}

static int InsertOne(Store *store, const Registration &registration, int *changes)
{
    std::vector<const ColumnValue *> parameters;
    for (int column = COLUMN_RECEIVED_AT; column < COLUMN_COUNT; column++)
        parameters.push_back(&registration.columns[column]);
    if (store->kind == STORE_SQLITE) {
        if (!store->liteInsert &&
            sqlite3_prepare_v3(store->lite, InsertSql().c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                               &store->liteInsert, nullptr) != SQLITE_OK)
            return Fail(store, sqlite3_errmsg(store->lite));
        return LiteExec(store, store->liteInsert, parameters, nullptr, changes);
    }
    if (!store->postgresPrepared) {
        PGresult *prepared = PQprepare(store->postgres, InsertName, PostgresParameters(InsertSql()).c_str(),
                                       (int)parameters.size(), nullptr);
        if (!PostgresTakeResult(store, prepared, nullptr, nullptr))
            return 0;
        store->postgresPrepared = 1;
    }
    std::vector<const char *> values = PostgresValues(parameters);
    PGresult *result =
        PQexecPrepared(store->postgres, InsertName, (int)values.size(), values.data(), nullptr, nullptr, 0);
    return PostgresTakeResult(store, result, nullptr, changes);
}

int StoreInsert(Store *store, const std::vector<const Registration *> &batch, std::vector<int> *outcomes)
{
    outcomes->assign(batch.size(), STORED_FAILED);
    std::vector<int> done(batch.size(), STORED_FAILED);
    if (!Exec(store, store->kind == STORE_SQLITE ? "BEGIN IMMEDIATE" : "BEGIN"))
        return 0;
    for (size_t i = 0; i < batch.size(); i++) {
        int changes = 0;
        if (!InsertOne(store, *batch[i], &changes))
            return Rollback(store);
        done[i] = changes == 1 ? STORED_NEW : STORED_AGAIN;
    }
    if (!Exec(store, "COMMIT"))
        return Rollback(store);
    *outcomes = done;
    return 1;
}

int StoreRead(Store *store, const std::string &since, int limit, const RowVisitor &visit)
{
    std::string sql = "SELECT id, received_at, sender, " +
                      StoredColumns(COLUMN_FIRST_RECORD, COLUMN_RAW_REPORT) +
                      " FROM registrations WHERE received_at >= ?";
    sql += limit > 0 ? " ORDER BY id DESC LIMIT ?" : " ORDER BY id";
    ColumnValue from = {true, since}, count = {true, std::to_string(limit)};
    std::vector<const ColumnValue *> parameters = {&from};
    if (limit > 0)
        parameters.push_back(&count);
    Registration registration;
    RowSink sink = [&](const Row &row) {
        for (size_t i = 0; i < row.size(); i++)
            registration.columns[i] = row[i];
        registration.columns[COLUMN_RAW_REPORT] = {false, std::string()};
        visit(registration);
    };
    return Exec(store, sql, parameters, &sink);
}

int StoreCountPerDay(Store *store, const std::string &since, std::vector<DayCount> *counts)
{
    ColumnValue from = {true, since};
    RowSink sink = [&](const Row &row) {
        counts->push_back({row[0].text, row[1].text, atol(row[2].text.c_str())});
    };
    return Exec(
        store,
        "SELECT substr(received_at, 1, 10), coalesce(product_version, ''), count(*) FROM registrations "
        "WHERE received_at >= ? GROUP BY 1, 2 ORDER BY 1, 2",
        {&from}, &sink);
}
