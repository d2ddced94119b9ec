// The registration report: coded text records, one after another, carrying
// the program's identity, the script's product settings, the user's answers,
// the machine's facts and the submission's id, in the order of their codes. The
// values are in the system's legacy ANSI code page, as the makers' servers
// decode them.
#include "iscript/uninstall/register/register.h"
#include "basalt/text.h"
#include "iscript/program.h"
#include <stdarg.h>

enum {
    RECORD_HEAD_SIZE = 1 + REPORT_CODE_DIGITS,
    LAST_TRIMMED_BYTE = 0x20, // blanks and control bytes end no value
    BUILD_LOW_BITS = 0xFFFF,  // the build number of the Windows 3.1 and 95 families
    KIB_SHIFT = 10,
    VALUE_SIZE = 1024 // beyond every value: the longest field is 320 bytes
};

static const char ProcessorKey[] = "Hardware\\Description\\System\\CentralProcessor\\0";
static const char WindowsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
static const char *const ProcessorValues[] = {"Identifier", "~MHz", "MMXIdentifier", "VendorIdentifier", 0};
static const char *const OwnerValues[] = {"RegisteredOwner", "RegisteredOrganization", 0};

void ReportStart(ReportBuilder *builder, char *buffer, int capacity)
{
    builder->cursor = buffer;
    builder->end = buffer + capacity;
    buffer[0] = 0;
}

