// The program's dialogs laid out for the system's dialog font: each template
// asks for "MS Shell Dlg" with DS_SHELLFONT, and every text a control shows
// fits its control, measured with the font the dialog was created with, as
// does every control the dialog itself. Texts that the program sets at run
// time are measured with the example product's names.
#include "iscript/uninstall/register/register.h"
#include "iscript/uninstall/resource.h"
#include "iscript/uninstall/update/update.h"
#include "unit/win32/dialog_probe.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

// Room that the controls' own drawing takes beside their text, in pixels at
// 96 dots per inch: a push button's edge and focus frame on each side, a
// check box's box and the gap after it, a group box caption's indent and
// the gap on each side of it.
enum { BUTTON_EDGE = 4, CHECK_BOX = 13, CHECK_GAP = 5, GROUP_INDENT = 8, CAPTION_PADDING = 8 };

const char SampleRegistrationTitle[] = "Brightwater Labs Tidemark Notes Registration...";
const char SampleUpdateLine1[] = "A new version of Brightwater Labs Tidemark Notes is available!";
const char SampleUpdateLine2[] = "Current version 2.1 - New version 2.2";

int Scaled(int pixels)
{
    HDC screen = GetDC(NULL);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(NULL, screen);
    return MulDiv(pixels, dpi, 96);
}

// The rectangle DrawText needs for the text in the window's font, wrapped at
// width when wrap is set.
SIZE Measure(HWND window, HFONT font, const std::string &text, UINT flags, int width)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rect = {0, 0, width, 0};
    DrawTextA(dc, text.c_str(), -1, &rect, flags | DT_CALCRECT | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    SIZE size = {rect.right - rect.left, rect.bottom - rect.top};
    return size;
}

struct Room {
    int width;
    int height;
    UINT flags; // DT_... that the control draws its text with
};

// Where a control draws its text, or width 0 for a control that shows none
// of its own (edits, combo boxes, progress bars).
Room RoomFor(HWND control)
{
    RECT client;
    GetClientRect(control, &client);
    LONG style = GetWindowLongA(control, GWL_STYLE);
    std::string kind = ClassOf(control);
    Room room = {0, client.bottom, 0};
    if (kind == "Static") {
        LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP)
            return room;
        room.width = client.right;
        room.flags = (type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK) |
                     (style & SS_NOPREFIX ? DT_NOPREFIX : 0);
    } else if (kind == "Button") {
        LONG type = style & BS_TYPEMASK;
        room.flags = style & BS_MULTILINE ? DT_WORDBREAK : DT_SINGLELINE;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            room.width = client.right - 2 * Scaled(BUTTON_EDGE);
            room.height = client.bottom - Scaled(2);
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                   type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE) {
            room.width = client.right - Scaled(CHECK_BOX + CHECK_GAP);
        } else if (type == BS_GROUPBOX) {
            room.width = client.right - 2 * Scaled(GROUP_INDENT);
            room.flags = DT_SINGLELINE;
        }
    }
    return room;
}

// The caption's room: the window less its frame and the caption buttons.
int CaptionRoom(HWND dialog)
{
    RECT window;
    GetWindowRect(dialog, &window);
    LONG style = GetWindowLongA(dialog, GWL_STYLE);
    LONG exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
    int tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
    int room = window.right - window.left - 2 * GetSystemMetrics(SM_CXDLGFRAME) - Scaled(CAPTION_PADDING);
    if (style & WS_SYSMENU)
        room -= GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE);
    return room;
}

HFONT CaptionFont(HWND dialog)
{
    NONCLIENTMETRICSA metrics;
    ZeroMemory(&metrics, sizeof metrics);
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    int tool = (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    return CreateFontIndirectA(tool ? &metrics.lfSmCaptionFont : &metrics.lfCaptionFont);
}

// The face name and style of a dialog template (DLGTEMPLATEEX when its
// signature says so).
struct TemplateFont {
    bool extended;
    DWORD style;
    std::wstring face;
};

const WORD *SkipNameOrOrdinal(const WORD *at)
{
    if (*at == 0xFFFF)
        return at + 2;
    while (*at)
        at++;
    return at + 1;
}

TemplateFont ReadTemplateFont(int id)
{
    TemplateFont font = {false, 0, L""};
    HMODULE module = GetModuleHandleA(NULL);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), (LPCSTR)RT_DIALOG);
    if (!found)
        return font;
    const WORD *words = (const WORD *)LockResource(LoadResource(module, found));
    font.extended = words[0] == 1 && words[1] == 0xFFFF;
    if (!font.extended)
        return font;
    // dlgVer, signature, helpID (2 words), exStyle (2), style (2), cDlgItems,
    // x, y, cx, cy; then menu, class, title; then the font.
    font.style = *(const DWORD *)(words + 6);
    const WORD *at = SkipNameOrOrdinal(SkipNameOrOrdinal(SkipNameOrOrdinal(words + 13)));
    if (font.style & DS_SETFONT)
        font.face = (const wchar_t *)(at + 3); // point size, weight, italic and character set
    return font;
}

