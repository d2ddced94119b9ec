// The program's identity, its two message boxes and the self-relocation.
#pragma once

struct AppIdentityTexts {
    const char *programName;
    const char *version;
    const char *buildName;
    const char *registryBaseKey;
};

extern const AppIdentityTexts AppIdentity;

int AskYesNo(const char *text, const char *title);
int ShowNotice(const char *text, const char *title);
int RelocateSelf(const char *rest);
int CommonControlsStart(void);
