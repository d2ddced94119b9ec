// The user profile of the registration: its texts with their registry
// values, form controls and report records, its storage under the
// installer's base key, the checks of the form's answers, and the title
// that the flow's windows carry.
#include "iscript/uninstall/register/register.h"
#include "basalt/diag.h"
#include "basalt/encode.h"
#include "basalt/text.h"
#include "iscript/program.h"
#include "iscript/uninstall/register/resource.h"
#include <stddef.h>

#define PROFILE_FIELD(name, member, control, code)                                                           \
    {                                                                                                        \
        name, (int)offsetof(UserProfile, member), (int)sizeof(UserProfile::member), control, code            \
    }

const ProfileField ProfileFields[PROFILE_FIELD_COUNT] = {
    PROFILE_FIELD("First Name", firstName, IDC_FIRST_NAME, 200),
    PROFILE_FIELD("Last Name", lastName, IDC_LAST_NAME, 201),
    PROFILE_FIELD("Age", age, 0, 210),
    PROFILE_FIELD("Address", address, IDC_ADDRESS, 202),
    PROFILE_FIELD("City", city, IDC_CITY, 203),
    PROFILE_FIELD("State", state, IDC_STATE, 204),
    PROFILE_FIELD("Country", country, IDC_COUNTRY, 205),
    PROFILE_FIELD("Zip", zip, IDC_ZIP, 206),
    PROFILE_FIELD("Email", email, IDC_EMAIL, 207),
    PROFILE_FIELD("Phone", phone, IDC_PHONE, 208),
    PROFILE_FIELD(NULL, howFound, IDC_HOW_FOUND, 209),
};

const char NoAgeRange[] = "----";
const char *const AgeRanges[AGE_RANGE_COUNT + 1] = {NoAgeRange, "12 or under", "13 to 17",   "18 to 20",
                                                    "21 to 24", "25 to 29",    "30 to 34",   "35 to 39",
                                                    "40 to 49", "50 to 59",    "60 or over", NULL};

UserProfile CurrentProfile;
char RegistrationTitle[REGISTRATION_TITLE_SIZE];

char *ProfileText(UserProfile *profile, const ProfileField *field)
{
    return (char *)profile + field->offset;
}

const char *ProfileText(const UserProfile *profile, const ProfileField *field)
{
    return (const char *)profile + field->offset;
}

void ProfileClear(UserProfile *profile)
{
    for (const ProfileField &field : ProfileFields)
        ProfileText(profile, &field)[0] = 0;
    profile->listServer = LIST_NO_ANSWER;
}

int ProfileStripControls(UserProfile *profile)
{
    for (const ProfileField &field : ProfileFields) {
        char *text = ProfileText(profile, &field);
        int kept = 0;
        for (int i = 0; text[i]; i++)
            if ((unsigned char)text[i] >= 0x20 && text[i] != 0x7F)
                text[kept++] = text[i];
        text[kept] = 0;
    }
    return 1;
}

RegKey OpenOrCreateKey(const char *path, const char *openFailure, const char *createFailure)
{
    RegKey key = 0;
    if (RegKeyExists(REG_ROOT_CURRENT_USER, path)) {
        if (!RegOpenToWrite(&key, REG_ROOT_CURRENT_USER, path)) {
            SetLocation("register", __LINE__);
            FatalError(openFailure, path);
        }
    } else if (!RegCreate(&key, REG_ROOT_CURRENT_USER, path)) {
        SetLocation("register", __LINE__);
        FatalError(createFailure, path);
    }
    return key;
}

// A failed write is logged by the registry layer and otherwise ignored.
int ProfileSave(const UserProfile *profile)
{
    RegKey key =
        OpenOrCreateKey(AppIdentity.registryBaseKey, "Unable to open key\n", "Unable to create key\n");
    for (const ProfileField &field : ProfileFields)
        if (field.valueName)
            RegSetString(key, field.valueName, ProfileText(profile, &field));
    RegSetInt32(key, "ListServer", profile->listServer);
    RegClose(&key);
    return 1;
}

// The first use stores the empty profile. A value that is missing, of
// another type or too long for its field leaves the field empty.
int ProfileLoad(UserProfile *profile)
{
    ProfileClear(profile);
    if (!RegKeyExists(REG_ROOT_CURRENT_USER, AppIdentity.registryBaseKey))
        ProfileSave(profile);
    RegKey key = 0;
    if (!RegOpen(&key, REG_ROOT_CURRENT_USER, AppIdentity.registryBaseKey)) {
        SetLocation("register", __LINE__);
        FatalError("Unable to open key\n");
    }
    for (const ProfileField &field : ProfileFields)
        if (field.valueName)
            RegGetString(key, field.valueName, ProfileText(profile, &field), field.size);
    RegGetInt32(key, "ListServer", &profile->listServer);
    RegClose(&key);
    ProfileStripControls(profile);
    return 1;
}

const char UnsendableAnswer[] =
    "Some of your answers contain characters that cannot be sent with the registration. "
    "Please write them with other letters.";

// In the order the form checks them: the news answer, every field filled
// (an age chosen), the e-mail address, then every answer within the legacy
// code page that the report is sent in (what it lacks would reach the
// maker as '?').
const char *ProfileProblem(const UserProfile *profile)
{
    if (profile->listServer <= LIST_NO_ANSWER)
        return "You must choose if you wish to receive updates or not.";
    if (TextEqual(profile->age, NoAgeRange))
        return "All fields must be filled in correctly.";
    for (const ProfileField &field : ProfileFields)
        if (!ProfileText(profile, &field)[0])
            return "All fields must be filled in correctly.";
    if (!IsEmailAddress(profile->email))
        return "The email address does not appear to be valid.";
    char sent[PROFILE_HOW_FOUND_SIZE];
    for (const ProfileField &field : ProfileFields)
        if (!TextToLegacyCodePage(ProfileText(profile, &field), sent, sizeof sent))
            return UnsendableAnswer;
    return 0;
}

void SetRegistrationTitle(const InstallScript *script)
{
    TextFormat(RegistrationTitle, sizeof RegistrationTitle, "%s %s Registration...", script->companyName,
               script->productName);
}
