// The registration's user profile: its first use, the value names and types
// it keeps under the installer's base key, values it cannot take, the checks
// of the form's answers in their order, and the flow's title.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basalt/registry.h"
#include "iscript/program.h"
#include "iscript/uninstall/register/register.h"
#include "unit/portable/log_capture.h"
#ifndef _WIN32
#include "support/host/host_doubles.h"
#endif

namespace
{

UserProfile Complete()
{
    UserProfile profile;
    ProfileClear(&profile);
    profile.listServer = LIST_NO;
    std::strcpy(profile.firstName, "Jane");
    std::strcpy(profile.lastName, "Doe");
    std::strcpy(profile.age, "30 to 34");
    std::strcpy(profile.address, "12 Harbour Road");
    std::strcpy(profile.city, "Port Ellen");
    std::strcpy(profile.state, "Islay");
    std::strcpy(profile.country, "Scotland");
    std::strcpy(profile.zip, "PA42 7AX");
    std::strcpy(profile.email, "jane.doe@mail.example");
    std::strcpy(profile.phone, "555-010-0199");
    std::strcpy(profile.howFound, "A friend at the harbour");
    return profile;
}

class Profile : public LoggedTest
{
  protected:
    void SetUp() override
    {
#ifndef _WIN32
        HostDoublesReset();
#endif
        RegRemoveKey(REG_ROOT_CURRENT_USER, AppIdentity.registryBaseKey);
    }
    void TearDown() override
    {
        RegRemoveKey(REG_ROOT_CURRENT_USER, AppIdentity.registryBaseKey);
#ifndef _WIN32
        EXPECT_EQ(HostRegistryOpenHandles(), 0);
#endif
        LoggedTest::TearDown();
    }

    static RegKey OpenBase()
    {
        RegKey key = 0;
        EXPECT_TRUE(RegOpenToWrite(&key, REG_ROOT_CURRENT_USER, AppIdentity.registryBaseKey));
        return key;
    }

