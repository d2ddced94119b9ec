// The receiver's one writer: requests hand their registrations over and wait;
// the writer stores whatever has gathered in one transaction (a group
// commit) and answers each with its outcome after the commit.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "regserver/store.h"

enum { GROUP_COMMIT_LIMIT = 64 };

struct PendingRegistration {
    const Registration *registration;
    int outcome; // 0 until stored
};

struct Writer {
    Store store;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<PendingRegistration *> queue;
    bool stopping;
    std::thread thread;
};

// Opens the writer's own connection and starts it: 0 with the store's error.
int WriterStart(Writer *writer, const std::string &url);
// Blocks until the registration's transaction has ended: a STORED_ outcome.
int WriterStore(Writer *writer, const Registration &registration);
// Stores what is queued, then ends the writer and closes its connection.
void WriterStop(Writer *writer);
