// The notices about a request's outcome that the update and the
// registration show.
#include <gtest/gtest.h>

#include "iscript/uninstall/notices/notices.h"

namespace
{

// What the user is told of a refused certificate and of a server's refusal,
// by its kind; nothing for any other outcome, which another attempt might
// change or which needs no word.
TEST(RequestNotice, SaysWhatTheServerDid)
{
    struct Case {
        HttpResult result;
        int told;
        const char *text;
    } cases[] = {
        {{HTTP_REFUSED, 404, REFUSAL_STATUS}, 1, "The update server answered with an error (404)."},
        {{HTTP_REFUSED, 100, REFUSAL_STATUS}, 1, "The update server answered with an error (100)."},
        {{HTTP_REFUSED, 301, REFUSAL_REDIRECT},
         1,
         "The update server sent the request on to an address that is not followed (301)."},
        {{HTTP_REFUSED, 200, REFUSAL_CODING},
         1,
         "The update server answered in a coding the program cannot read."},
        {{HTTP_REFUSED, 0, REFUSAL_TLS_PROTOCOL},
         1,
         "The update server's secure connection uses a protocol that this system cannot speak."},
        {{HTTP_UNVERIFIED_CERTIFICATE, 0, REFUSAL_STATUS},
         1,
         "The server's certificate could not be verified. The connection was refused."},
        {{HTTP_SERVER_ERROR, 404, REFUSAL_STATUS}, 0, ""},
        {{HTTP_UNREACHABLE, 0, REFUSAL_STATUS}, 0, ""},
        {{HTTP_DONE, 200, REFUSAL_STATUS}, 0, ""},
        {{HTTP_CANCELLED, 0, REFUSAL_STATUS}, 0, ""},
        {{HTTP_REFUSED_NAME, 0, REFUSAL_STATUS}, 0, ""},
    };
    for (const Case &c : cases) {
        char text[160] = "unset";
        EXPECT_EQ(RequestNotice(&c.result, "update server", text, sizeof text), c.told) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
