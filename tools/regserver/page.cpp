// The page: a table of the newest registrations and a stacked bar for each
// day, one colour per product version, with its legend.
#include "regserver/page.h"

#include <algorithm>
#include <map>

enum { CHART_WIDTH = 720, CHART_HEIGHT = 240, CHART_MARGIN = 30, LEGEND_LINE = 16 };

static const char *const Palette[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                                      "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};
static const int PaletteSize = sizeof Palette / sizeof Palette[0];

// The columns of the table, by their stored names.
static const char *const TableColumns[] = {"received_at", "product",     "product_version",
                                           "first_name",  "last_name",   "email",
                                           "country",     "news_answer", "sender"};

std::string HtmlEscape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

static std::string Chart(const std::vector<DayCount> &counts)
{
    std::vector<std::string> days, versions;
    std::map<std::string, long> totals;
    long highest = 1;
    for (const DayCount &count : counts) {
        if (std::find(days.begin(), days.end(), count.day) == days.end())
            days.push_back(count.day);
        if (std::find(versions.begin(), versions.end(), count.version) == versions.end())
            versions.push_back(count.version);
        highest = std::max(highest, totals[count.day] += count.count);
    }
    int legendHeight = LEGEND_LINE * (int)versions.size();
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(CHART_WIDTH) +
                      "\" height=\"" + std::to_string(CHART_HEIGHT + legendHeight + CHART_MARGIN) +
                      "\" role=\"img\" aria-label=\"Registrations per day\">\n";
    int plot = CHART_HEIGHT - CHART_MARGIN;
    int slot = days.empty() ? 0 : (CHART_WIDTH - 2 * CHART_MARGIN) / (int)days.size();
    std::map<std::string, long> stacked;
    for (const DayCount &count : counts) {
        size_t day = (size_t)(std::find(days.begin(), days.end(), count.day) - days.begin());
        size_t version =
            (size_t)(std::find(versions.begin(), versions.end(), count.version) - versions.begin());
        long below = stacked[count.day];
        stacked[count.day] += count.count;
        int top = CHART_MARGIN + plot - (int)(plot * stacked[count.day] / highest);
        int height = (int)(plot * stacked[count.day] / highest) - (int)(plot * below / highest);
        svg += "<rect x=\"" + std::to_string(CHART_MARGIN + (int)day * slot + 1) + "\" y=\"" +
               std::to_string(top) + "\" width=\"" + std::to_string(std::max(slot - 2, 1)) + "\" height=\"" +
               std::to_string(height) + "\" fill=\"" + Palette[version % PaletteSize] + "\"><title>" +
               HtmlEscape(count.day) + " " + HtmlEscape(count.version) + ": " + std::to_string(count.count) +
               "</title></rect>\n";
    }
    for (size_t day = 0; day < days.size(); day++)
        svg += "<text x=\"" + std::to_string(CHART_MARGIN + (int)day * slot) + "\" y=\"" +
               std::to_string(CHART_HEIGHT) + "\" font-size=\"9\">" + HtmlEscape(days[day].substr(5)) +
               "</text>\n";
    svg += "<text x=\"0\" y=\"" + std::to_string(CHART_MARGIN - 8) + "\" font-size=\"11\">" +
           std::to_string(highest) + " a day at most</text>\n";
    for (size_t version = 0; version < versions.size(); version++) {
        int y = CHART_HEIGHT + CHART_MARGIN / 2 + LEGEND_LINE * (int)version;
        svg += "<rect x=\"" + std::to_string(CHART_MARGIN) + "\" y=\"" + std::to_string(y) +
               "\" width=\"10\" height=\"10\" fill=\"" + Palette[version % PaletteSize] + "\"/><text x=\"" +
               std::to_string(CHART_MARGIN + 16) + "\" y=\"" + std::to_string(y + 10) +
               "\" font-size=\"11\">" +
               HtmlEscape(versions[version].empty() ? "(no version)" : versions[version]) + "</text>\n";
    }
    return svg + "</svg>\n";
}

std::string RenderPage(const std::vector<Registration> &latest, const std::vector<DayCount> &counts)
{
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Registrations</title>"
                       "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
                       "td,th{border:1px solid #ccc;padding:2px 6px;font-size:13px}</style></head><body>\n"
                       "<h1>Registrations</h1>\n<h2>Per day and product version</h2>\n";
    html += Chart(counts);
    html += "<h2>Latest</h2>\n<table>\n<tr>";
    for (const char *name : TableColumns)
        html += "<th>" + HtmlEscape(name) + "</th>";
    html += "</tr>\n";
    for (const Registration &registration : latest) {
        html += "<tr>";
        for (const char *name : TableColumns)
            html += "<td>" + HtmlEscape(registration.columns[ColumnOfName(name)].text) + "</td>";
        html += "</tr>\n";
    }
    return html + "</table>\n</body></html>\n";
}