// A value that would run past the buffer is cut there, on a whole
// character; the buffer always keeps its terminating NUL. A character that
// the legacy code page lacks is sent as '?'.
int ReportAppend(ReportBuilder *builder, int code, const char *format, ...)
{
    char *record = builder->cursor;
    int room = (int)(builder->end - record);
    if (room <= RECORD_HEAD_SIZE)
        return 1;
    TextFormat(record, room, "%c%.3d", REPORT_RECORD_MARK, code);
    char text[VALUE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    TextFormatList(text, sizeof text, format, arguments);
    va_end(arguments);
    char *value = record + RECORD_HEAD_SIZE;
    TextToLegacyCodePage(text, value, room - RECORD_HEAD_SIZE);
    int length = TextLength(value);
    if (length == 0) {
        record[0] = 0;
        return 1;
    }
    while (length > 0 && (unsigned char)value[length - 1] <= LAST_TRIMMED_BYTE)
        length--;
    value[length] = 0;
    builder->cursor = value + length;
    return 1;
}

int ReportAppendRegistryText(ReportBuilder *builder, int code, RegKey key, const char *name)
{
    char text[REPORT_REGISTRY_TEXT_SIZE];
    if (!RegGetString(key, name, text, sizeof text))
        TextCopy(text, "Unknown");
    return ReportAppend(builder, code, "%s", text);
}

int WindowsVersionText(const MachineFacts *facts, char *text, int size)
{
    if (!facts->versionKnown)
        return TextCopyBounded(text, "Unknown", size);
    unsigned long major = facts->majorVersion, minor = facts->minorVersion;
    int lowBuild = (int)(facts->buildNumber & BUILD_LOW_BITS);
    switch (facts->platform) {
    case 0:
        return TextFormat(text, size, "Microsoft Windows 3.1 %d.%d.%d %s", (int)major, (int)minor, lowBuild,
                          facts->servicePack);
    case 1:
        return TextFormat(
            text, size, minor == 0 ? "Microsoft Windows 95 %d.%d.%d %s" : "Microsoft Windows 98 %d.%d.%d %s",
            (int)major, (int)minor, lowBuild, facts->servicePack);
    case 2:
        return TextFormat(text, size, "Microsoft Windows NT %d.%d.%d %s", (int)major, (int)minor,
                          (int)facts->buildNumber, facts->servicePack);
    default:
        return TextFormat(text, size, "[%d] %d.%d.%d %s", (int)facts->platform, (int)major, (int)minor,
                          (int)facts->buildNumber, facts->servicePack);
    }
}

static const char *ModeName(int mode)
{
    switch (mode) {
    case MODE_REGISTER: return "Standalone";
    case MODE_REGISTER_APP: return "Application";
    case MODE_REGISTER_INSTALLER: return "Installer";
    default: return "Unknown";
    }
}

static const char *ListServerName(int answer)
{
    switch (answer) {
    case LIST_NO_ANSWER: return "No answer";
    case LIST_YES: return "Yes";
    case LIST_ALREADY: return "Already";
    case LIST_NO: return "No";
    default: return "Unknown";
    }
}

// The values of a key of the local machine, when it opens, as records from first on.
static void AppendKeyTexts(ReportBuilder *builder, const char *path, const char *const *names, int first)
{
    RegKey key = 0;
    if (!RegOpen(&key, REG_ROOT_LOCAL_MACHINE, path))
        return;
    for (int i = 0; names[i]; i++)
        ReportAppendRegistryText(builder, first + i, key, names[i]);
    RegClose(&key);
}

// The answers go in the order of their codes, which is not that of the table.
static void AppendProfile(ReportBuilder *builder, const UserProfile *profile)
{
    const int first = ProfileFields[0].reportCode;
    for (int code = first; code < first + PROFILE_FIELD_COUNT; code++)
        for (const ProfileField &field : ProfileFields)
            if (field.reportCode == code)
                ReportAppend(builder, code, "%s", ProfileText(profile, &field));
}

int FormatReportId(const unsigned char *bytes, char *text, int size)
{
    if (size < REPORT_ID_TEXT_SIZE)
        return 0;
    for (int i = 0; i < REPORT_ID_BYTES; i++)
        PutHexDigits(text + 2 * i, bytes[i], 2);
    text[2 * REPORT_ID_BYTES] = 0;
    return 1;
}

int BuildReport(const InstallScript *script, const UserProfile *profile, const char *recordText,
                const char *reportId, char *buffer, int capacity, int *length)
{
    ReportBuilder builder;
    ReportStart(&builder, buffer, capacity);
    ReportAppend(&builder, CODE_PROGRAM, "v%s (%s)", AppIdentity.version, AppIdentity.buildName);
    ReportAppend(&builder, CODE_MODE, "%s", ModeName(script->mode));
    ReportAppend(&builder, CODE_RECORD_TEXT, "%s", recordText);
    ReportAppend(&builder, CODE_SCRIPT_TEXT, "%s", script->text);
    ReportAppend(&builder, CODE_COMPANY, "%s", script->companyName);
    ReportAppend(&builder, CODE_PRODUCT, "%s", script->productName);
    ReportAppend(&builder, CODE_PRODUCT_VERSION, "%s", script->productVersion);
    AppendProfile(&builder, profile);

    MachineFacts facts;
    ReadMachineFacts(&facts);
    const unsigned char *address = facts.host.address;
    ReportAppend(&builder, CODE_HOST_ADDRESS, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    ReportAppend(&builder, CODE_HOST_NAME, "%s", facts.host.name);
    AppendKeyTexts(&builder, ProcessorKey, ProcessorValues, CODE_PROCESSOR);
    ReportAppend(&builder, CODE_SCREEN, "%d,%d", facts.screenWidth, facts.screenHeight);
    ReportAppend(&builder, CODE_COLOUR_BITS, "%d", facts.bitsPerPixel);
    AppendKeyTexts(&builder, WindowsKey, OwnerValues, CODE_OWNER);
    char version[WINDOWS_VERSION_TEXT_SIZE];
    WindowsVersionText(&facts, version, sizeof version);
    ReportAppend(&builder, CODE_WINDOWS_VERSION, "%s", version);
    ReportAppend(&builder, CODE_PHYSICAL_MEMORY, "%dk", (int)(facts.physicalMemory >> KIB_SHIFT));
    ReportAppend(&builder, CODE_PAGE_FILE, "%dk", (int)(facts.pageFile >> KIB_SHIFT));

    ReportAppend(&builder, CODE_LIST_ANSWER, "%s", ListServerName(profile->listServer));
    ReportAppend(&builder, CODE_LIST_VALUE, "%d", script->listServerValue);
    ReportAppend(&builder, CODE_LIST_TEXT, "%s", script->listServerText);
    ReportAppend(&builder, CODE_LIST_TEXT2, "%s", script->listServerText2);
    ReportAppend(&builder, CODE_REPORT_ID, "%s", reportId);
    *length = (int)(builder.cursor - buffer);
    return 1;
}
