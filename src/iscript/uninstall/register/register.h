// The product registration: the user profile kept in the registry, the form
// and the e-mail confirmation, the flow that REGISTER starts, and the report
// that carries the answers and the machine's facts to the maker's server.
// The profile, the form's checks, the report's records, its scramble and its
// frame need no Win32 and build natively too; the dialogs, the machine's
// facts and the submission are Windows only.
#pragma once
#include "basalt/registry.h"
#include "basalt/socket.h"
#include "basalt/winhelpr.h"
#include "iscript/iscript.h"
#include "iscript/uninstall/http/http.h"
#include "wire/wire.h"

enum {
    PROFILE_TEXT_SIZE = 80,
    PROFILE_AGE_SIZE = 20,
    PROFILE_ADDRESS_SIZE = 160,
    PROFILE_HOW_FOUND_SIZE = 320,
    PROFILE_FIELD_COUNT = 11,
    AGE_RANGE_COUNT = 11,
    REGISTRATION_TITLE_SIZE = 120,
    CONFIRM_TEXT_SIZE = 120
};

// The answer about the maker's news; other values come only from an edited registry.
enum { LIST_NO_ANSWER = 0, LIST_YES = 1, LIST_ALREADY = 2, LIST_NO = 3 };

struct UserProfile {
    int listServer;
    char firstName[PROFILE_TEXT_SIZE];
    char lastName[PROFILE_TEXT_SIZE];
    char age[PROFILE_AGE_SIZE];
    char address[PROFILE_ADDRESS_SIZE];
    char city[PROFILE_TEXT_SIZE];
    char state[PROFILE_TEXT_SIZE];
    char country[PROFILE_TEXT_SIZE];
    char zip[PROFILE_TEXT_SIZE];
    char email[PROFILE_TEXT_SIZE];
    char phone[PROFILE_TEXT_SIZE];
    char howFound[PROFILE_HOW_FOUND_SIZE]; // never stored
};

// One text of the profile: where it is kept and shown and which record carries it.
struct ProfileField {
    const char *valueName; // the registry value; null for howFound, which is not stored
    int offset;
    int size;
    int control;    // the form's edit; 0 for the age, a combo box of its own
    int reportCode; // its record in the report
};

/* profile.cpp */

// In the order of the registry values.
extern const ProfileField ProfileFields[PROFILE_FIELD_COUNT];
extern const char *const AgeRanges[AGE_RANGE_COUNT + 1]; // ended by a null pointer
extern const char NoAgeRange[];                          // "----", the first entry
extern const char UnsendableAnswer[];                    // the notice for an answer the report cannot carry
extern UserProfile CurrentProfile;
// "%s %s Registration..." of the script's company and product: the caption of
// both dialogs and the title of every message box of the flow.
extern char RegistrationTitle[REGISTRATION_TITLE_SIZE];

char *ProfileText(UserProfile *profile, const ProfileField *field);
const char *ProfileText(const UserProfile *profile, const ProfileField *field);
void ProfileClear(UserProfile *profile);
// Removes the control bytes (below 0x20, and 0x7F) from every field: one
// would end or forge a record of the report.
int ProfileStripControls(UserProfile *profile);
// A key under HKEY_CURRENT_USER, opened, or created when it does not exist;
// the program ends with openFailure or createFailure (formats that may name
// the path) when that fails.
RegKey OpenOrCreateKey(const char *path, const char *openFailure, const char *createFailure);
// Both end the program when the profile's key can be neither opened nor created.
int ProfileLoad(UserProfile *profile);
int ProfileSave(const UserProfile *profile);
// The notice that the form shows for answers it cannot take, or null.
const char *ProfileProblem(const UserProfile *profile);
void SetRegistrationTitle(const InstallScript *script);

/* flow_win32.cpp */

// The flow: 1 when the registration was sent; 0 when the user
// declined or cancelled, or sending failed.
int RunRegistration(WindowHandle owner, const char *question, const char *url, const char *recordText,
                    InstallScript *script);

/* form_win32.cpp */

// The form (dialog 1004) and the confirmation (dialog 1006), modal: 1 accepted.
int ShowRegistrationForm(WindowHandle owner);
int ShowEmailConfirmation(WindowHandle owner);

// The report ---------------------------------------------------------------

// The records, their codes and the frame are the wire module's (wire/wire.h).
enum {
    REPLY_BUFFER_SIZE = 20480,
    REPORT_REGISTRY_TEXT_SIZE = 320,
    MACHINE_SERVICE_PACK_SIZE = 128,
    WINDOWS_VERSION_TEXT_SIZE = 256
};

// The report being written: the next free byte, and the end of the buffer.
struct ReportBuilder {
    char *cursor;
    char *end;
};

// What the report tells of the machine besides its registry values.
struct MachineFacts {
    HostAddress host; // the local name (empty when the system gives none), 0.0.0.0 when unresolved
    int screenWidth;
    int screenHeight;
    int bitsPerPixel;
    int versionKnown; // 0 when the system would not tell its version
    unsigned long platform;
    unsigned long majorVersion;
    unsigned long minorVersion;
    unsigned long buildNumber;
    char servicePack[MACHINE_SERVICE_PACK_SIZE];
    unsigned long physicalMemory; // bytes
    unsigned long pageFile;       // bytes
};

/* report.cpp */

void ReportStart(ReportBuilder *builder, char *buffer, int capacity);
// One record: the mark, the code as three digits, the formatted value without
// its trailing blanks and control bytes. An empty value writes nothing.
int ReportAppend(ReportBuilder *builder, int code, const char *format, ...);
// The text value of the open key, or "Unknown" when it cannot be read as text.
int ReportAppendRegistryText(ReportBuilder *builder, int code, RegKey key, const char *name);
int WindowsVersionText(const MachineFacts *facts, char *text, int size);
// The id of a submission: its random bytes as upper-case hex digits.
int FormatReportId(const unsigned char *bytes, char *text, int size);
// Every record of the report, in order, from the buffer's start; reportId
// empty leaves its record out.
int BuildReport(const InstallScript *script, const UserProfile *profile, const char *recordText,
                const char *reportId, char *buffer, int capacity, int *length);

/* reportid_win32.cpp */

// A new id from the system's random source (REPORT_ID_TEXT_SIZE bytes of
// text): 1, or 0 with an empty text when the system gives no random bytes.
int NewReportId(char *text, int size);

/* machine_win32.cpp */

void ReadMachineFacts(MachineFacts *facts);

/* frame.cpp */

// The POST body of a scrambled report: the header with the lengths and the
// CRC-32 of the encoded text, then the report in six-bit text. Fatal when
// the frame buffer cannot hold it.
int BuildFrame(const unsigned char *report, int length, char *frame, int capacity, int *frameLength);
// 1 when the bytes just received, or else the whole reply so far, show
// "RegSuccess" in any letter case.
int ReplyShowsSuccess(const char *reply, const char *received);
enum { REPLY_PENDING = 0, REPLY_SUCCESS = 1, REPLY_FAILED = 2 };
// What the reply so far (length bytes, the last of them received at
// received, its header as far as taken) tells: a reply with a status line
// counts only once its header is complete and acceptable; one without
// keeps the old rule, "RegSuccess" anywhere. A complete body without the
// marker has failed.
int ReplyVerdict(const ResponseHeader *header, const char *reply, int length, const char *received);

/* submit_win32.cpp */

// One POST attempt: 1 (HTTP_DONE) when the reply showed "RegSuccess".
int SubmitReport(const Url *url, int useProxy, const unsigned char *report, int length, HttpResult *result);
