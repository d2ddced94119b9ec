// Registration reports made natively by the program's own report builder and
// frame, for the receiver's tests and benchmark: the script's settings, the
// answers and the machine's facts come from the command line, each report
// with an id of its own (or the one given).
//
//     reportgen OUT COUNT [name=value ...]
//
// names: record_text company product product_version first_name last_name
// address city state country zip email phone how_found age host_name
// report_id (the id of every report; "none" leaves the record out).
// OUT gets, for each report, its length in decimal, a newline, the POST body
// and a newline.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>

#include "basalt/diag.h"
#include "basalt/memory.h"
#include "iscript/program.h"
#include "iscript/uninstall/register/register.h"
#include "support/host/host_doubles.h"

enum { FRAME_BUFFER_SIZE = 2 * REPORT_BUFFER_SIZE };

struct Request {
    InstallScript script;
    UserProfile profile;
    char recordText[PROFILE_TEXT_SIZE];
    char reportId[REPORT_ID_TEXT_SIZE + 8];
};

static int Take(Request *request, const char *name, const char *value)
{
    struct Setting {
        const char *name;
        char *field;
        int size;
    } settings[] = {
        {"record_text", request->recordText, sizeof request->recordText},
        {"company", request->script.companyName, sizeof request->script.companyName},
        {"product", request->script.productName, sizeof request->script.productName},
        {"product_version", request->script.productVersion, sizeof request->script.productVersion},
        {"host_name", HostMachine.host.name, sizeof HostMachine.host.name},
        {"report_id", request->reportId, sizeof request->reportId},
    };
    for (const Setting &setting : settings)
        if (!strcmp(setting.name, name))
            return snprintf(setting.field, (size_t)setting.size, "%s", value) < setting.size;
    for (const ProfileField &field : ProfileFields) {
        const ReportRecordInfo *info = FindReportRecord(field.reportCode);
        if (info && !strcmp(info->name, name))
            return snprintf(ProfileText(&request->profile, &field), (size_t)field.size, "%s", value) <
                   field.size;
    }
    return 0;
}

static void SetMachine(void)
{
    const unsigned char address[] = {192, 0, 2, 17};
    memcpy(HostMachine.host.address, address, sizeof address);
    HostMachine.screenWidth = 1024;
    HostMachine.screenHeight = 768;
    HostMachine.bitsPerPixel = 32;
    HostMachine.versionKnown = 1;
    HostMachine.platform = 2;
    HostMachine.majorVersion = 6;
    HostMachine.minorVersion = 1;
    HostMachine.buildNumber = 7601;
    strcpy(HostMachine.servicePack, "Service Pack 1");
    HostMachine.physicalMemory = 524288ul * 1024;
    HostMachine.pageFile = 1048576ul * 1024;
}

int main(int argc, char **argv)
{
    if (argc < 3 || atol(argv[2]) < 1) {
        fprintf(stderr, "usage: reportgen OUT COUNT [name=value ...]\n");
        return 2;
    }
    DiagInit("", DIAG_NO_MESSAGE_BOX);
    MemInit(MEM_LIMIT_MAXIMUM);
    SetMachine();
    static Request request;
    request.script.mode = MODE_REGISTER_INSTALLER;
    strcpy(request.script.text, "REG");
    request.script.listServerValue = 1;
    ProfileClear(&request.profile);
    request.profile.listServer = LIST_NO;
    for (int i = 3; i < argc; i++) {
        const char *equals = strchr(argv[i], '=');
        std::string name = equals ? std::string(argv[i], (size_t)(equals - argv[i])) : argv[i];
        if (!equals || !Take(&request, name.c_str(), equals + 1)) {
            fprintf(stderr, "reportgen: bad setting %s\n", argv[i]);
            return 2;
        }
    }
    FILE *out = fopen(argv[1], "wb");
    if (!out)
        return 1;
    static char report[REPORT_BUFFER_SIZE];
    static char frame[FRAME_BUFFER_SIZE];
    long count = atol(argv[2]);
    for (long n = 0; n < count; n++) {
        char id[REPORT_ID_TEXT_SIZE] = "";
        if (!request.reportId[0]) {
            unsigned char bytes[REPORT_ID_BYTES];
            if (getentropy(bytes, sizeof bytes) != 0)
                return 1;
            FormatReportId(bytes, id, sizeof id);
        } else if (strcmp(request.reportId, "none") != 0) {
            snprintf(id, sizeof id, "%s", request.reportId);
        }
        int length = 0, frameLength = 0;
        BuildReport(&request.script, &request.profile, request.recordText, id, report, sizeof report,
                    &length);
        ScrambleReport((unsigned char *)report, length);
        BuildFrame((const unsigned char *)report, length, frame, sizeof frame, &frameLength);
        fprintf(out, "%d\n", frameLength);
        fwrite(frame, 1, (size_t)frameLength, out);
        fputc('\n', out);
    }
    return fclose(out) == 0 ? 0 : 1;
}
