// What the user is asked and told about the attempts of a request (the
// update's, the registration's): the notice for an outcome that no further
// attempt can change, and the attempts themselves with the progress
// window's Cancel, the network's waits keeping the windows alive, and the
// question whether to try again. The texts need no Win32 and build
// natively too.
#pragma once
#include "iscript/uninstall/http/http.h"

enum { REQUEST_NOTICE_SIZE = 320 };

/* notices.cpp */

// For a certificate that failed the check or a server's refusal
// (HTTP_REFUSED, by its kind), the text that tells it of the server named
// serverName ("update server"); 0 and an empty text for any other outcome.
int RequestNotice(const HttpResult *result, const char *serverName, char *text, int size);

/* asked_win32.cpp */

struct AskedAttempts {
    const char *phaseFormat;   // the log line of each phase (HttpAttempts)
    const Url *url;            // the request's URL, which decides the proxy phase
    int *proxyFailed;          // the run's memory of a proxy that failed
    const char *retryQuestion; // asked each time the attempts failed
    const char *title;         // of the question and the notice
    const char *serverName;    // as the notice names the server
};

// HttpAttempts of attempt(context) with the progress window's Cancel
// allowed and the network's waits keeping the windows alive; the retry
// question asked as HttpAttempts decides, and RequestNotice's text, if any,
// told once at the end. 1 when the request was done.
int RunAskedAttempts(const AskedAttempts *asked, HttpAttempt attempt, void *context, HttpResult *result);
