// The receive buffer of a TLS session: records arrive behind each other,
// each is decrypted in place, its plain bytes are handed out, and the start
// of the next record moves to the front before more bytes are received.
#include "basalt/tls.h"
#include "basalt/diag.h"
#include <string.h>

int TlsInboxRoom(TlsInbox *inbox, char **at, int *room)
{
    // Only the start of a record waits here (the whole ones were decrypted
    // first), so the move is short.
    if (inbox->start > 0 && inbox->plainLength == 0) {
        int waiting = inbox->end - inbox->start;
        memmove(inbox->bytes, inbox->bytes + inbox->start, (size_t)waiting);
        inbox->start = 0;
        inbox->end = waiting;
        inbox->plainAt = 0;
    }
    *at = inbox->bytes + inbox->end;
    *room = inbox->size - inbox->end;
    return *room > 0;
}

void TlsInboxDecrypted(TlsInbox *inbox, const char *plain, int plainLength, int extraLength)
{
    int plainAt = plain ? (int)(plain - inbox->bytes) : inbox->start;
    SetLocation("tls", __LINE__);
    Assert(plainLength >= 0 && plainAt >= inbox->start && plainAt + plainLength <= inbox->end - extraLength,
           "plain bytes %d at %d", plainLength, plainAt);
    inbox->plainAt = plainAt;
    inbox->plainLength = plainLength;
    TlsInboxConsumed(inbox, extraLength);
}

void TlsInboxConsumed(TlsInbox *inbox, int extraLength)
{
    SetLocation("tls", __LINE__);
    Assert(extraLength >= 0 && extraLength <= inbox->end - inbox->start, "extra bytes %d", extraLength);
    inbox->start = inbox->end - extraLength;
}

int TlsInboxDeliver(TlsInbox *inbox, void *buffer, int capacity)
{
    int count = inbox->plainLength < capacity ? inbox->plainLength : capacity;
    if (count <= 0)
        return 0;
    memcpy(buffer, inbox->bytes + inbox->plainAt, (size_t)count);
    inbox->plainAt += count;
    inbox->plainLength -= count;
    return count;
}
