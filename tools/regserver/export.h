// The export of the stored registrations: CSV (RFC 4180 quoting) or a JSON
// array, a header row of the column names (or the names as keys), one row
// per registration, the raw report left out.
#pragma once
#include <stdio.h>
#include <string>

#include "regserver/store.h"

enum { EXPORT_CSV = 1, EXPORT_JSON = 2 };

std::string CsvField(const std::string &text);
std::string JsonString(const std::string &text);
// Writes every row received at or after since to out: 0 with store->error.
int ExportRegistrations(Store *store, const std::string &since, int format, FILE *out);
