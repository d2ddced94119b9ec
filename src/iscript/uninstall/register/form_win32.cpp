// The registration's two dialogs: the form (1004), which shows the stored
// answers, keeps at most one of the three news boxes checked and takes the
// answers only when they pass its checks, and the confirmation (1006), which
// asks for the e-mail address once more. Each closes itself by sending
// WM_CLOSE with its result in lParam.
#include "iscript/uninstall/register/register.h"
#include "basalt/text.h"
#include "iscript/program.h"
#include "iscript/uninstall/register/resource.h"
#include <windows.h>

enum { DIALOG_REFUSED = 0, DIALOG_ACCEPTED = 1 };

static const char TooLongAnswer[] = "One of your answers is too long. Please shorten it.";

// The news boxes in the order they are read: a later box overrides an
// earlier one, though the form lets only one be checked.
static const struct {
    int box;
    int answer;
} ListBoxes[] = {{IDC_LIST_YES, LIST_YES}, {IDC_LIST_ALREADY, LIST_ALREADY}, {IDC_LIST_NO, LIST_NO}};

static void CloseDialog(HWND dialog, int button, int result)
{
    SendMessageA(dialog, WM_CLOSE, (WPARAM)button, (LPARAM)result);
}

static void ShowProfile(HWND dialog, const UserProfile *profile)
{
    for (const auto &list : ListBoxes)
        SetCheckState(dialog, list.box, CHECK_CLEAR);
    if (profile->listServer < LIST_YES)
        EnableItem(dialog, IDC_LIST_ALREADY, 0); // "already subscribed" only after an earlier answer
    for (const auto &list : ListBoxes)
        if (profile->listServer == list.answer)
            SetCheckState(dialog, list.box, CHECK_CHECKED);
    for (const ProfileField &field : ProfileFields)
        if (field.control)
            SetEditText(dialog, field.control, ProfileText(profile, &field), field.size - 1);
    FillCombo(dialog, IDC_AGE, AgeRanges);
    // A stored age that is no entry leaves "----", or the first entry it begins.
    if (profile->age[0])
        SelectComboText(dialog, IDC_AGE, profile->age);
    else
        SetComboSelection(dialog, IDC_AGE, 0);
}

// 1 when every answer fitted its field.
static int ReadProfile(HWND dialog, UserProfile *profile)
{
    profile->listServer = LIST_NO_ANSWER;
    for (const auto &list : ListBoxes) {
        int state;
        GetCheckState(dialog, list.box, &state);
        if (state == CHECK_CHECKED)
            profile->listServer = list.answer;
    }
    int whole = 1;
    for (const ProfileField &field : ProfileFields)
        if (field.control && !GetItemText(dialog, field.control, ProfileText(profile, &field), field.size))
            whole = 0;
    profile->age[0] = 0;
    GetComboSelectionText(dialog, IDC_AGE, profile->age, sizeof profile->age);
    ProfileStripControls(profile);
    return whole;
}

static void Introduce(HWND dialog, HWND over)
{
    SetWindowTextA(dialog, RegistrationTitle);
    CenterWindow(dialog, over);
    SetForegroundWindow(dialog);
}

static INT_PTR CALLBACK RegistrationFormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        ShowProfile(dialog, &CurrentProfile);
        Introduce(dialog, GetParent(dialog));
        return FALSE;
    case WM_CLOSE: EndDialog(dialog, (short)LOWORD(lParam)); return TRUE;
    case WM_COMMAND: break;
    default: return FALSE;
    }
    int control = LOWORD(wParam);
    if (control == IDOK) {
        // The answers stay in memory even when a check refuses them. An edit
        // counts characters, a field bytes: an answer of letters outside
        // ASCII may fit the one and not the other.
        const char *problem =
            ReadProfile(dialog, &CurrentProfile) ? ProfileProblem(&CurrentProfile) : TooLongAnswer;
        if (problem) {
            ShowNotice(problem, RegistrationTitle);
        } else {
            ProfileSave(&CurrentProfile);
            CloseDialog(dialog, IDOK, DIALOG_ACCEPTED);
        }
        return TRUE;
    }
    if (control == IDCANCEL) {
        if (AskYesNo("Are you sure you don't want to register?", RegistrationTitle))
            CloseDialog(dialog, IDCANCEL, DIALOG_REFUSED);
        return TRUE;
    }
    for (const auto &list : ListBoxes) {
        if (control != list.box)
            continue;
        // The box has toggled itself: it alone keeps its new state.
        int state;
        GetCheckState(dialog, control, &state);
        for (const auto &other : ListBoxes)
            SetCheckState(dialog, other.box, CHECK_CLEAR);
        SetCheckState(dialog, control, state);
        return TRUE;
    }
    return FALSE;
}

static INT_PTR CALLBACK EmailConfirmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: Introduce(dialog, NULL); return FALSE;
    case WM_CLOSE: EndDialog(dialog, (short)LOWORD(lParam)); return TRUE;
    case WM_COMMAND: break;
    default: return FALSE;
    }
    if (LOWORD(wParam) == IDOK) {
        char again[CONFIRM_TEXT_SIZE];
        GetItemText(dialog, IDC_EMAIL_AGAIN, again, sizeof again);
        if (TextEqualNoCase(again, CurrentProfile.email))
            CloseDialog(dialog, IDOK, DIALOG_ACCEPTED);
        else
            ShowNotice("The email address you entered does not match, please check your email address again",
                       RegistrationTitle);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        CloseDialog(dialog, IDCANCEL, DIALOG_REFUSED);
        return TRUE;
    }
    return FALSE;
}

// A dialog that cannot be made (-1) counts as refused: nothing is sent
// without the user's answer.
static int ShowDialog(int resource, WindowHandle owner, DLGPROC procedure)
{
    INT_PTR result =
        DialogBoxParamA((HINSTANCE)ProgramInstance(), MAKEINTRESOURCEA(resource), (HWND)owner, procedure, 0);
    return result == DIALOG_ACCEPTED;
}

int ShowRegistrationForm(WindowHandle owner)
{
    return ShowDialog(IDD_REGISTRATION, owner, RegistrationFormProc);
}

int ShowEmailConfirmation(WindowHandle owner)
{
    return ShowDialog(IDD_EMAIL_CONFIRM, owner, EmailConfirmProc);
}
