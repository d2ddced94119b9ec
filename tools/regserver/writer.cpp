// The group commit: the batch is what queued while the last transaction ran.
// A transaction that fails answers its batch STORED_FAILED; the next batch
// opens the database again first, so that a restarted PostgreSQL is found.
#include "regserver/writer.h"

#include <stdio.h>

static void WriteBatches(Writer *writer)
{
    std::unique_lock<std::mutex> held(writer->lock);
    for (;;) {
        writer->changed.wait(held, [&] { return writer->stopping || !writer->queue.empty(); });
        if (writer->queue.empty())
            return;
        std::vector<PendingRegistration *> batch;
        while (!writer->queue.empty() && batch.size() < GROUP_COMMIT_LIMIT) {
            batch.push_back(writer->queue.front());
            writer->queue.pop_front();
        }
        held.unlock();
        std::vector<const Registration *> registrations;
        for (PendingRegistration *pending : batch)
            registrations.push_back(pending->registration);
        std::vector<int> outcomes(batch.size(), STORED_FAILED);
        Store *store = &writer->store;
        int open = store->lite || store->postgres || StoreOpen(store->url, store);
        if (!open || !StoreInsert(store, registrations, &outcomes)) {
            fprintf(stderr, "regserver: not stored: %s\n", store->error.c_str());
            if (store->kind == STORE_POSTGRES && store->postgres &&
                PQstatus(store->postgres) != CONNECTION_OK)
                StoreClose(store);
        }
        held.lock();
        for (size_t i = 0; i < batch.size(); i++)
            batch[i]->outcome = outcomes[i];
        writer->changed.notify_all();
    }
}

int WriterStart(Writer *writer, const std::string &url)
{
    if (!StoreOpen(url, &writer->store))
        return 0;
    writer->stopping = false;
    writer->thread = std::thread(WriteBatches, writer);
    return 1;
}

int WriterStore(Writer *writer, const Registration &registration)
{
    PendingRegistration pending = {&registration, 0};
    std::unique_lock<std::mutex> held(writer->lock);
    writer->queue.push_back(&pending);
    writer->changed.notify_all();
    writer->changed.wait(held, [&] { return pending.outcome != 0; });
    return pending.outcome;
}

void WriterStop(Writer *writer)
{
    {
        std::lock_guard<std::mutex> held(writer->lock);
        writer->stopping = true;
        writer->changed.notify_all();
    }
    writer->thread.join();
    StoreClose(&writer->store);
}