    static std::string Text(RegKey key, const char *name)
    {
        char text[400] = "?";
        return RegGetString(key, name, text, sizeof text) ? text : "<unreadable>";
    }
};

const char *const TextValues[] = {"First Name", "Last Name", "Age", "Address", "City",
                                  "State",      "Country",   "Zip", "Email",   "Phone"};

TEST_F(Profile, FirstUseStoresTheEmptyProfile)
{
    UserProfile profile = Complete();
    EXPECT_EQ(ProfileLoad(&profile), 1);
    for (const ProfileField &field : ProfileFields)
        EXPECT_STREQ(ProfileText(&profile, &field), "") << field.reportCode;
    EXPECT_EQ(profile.listServer, LIST_NO_ANSWER);

    RegKey key = OpenBase();
    for (const char *name : TextValues)
        EXPECT_EQ(Text(key, name), "") << name;
    int listServer = -1;
    EXPECT_EQ(RegGetInt32(key, "ListServer", &listServer), 1);
    EXPECT_EQ(listServer, 0);
    RegClose(&key);
}

TEST_F(Profile, SavedUnderItsValueNamesAndReadBackWithoutHowFound)
{
    UserProfile saved = Complete();
    saved.listServer = LIST_ALREADY;
    EXPECT_EQ(ProfileSave(&saved), 1);

    RegKey key = OpenBase();
    const char *const expected[] = {"Jane",  "Doe",      "30 to 34", "12 Harbour Road",       "Port Ellen",
                                    "Islay", "Scotland", "PA42 7AX", "jane.doe@mail.example", "555-010-0199"};
    for (size_t i = 0; i < sizeof TextValues / sizeof *TextValues; i++)
        EXPECT_EQ(Text(key, TextValues[i]), expected[i]) << TextValues[i];
    int listServer = 0;
    EXPECT_EQ(RegGetInt32(key, "ListServer", &listServer), 1);
    EXPECT_EQ(listServer, LIST_ALREADY);
    EXPECT_EQ(Text(key, "ListServer"), "<unreadable>") << "a number, not a text";
    RegClose(&key);

    UserProfile loaded;
    std::memset(&loaded, '#', sizeof loaded);
    EXPECT_EQ(ProfileLoad(&loaded), 1);
    saved.howFound[0] = 0;
    EXPECT_EQ(loaded.listServer, LIST_ALREADY);
    for (const ProfileField &field : ProfileFields)
        EXPECT_STREQ(ProfileText(&loaded, &field), ProfileText(&saved, &field)) << field.reportCode;
}

TEST_F(Profile, ValuesItCannotTakeLeaveTheirFieldsEmpty)
{
    UserProfile saved = Complete();
    saved.listServer = LIST_YES;
    ProfileSave(&saved);
    RegKey key = OpenBase();
    RegSetString(key, "First Name", std::string(PROFILE_TEXT_SIZE, 'f').c_str()); // no room for the NUL
    RegSetString(key, "Last Name", std::string(PROFILE_TEXT_SIZE - 1, 'l').c_str());
    RegSetInt32(key, "Age", 30);
    RegSetString(key, "ListServer", "1");
    RegClose(&key);

    StartLog(DIAG_LOGFILE);
    UserProfile loaded = Complete();
    ProfileLoad(&loaded);
    EXPECT_STREQ(loaded.firstName, "");
    EXPECT_EQ(loaded.lastName, std::string(PROFILE_TEXT_SIZE - 1, 'l'));
    EXPECT_STREQ(loaded.age, "");
    EXPECT_STREQ(loaded.address, "12 Harbour Road") << "the neighbours of a refused value are read";
    EXPECT_EQ(loaded.listServer, LIST_NO_ANSWER);
    EXPECT_EQ(LogContent(), LogLines("Unable to get registry 'First Name' String\n"
                                     "Bad type for 'Age' [0x00000004 != 0x00000001]\n"
                                     "Bad type for 'ListServer' [0x00000001 != 0x00000004]\n"));
}

TEST_F(Profile, ControlBytesNeverReachTheRegistryOrTheReport)
{
    // 0x02 would begin a record of its own in the report.
    UserProfile typed = Complete();
    std::strcpy(typed.firstName, "Jane\x02"
                                 "300 6.6.6.6");
    std::strcpy(typed.city, "\tPort\rEllen\x7F\x1F");
    std::strcpy(typed.howFound, "\x02\x01");
    std::strcpy(typed.country, "Schottland \xE4\xF6"); // letters above 0x7F stay
    EXPECT_EQ(ProfileStripControls(&typed), 1);
    EXPECT_STREQ(typed.firstName, "Jane300 6.6.6.6");
    EXPECT_STREQ(typed.city, "PortEllen");
    EXPECT_STREQ(typed.howFound, "");
    EXPECT_STREQ(typed.country, "Schottland \xE4\xF6");
    EXPECT_STREQ(ProfileProblem(&typed), "All fields must be filled in correctly.");

    // A value stored with control bytes (by an older version) loads without them.
    UserProfile saved = Complete();
    ProfileSave(&saved);
    RegKey key = OpenBase();
    RegSetString(key, "Last Name",
                 "Do\x02"
                 "e");
    RegClose(&key);
    UserProfile loaded;
    ProfileLoad(&loaded);
    EXPECT_STREQ(loaded.lastName, "Doe");
}

TEST(ProfileChecks, EachProblemInItsOrder)
{
    const char *choose = "You must choose if you wish to receive updates or not.";
    const char *fill = "All fields must be filled in correctly.";
    const char *invalid = "The email address does not appear to be valid.";
    UserProfile complete = Complete();
    EXPECT_EQ(ProfileProblem(&complete), nullptr);

    UserProfile nothing;
    ProfileClear(&nothing);
    EXPECT_STREQ(ProfileProblem(&nothing), choose) << "the news answer comes first";

    for (int answer : {LIST_YES, LIST_ALREADY, LIST_NO}) {
        UserProfile profile = Complete();
        profile.listServer = answer;
        EXPECT_EQ(ProfileProblem(&profile), nullptr) << answer;
    }
    UserProfile negative = Complete();
    negative.listServer = -1;
    EXPECT_STREQ(ProfileProblem(&negative), choose);

    for (const ProfileField &field : ProfileFields) {
        UserProfile profile = Complete();
        std::strcpy(ProfileText(&profile, &field), "");
        std::strcpy(profile.email, field.reportCode == 207 ? "" : "not an address");
        EXPECT_STREQ(ProfileProblem(&profile), fill) << field.reportCode << ", before the address";
    }
    UserProfile noAge = Complete();
    std::strcpy(noAge.age, "----");
    EXPECT_STREQ(ProfileProblem(&noAge), fill);

    UserProfile badAddress = Complete();
    std::strcpy(badAddress.email, "jane.doe@mail");
    EXPECT_STREQ(ProfileProblem(&badAddress), invalid);

    // Last: every answer within the legacy code page (Windows-1252 here),
    // which the report is sent in; the rest would reach the maker as '?'.
    for (const ProfileField &field : ProfileFields) {
        if (!field.control || field.reportCode == 207)
            continue; // the age is a range of the list, the address is ASCII by its rule
        UserProfile accented = Complete();
        std::strcpy(ProfileText(&accented, &field), "Jos\xC3\xA9 M\xC3\xBCller");
        EXPECT_EQ(ProfileProblem(&accented), nullptr) << field.reportCode;
        UserProfile polish = Complete();
        std::strcpy(ProfileText(&polish, &field), "\xC5\x81ukasz");
        EXPECT_STREQ(ProfileProblem(&polish), UnsendableAnswer) << field.reportCode;
    }
    UserProfile unsendableAndInvalid = Complete();
    std::strcpy(unsendableAndInvalid.firstName, "\xE7\x94\xB0\xE4\xB8\xAD");
    std::strcpy(unsendableAndInvalid.email, "jane.doe@mail");
    EXPECT_STREQ(ProfileProblem(&unsendableAndInvalid), invalid);
}

TEST(ProfileChecks, TitleIsCutToItsBuffer)
{
    InstallScript script = {};
    std::strcpy(script.companyName, "Brightwater Labs");
    std::strcpy(script.productName, "Tidemark Notes");
    SetRegistrationTitle(&script);
    EXPECT_STREQ(RegistrationTitle, "Brightwater Labs Tidemark Notes Registration...");

    std::strcpy(script.companyName, std::string(100, 'c').c_str());
    std::strcpy(script.productName, std::string(100, 'p').c_str());
    SetRegistrationTitle(&script);
    EXPECT_EQ(RegistrationTitle, std::string(100, 'c') + " " + std::string(18, 'p'));
}

} // namespace