struct DialogCase {
    int id;
    const char *caption;                             // as the program sets it, or null for the template's
    std::vector<std::pair<int, const char *>> texts; // controls the program fills in
};

void PrintTo(const DialogCase &dialog, std::ostream *out)
{
    *out << "dialog " << dialog.id;
}

class Dialogs : public ::testing::TestWithParam<DialogCase>
{
  protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&classes);
    }
    void SetUp() override
    {
        dialog = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(GetParam().id), NULL,
                                    QuietDialogProc, 0);
        ASSERT_NE(nullptr, dialog);
        if (GetParam().caption)
            SetWindowTextA(dialog, GetParam().caption);
        for (const auto &text : GetParam().texts)
            SetDlgItemTextA(dialog, text.first, text.second);
        font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    }
    void TearDown() override
    {
        if (dialog)
            DestroyWindow(dialog);
    }

    std::vector<HWND> Controls()
    {
        std::vector<HWND> controls;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            controls.push_back(child);
        return controls;
    }

    HWND dialog = NULL;
    HFONT font = NULL;
};

TEST_P(Dialogs, AskForTheShellFont)
{
    TemplateFont font = ReadTemplateFont(GetParam().id);
    EXPECT_TRUE(font.extended);
    EXPECT_EQ(DS_SHELLFONT, font.style & DS_SHELLFONT);
    EXPECT_TRUE(font.face == L"MS Shell Dlg");
}

TEST_P(Dialogs, ControlsLieInsideTheDialog)
{
    RECT client;
    GetClientRect(dialog, &client);
    for (HWND control : Controls()) {
        // A control that the program shows later (the progress window's
        // Cancel, in a window it makes taller) is checked where it shows.
        if (!(GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE))
            continue;
        RECT rect;
        GetWindowRect(control, &rect);
        MapWindowPoints(NULL, dialog, (POINT *)&rect, 2);
        SCOPED_TRACE(GetDlgCtrlID(control));
        EXPECT_GE(rect.left, client.left);
        EXPECT_GE(rect.top, client.top);
        EXPECT_LE(rect.right, client.right);
        EXPECT_LE(rect.bottom, client.bottom);
    }
}

TEST_P(Dialogs, EveryTextFitsItsControl)
{
    for (HWND control : Controls()) {
        std::string text = TextOf(control);
        Room room = RoomFor(control);
        if (text.empty() || room.width == 0)
            continue;
        SCOPED_TRACE("\"" + text + "\"");
        SIZE needed = Measure(control, font, text, room.flags, room.width);
        EXPECT_LE(needed.cx, room.width);
        EXPECT_LE(needed.cy, room.height);
    }
}

TEST_P(Dialogs, CaptionFitsTheTitleBar)
{
    std::string caption = TextOf(dialog);
    HFONT captionFont = CaptionFont(dialog);
    SIZE needed = Measure(dialog, captionFont, caption, DT_SINGLELINE | DT_NOPREFIX, 0);
    DeleteObject(captionFont);
    EXPECT_LE(needed.cx, CaptionRoom(dialog)) << caption;
}

// The age ranges of the form's list, in the list's own width beside its
// drop-down button.
TEST(RegistrationForm, AgeRangesFitTheList)
{
    HWND dialog = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_REGISTRATION), NULL,
                                     QuietDialogProc, 0);
    ASSERT_NE(nullptr, dialog);
    HWND list = GetDlgItem(dialog, IDC_AGE);
    RECT client;
    GetClientRect(list, &client);
    HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    int room = client.right - GetSystemMetrics(SM_CXVSCROLL) - 2 * Scaled(BUTTON_EDGE);
    for (int i = 0; AgeRanges[i]; i++)
        EXPECT_LE(Measure(list, font, AgeRanges[i], DT_SINGLELINE, 0).cx, room) << AgeRanges[i];
    DestroyWindow(dialog);
}

const DialogCase DialogCases[] = {
    {IDD_NEW_VERSION,
     UPDATE_TITLE,
     {{IDC_UPDATE_LINE1, SampleUpdateLine1}, {IDC_UPDATE_LINE2, SampleUpdateLine2}}},
    {IDD_PROGRESS, nullptr, {}},
    {IDD_REGISTRATION, SampleRegistrationTitle, {}},
    {IDD_EMAIL_CONFIRM, SampleRegistrationTitle, {}},
};

INSTANTIATE_TEST_SUITE_P(Program, Dialogs, ::testing::ValuesIn(DialogCases),
                         [](const ::testing::TestParamInfo<DialogCase> &info) {
                             return "Dialog" + std::to_string(info.param.id);
                         });

} // namespace
