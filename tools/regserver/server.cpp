// A report is answered "RegSuccess" only once the transaction that holds it
// (or an earlier one with its id) has committed; a report that does not read
// gets 400, one that is not stored 503, neither with the marker. The page
// of the registrations answers only peers on this machine.
#include "regserver/server.h"

#include <httplib.h>
#include <signal.h>
#include <stdio.h>

#include "regserver/page.h"
#include "regserver/writer.h"

static const char Success[] = "RegSuccess\r\n";

bool IsLoopbackPeer(const std::string &peer)
{
    return peer == "::1" || peer.compare(0, 4, "127.") == 0 || peer.compare(0, 11, "::ffff:127.") == 0;
}

std::string SenderAddress(const std::string &peer, const std::string &forwardedFor)
{
    if (!IsLoopbackPeer(peer) || forwardedFor.empty())
        return peer;
    size_t comma = forwardedFor.rfind(',');
    std::string last = comma == std::string::npos ? forwardedFor : forwardedFor.substr(comma + 1);
    size_t start = last.find_first_not_of(" \t"), end = last.find_last_not_of(" \t");
    return start == std::string::npos ? peer : last.substr(start, end - start + 1);
}

struct Reader {
    Store store;
    std::mutex lock;
};

static void AnswerReport(Writer *writer, const httplib::Request &request, httplib::Response &response)
{
    Registration registration;
    int problem = 0;
    std::string sender = SenderAddress(request.remote_addr, request.get_header_value("X-Forwarded-For"));
    if (!DecodeRegistration(request.body, UtcNow(), sender, &registration, &problem)) {
        response.status = 400;
        response.set_content(std::string("Bad report: ") + FrameProblemText(problem) + "\r\n", "text/plain");
        return;
    }
    if (WriterStore(writer, registration) == STORED_FAILED) {
        response.status = 503;
        response.set_content("Not stored, try again later\r\n", "text/plain");
        return;
    }
    response.set_content(Success, "text/plain");
}

// The page lists who registered: it is shown to this machine only, to
// nginx in front (with its password) or through a tunnel, whatever address
// the receiver listens on.
static void AnswerPage(Reader *reader, const httplib::Request &request, httplib::Response &response)
{
    if (!IsLoopbackPeer(request.remote_addr)) {
        response.status = 403;
        response.set_content("The registrations are shown to this machine only\r\n", "text/plain");
        return;
    }
    std::vector<Registration> latest;
    std::vector<DayCount> counts;
    time_t since = time(nullptr) - (time_t)PAGE_CHART_DAYS * 24 * 60 * 60;
    struct tm parts;
    gmtime_r(&since, &parts);
    char day[16];
    strftime(day, sizeof day, "%Y-%m-%d", &parts);
    std::lock_guard<std::mutex> held(reader->lock);
    Store *store = &reader->store;
    if ((!store->lite && !store->postgres && !StoreOpen(store->url, store)) ||
        !StoreRead(store, "", PAGE_LATEST_ROWS, [&](const Registration &row) { latest.push_back(row); }) ||
        !StoreCountPerDay(store, day, &counts)) {
        fprintf(stderr, "regserver: page not read: %s\n", store->error.c_str());
        if (store->kind == STORE_POSTGRES && store->postgres && PQstatus(store->postgres) != CONNECTION_OK)
            StoreClose(store);
        response.status = 503;
        response.set_content("The registrations cannot be read now\r\n", "text/plain");
        return;
    }
    response.set_content(RenderPage(latest, counts), "text/html; charset=utf-8");
}

static void MethodNotAllowed(const httplib::Request &, httplib::Response &response)
{
    response.status = 405;
    response.set_header("Allow", "POST");
    response.set_content("Method not allowed\r\n", "text/plain");
}

// Ends the server at SIGTERM or SIGINT, which every other thread blocks.
static void WaitForSignal(httplib::Server *server, sigset_t signals)
{
    int number = 0;
    sigwait(&signals, &number);
    server->stop();
}

int RunServer(const ServerSettings &settings)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Writer writer;
    if (!WriterStart(&writer, settings.database)) {
        fprintf(stderr, "regserver: %s: %s\n", settings.database.c_str(), writer.store.error.c_str());
        return 0;
    }
    Reader reader;
    if (!StoreOpen(settings.database, &reader.store)) {
        fprintf(stderr, "regserver: %s: %s\n", settings.database.c_str(), reader.store.error.c_str());
        WriterStop(&writer);
        return 0;
    }
    httplib::Server server;
    server.set_payload_max_length(settings.bodyLimit);
    server.Post(settings.path, [&](const httplib::Request &request, httplib::Response &response) {
        AnswerReport(&writer, request, response);
    });
    server.Get(settings.path, MethodNotAllowed);
    server.Put(settings.path, MethodNotAllowed);
    server.Delete(settings.path, MethodNotAllowed);
    server.Patch(settings.path, MethodNotAllowed);
    server.Get("/", [&](const httplib::Request &request, httplib::Response &response) {
        AnswerPage(&reader, request, response);
    });

    int started = server.bind_to_port(settings.host, settings.port);
    if (!started) {
        fprintf(stderr, "regserver: cannot listen on %s:%d\n", settings.host.c_str(), settings.port);
    } else {
        fprintf(stderr, "regserver: listening on %s:%d%s, %s\n", settings.host.c_str(), settings.port,
                settings.path.c_str(), settings.database.c_str());
        std::thread signalWaiter(WaitForSignal, &server, signals);
        signalWaiter.detach();
        server.listen_after_bind();
    }
    WriterStop(&writer);
    StoreClose(&reader.store);
    return started;
}
