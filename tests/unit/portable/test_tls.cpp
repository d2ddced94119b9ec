// The receive buffer of a TLS session: records decrypted in place and
// handed out in pieces, the start of the next record kept across receives,
// and no room given while a record fills the whole buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basalt/tls.h"

namespace
{

struct Inbox {
    char bytes[64];
    TlsInbox inbox = {bytes, sizeof bytes, 0, 0, 0, 0};

    // Receives TEXT as the socket would: into the room the inbox gives.
    void Receive(const std::string &text)
    {
        char *at;
        int room;
        ASSERT_EQ(TlsInboxRoom(&inbox, &at, &room), 1);
        ASSERT_LE((int)text.size(), room);
        std::memcpy(at, text.data(), text.size());
        inbox.end += (int)text.size();
    }

    // "Decrypts" the record of RECORD bytes at the start of what waits: its
    // plain bytes are the record without its 2-byte header and trailer.
    void Decrypt(int record)
    {
        const char *plain = inbox.bytes + inbox.start + 2;
        TlsInboxDecrypted(&inbox, plain, record - 4, inbox.end - inbox.start - record);
    }

    std::string Deliver(int capacity)
    {
        char out[64];
        int count = TlsInboxDeliver(&inbox, out, capacity);
        return std::string(out, count);
    }
};

TEST(TlsInbox, RecordsAreHandedOutInPiecesAndTheNextOneWaits)
{
    Inbox box;
    box.Receive("<[hello]><[wor");
    box.Decrypt(9);
    EXPECT_EQ(box.Deliver(3), "hel");
    EXPECT_EQ(box.Deliver(64), "lo");
    EXPECT_EQ(box.Deliver(64), "");

    // The start of the next record moves to the front before more comes.
    box.Receive("ld]>");
    EXPECT_EQ(box.inbox.start, 0);
    EXPECT_EQ(std::string(box.bytes, box.inbox.end), "<[world]>");
    box.Decrypt(9);
    EXPECT_EQ(box.Deliver(64), "world");
    EXPECT_EQ(box.inbox.start, box.inbox.end);
}

TEST(TlsInbox, WaitingPlainBytesAreNeverMovedOrOverwritten)
{
    Inbox box;
    box.Receive("<[abc]><[de");
    box.Decrypt(7);
    char *at;
    int room;
    ASSERT_EQ(TlsInboxRoom(&box.inbox, &at, &room), 1);
    EXPECT_EQ(at, box.bytes + 11) << "the room is behind the bytes received";
    EXPECT_EQ(box.Deliver(64), "abc");
}

TEST(TlsInbox, ARecordAsLongAsTheBufferLeavesNoRoom)
{
    Inbox box;
    box.Receive(std::string(sizeof box.bytes, 'x'));
    char *at;
    int room;
    EXPECT_EQ(TlsInboxRoom(&box.inbox, &at, &room), 0);
    EXPECT_EQ(room, 0);
}

TEST(TlsInbox, AnEmptyRecordGivesNothingAndKeepsWhatFollows)
{
    Inbox box;
    box.Receive("<[]><[x]>");
    box.Decrypt(4);
    EXPECT_EQ(box.inbox.plainLength, 0);
    EXPECT_EQ(box.Deliver(64), "");
    box.Decrypt(5);
    EXPECT_EQ(box.Deliver(64), "x");
}

} // namespace
