// The receiver's page at "/": the latest registrations and an SVG chart of
// the registrations per day and product version, drawn here; every stored
// text HTML-escaped, no script.
#pragma once
#include <string>
#include <vector>

#include "regserver/store.h"

enum { PAGE_LATEST_ROWS = 50, PAGE_CHART_DAYS = 30 };

std::string HtmlEscape(const std::string &text);
// The page from the newest rows (newest first) and the counts per day.
std::string RenderPage(const std::vector<Registration> &latest, const std::vector<DayCount> &counts);
