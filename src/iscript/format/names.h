// What the update takes from a version file, shared with the packing tool
// that writes one: the room of each field, and the rules for the names the
// update acts on: the download's file name, which becomes a path in the
// product's folder, and the web page, which is handed to the shell.
#pragma once
#include "basalt/socket.h"

enum { VERSION_NAME_SIZE = 320, VERSION_TEXT_SIZE = 80, VERSION_URL_SIZE = 320 };

/* names.cpp */

// Only these are handed to the shell: "http://" and "https://", any case,
// with no blank, quote, control byte or DEL in them.
int IsWebPageUrl(const char *url);
// The file name of a download, as its URL gives it (percent-encoded),
// decoded into name: 0 when that is not a plain file name ending in ".exe"
// (any case), or when it cannot be decoded (name is then the text as given).
int DownloadNameUsable(const char *fileName, char *name, int size);
// The file name of a download URL: its path's text after the last '/'
// (never the query or fragment), percent-decoded. 0 when the URL names no
// host, or that is not a plain file name ending in ".exe" (any case).
int DownloadFileName(const Url *url, char *name, int size);
