// The electronic update: the version check with the new-version dialog, and
// the download, signature check and launch of the new installer. The version
// file needs no Win32 and builds natively too; the names taken from the
// network (iscript/format/names.h) are the packing tool's too. Its requests
// go through the HTTP client (http/http.h); what the user is asked and told
// about them is decided here.
#pragma once
#include "basalt/sha256.h"
#include "iscript/format/names.h"
#include "iscript/iscript.h"
#include "iscript/uninstall/http/http.h"

enum {
    UPDATE_BUFFER_SIZE = 1024000,
    PRODUCT_KEY_SIZE = 2 * SCRIPT_FIELD_SIZE,
    UPDATE_QUESTION_SIZE = 120,
    UPDATE_LINE_SIZE = 80,
    UPDATE_NOTICE_SIZE = 320,
    SAVED_PATH_SIZE = 320
};

#define UPDATE_TITLE "Electronic Update..."

/* versionfile.cpp */

struct VersionRecord {
    char name[VERSION_NAME_SIZE];
    char newVersionText[VERSION_TEXT_SIZE];
    double versionNumber;
    char webPageUrl[VERSION_URL_SIZE];
    char downloadUrl[VERSION_URL_SIZE];
    char installerSha256[SHA256_HEX_SIZE]; // lower-case hex; empty when the record names none
};

int ReadVersionField(const char **position, char *buffer, int size);
// Cuts text after its leading digits and dots, in place.
int ParseVersionNumber(double *number, char *text);
// Scans the whole response for the record named productKey (ASCII case
// ignored); 0 when a field is too long or the text ends first.
int ScanVersionFile(const char *text, const char *productKey, VersionRecord *record);

/* check_win32.cpp */

// One request of the update: the record of its URL, the buffer the
// response comes into, and the question after its attempts failed.
struct UpdateRequest {
    InstallScript *script;
    Url url;
    char *buffer;
    int capacity;
    const char *retryQuestion;
};

void RunUpdate(WindowHandle owner, InstallScript *script);
// A GET of the request's URL, the user agent made from agentPrefix, the
// response into sink.
int UpdateGet(UpdateRequest *request, const char *agentPrefix, int useProxy, const ResponseSink *sink,
              HttpResult *result);
// An attempt (HttpAttempt) of the check: HTTP_DONE with the whole reply,
// header included, NUL-terminated in the request's buffer.
int UpdateCheck(void *request, int useProxy, HttpResult *result);
int EvaluateVersionFile(WindowHandle owner, InstallScript *script, char *text);
// The attempts as the user sees them (RunAskedAttempts), with the request's
// retry question under the update's title.
int UpdateAttempts(const char *phaseFormat, HttpAttempt attempt, UpdateRequest *request, HttpResult *result);

/* dialog_win32.cpp */

// A download's own file beside its target: the body goes there, and only
// after its checks is it moved onto the target.
struct DownloadFile {
    void *handle; // open from its creation until it is moved or deleted
    char path[SAVED_PATH_SIZE];
};

struct UpdateOffer {
    InstallScript *script;
    const char *webPageUrl;
    const char *newVersionText;
    char downloadUrl[VERSION_URL_SIZE];
    char savedFilePath[SAVED_PATH_SIZE];   // the target
    DownloadFile file;                     // the body, once an attempt has saved it
    char installerSha256[SHA256_HEX_SIZE]; // the record's, when it names one
    int downloadChosen;
};

extern UpdateOffer CurrentOffer;

void ShowNewVersionDialog(void *instance, WindowHandle owner, InstallScript *script, const char *versionText,
                          const char *webPageUrl, const char *downloadUrl);

/* image.cpp */

enum { IMAGE_HEAD_SIZE = 4096 }; // the first bytes of a file, where its headers are

// 1 when the first length bytes of a file begin a Windows program: "MZ",
// the PE header within them, an executable image that is no DLL.
int IsWindowsProgram(const unsigned char *head, int length);

/* download_win32.cpp */

// An attempt (HttpAttempt) of the download: HTTP_DONE with the body in
// CurrentOffer.file; HTTP_REFUSED_NAME when the target is no file the
// update may write.
int UpdateDownload(void *request, int useProxy, HttpResult *result);
// The download half of RunUpdate: the attempts, then the check and launch.
int RunDownload(char *buffer, int capacity, HttpResult *result);

/* file_win32.cpp */

// A new file beside target, created exclusively; 0 when none can be made.
int DownloadFileCreate(DownloadFile *file, const char *target);
int DownloadFileWrite(DownloadFile *file, const char *bytes, int length);
// Closes and deletes the file (nothing when there is none).
int DownloadFileDiscard(DownloadFile *file);
// Once written: the file opened again for reading only, shared with no
// one who would write, rename or delete it.
int DownloadFileHold(DownloadFile *file);
// The first bytes of the held file, up to size.
int DownloadFileHead(DownloadFile *file, unsigned char *head, int size, int *length);
// The SHA-256 of the whole held file, read through its handle.
int DownloadFileHash(DownloadFile *file, char hex[SHA256_HEX_SIZE]);
// Moves the held file onto target, replacing what is there, and keeps it
// held under that name; the file is deleted when that fails. Only a system
// without the move by handle moves it by name: *checkAgain is then 1, and
// what is now held there must be checked once more.
int DownloadFileCommit(DownloadFile *file, const char *target, int *checkAgain);
// The held handle, handed over to whoever closes it once the program started.
void *DownloadFileRelease(DownloadFile *file);

/* publisher.cpp (linked into each program, with its own pin) */

// The hex SHA-256 of the publisher's certificate that a downloaded installer
// must be signed with; empty when any valid signature will do.
extern const char UpdatePublisherPin[];

/* pin.cpp */

// The pin the download is checked against: the container's when it carries
// one (into containerPin), else the build's; the log says which.
const char *ChoosePublisherPin(char containerPin[SHA256_HEX_SIZE]);

/* sign_win32.cpp */

// 1 when the Authenticode signature of the open file at path holds (and
// names the pinned publisher); the reason for a refusal is logged under
// the name shown.
int VerifyInstaller(const char *path, void *handle, const char *shown, const char *publisherPin);
