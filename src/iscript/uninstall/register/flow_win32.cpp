// The registration flow that REGISTER starts: the question, the form and
// (for news of updates) the e-mail confirmation, then the report posted
// through the proxy, directly, and again directly for as long as the user
// asks, and at the end the product's "Registered Version".
#include "iscript/uninstall/register/register.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include "iscript/program.h"
#include "iscript/progress.h"
#include "iscript/uninstall/notices/notices.h"

// The form, and after a "Yes!" the confirmation, until both are accepted;
// a cancelled confirmation shows the form again with the answers as given.
static int AskForAnswers(WindowHandle owner)
{
    for (;;) {
        if (!ShowRegistrationForm(owner))
            return 0;
        if (CurrentProfile.listServer != LIST_YES || ShowEmailConfirmation(owner))
            return 1;
    }
}

// The report on its way: what each attempt posts, and where.
struct Submission {
    Url url;
    const unsigned char *report;
    int length;
};

static int SubmitAttempt(void *context, int useProxy, HttpResult *result)
{
    const Submission *submission = (const Submission *)context;
    return SubmitReport(&submission->url, useProxy, submission->report, submission->length, result);
}

int RunRegistration(WindowHandle owner, const char *question, const char *url, const char *recordText,
                    InstallScript *script)
{
    SetRegistrationTitle(script);
    if (!AskYesNo(question, RegistrationTitle))
        return 0;
    if (!script->text[0])
        TextCopyBounded(script->text, "REG", sizeof script->text);
    ProfileLoad(&CurrentProfile);
    if (!AskForAnswers(owner))
        return 0;

    ProgressSetPercent(0);
    ProgressShow(1);
    unsigned char *report = (unsigned char *)MemAlloc(REPORT_BUFFER_SIZE, __FILE__, __LINE__);
    int length = 0;
    // One id for every attempt of this submission: a receiver stores it once.
    char reportId[REPORT_ID_TEXT_SIZE];
    if (!NewReportId(reportId, sizeof reportId))
        LogPrint("No random bytes for the report's id\n");
    BuildReport(script, &CurrentProfile, recordText, reportId, (char *)report, REPORT_BUFFER_SIZE, &length);
    ScrambleReport(report, length);
    Submission submission = {{}, report, length};
    SplitUrl(url, &submission.url);
    LogPrint("Send registration to '%s' (%d)\n", submission.url.shown, length);
    const AskedAttempts asked = {
        "Submission on phase %d\n",
        &submission.url,
        &script->proxyFailed,
        "There was a problem sending your registration, would you like to try again?",
        RegistrationTitle,
        "registration server"};
    HttpResult result;
    int sent = RunAskedAttempts(&asked, SubmitAttempt, &submission, &result);
    if (sent && CurrentProfile.listServer == LIST_YES && script->listServerText[0]) {
        CurrentProfile.listServer = LIST_ALREADY;
        ProfileSave(&CurrentProfile);
    }
    MemFree(&report, REPORT_BUFFER_SIZE, __FILE__, __LINE__);
    ProgressShow(0);
    if (!sent)
        return 0;

    if (script->registryPath[0]) {
        RegKey key =
            OpenOrCreateKey(script->registryPath, "Unable to open key '%s'\n", "Unable to create key '%s'\n");
        RegSetString(key, "Registered Version", script->productVersion);
        RegClose(&key);
    }
    ShowNotice("Your registration has been successfully sent!  Thank you!", RegistrationTitle);
    return 1;
}
