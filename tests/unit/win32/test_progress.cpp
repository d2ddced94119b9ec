// The program's dialog resources and the shared progress window made from
// dialog 117, in the test process (its resources are linked in).
#include "iscript/progress.h"
#include "iscript/uninstall/resource.h"
#include "unit/win32/dialog_probe.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

namespace
{

// The progress bar class must be registered before a dialog that contains one is created, or the
// creation of the dialog fails.
void InitProgressClass()
{
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
}

// One expected control: its identifier within the dialog, its window class and its initial text.
struct ControlCase {
    int id;
    const char *className;
    const char *text;
};

// A sample of each dialog's controls: the ones the program's code addresses
// by identifier, and the buttons whose texts the user sees.
TEST(ResourceDialogs, HoldTheirControls)
{
    InitProgressClass();
    const ControlCase newVersion[] = {
        {IDC_UPDATE_LINE1, "Static", ""},
        {IDC_UPDATE_LINE2, "Static", ""},
        {IDC_WEB_PAGE, "Button", "Connect to webpage"},
        {IDC_DOWNLOAD, "Button", "Download and install new version"},
    };
    const ControlCase progress[] = {{IDC_PROGRESS_BAR, "msctls_progress32", "Progress2"},
                                    {IDCANCEL, "Button", "Cancel"}};
    const ControlCase registration[] = {
        {IDC_FIRST_NAME, "Edit", ""},
        {IDC_LAST_NAME, "Edit", ""},
        {IDC_ADDRESS, "Edit", ""},
        {IDC_CITY, "Edit", ""},
        {IDC_STATE, "Edit", ""},
        {IDC_COUNTRY, "Edit", ""},
        {IDC_ZIP, "Edit", ""},
        {IDC_EMAIL, "Edit", ""},
        {IDC_PHONE, "Edit", ""},
        {IDC_HOW_FOUND, "Edit", ""},
        {IDC_AGE, "ComboBox", ""},
        {IDC_LIST_YES, "Button", "Yes!  I would like to be notified of updates or new releases."},
        {IDC_LIST_NO, "Button", "No!  I do not wish to be notified of updates or new releases."},
        {IDC_LIST_ALREADY, "Button", "Hey!  I'm already subscribed, but thanks for asking."},
        {IDOK, "Button", "Register Now!"},
        {IDCANCEL, "Button", "Don't Register"},
    };
    const ControlCase emailConfirm[] = {
        {IDC_EMAIL_AGAIN, "Edit", ""},
        {IDOK, "Button", "OK"},
        {IDCANCEL, "Button", "Cancel"},
    };
    const struct {
        int dialog;
        const ControlCase *controls;
        size_t count;
        const char *caption;
    } dialogs[] = {
        {IDD_NEW_VERSION, newVersion, sizeof newVersion / sizeof newVersion[0], ""},
        {IDD_PROGRESS, progress, sizeof progress / sizeof progress[0], "Please wait..."},
        {IDD_REGISTRATION, registration, sizeof registration / sizeof registration[0], ""},
        {IDD_EMAIL_CONFIRM, emailConfirm, sizeof emailConfirm / sizeof emailConfirm[0], ""},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.dialog);
        HWND dialog =
            CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(d.dialog), NULL, QuietDialogProc, 0);
        ASSERT_NE(nullptr, dialog);
        EXPECT_FALSE(IsWindowVisible(dialog));
        EXPECT_EQ(d.caption, TextOf(dialog));
        for (size_t i = 0; i < d.count; i++) {
            const ControlCase &c = d.controls[i];
            SCOPED_TRACE(c.id);
            HWND control = GetDlgItem(dialog, c.id);
            ASSERT_NE(nullptr, control);
            EXPECT_STRCASEEQ(c.className, ClassOf(control).c_str());
            EXPECT_EQ(c.text, TextOf(control));
        }
        DestroyWindow(dialog);
    }
}

TEST(ResourceIcons, HaveAnImageOfEachSize)
{
    HMODULE module = GetModuleHandleA(NULL);
    for (int id : {IDI_UNINSTALL, IDI_REGISTER, IDI_UPDATE}) {
        // An icon resource is a group directory that lists images, and each image is a separate
        // resource. The test therefore goes from the group to an image identifier and from there
        // to the bits.
        HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(id), (LPCSTR)RT_GROUP_ICON);
        ASSERT_NE(nullptr, group) << id;
        BYTE *directory = (BYTE *)LockResource(LoadResource(module, group));
        for (int size : {32, 16}) {
            SCOPED_TRACE(std::to_string(id) + " at " + std::to_string(size));
            // The lookup returns the closest match when the wanted size is absent, so a valid
            // identifier alone proves nothing; the width check below is what shows that the size
            // exists.
            int imageId = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
            HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(imageId), (LPCSTR)RT_ICON);
            ASSERT_NE(nullptr, image);
            BYTE *bits = (BYTE *)LockResource(LoadResource(module, image));
            // The width is compared and not the height, because the height in an icon's header
            // covers the colour image and the mask together, twice the visible height.
            EXPECT_EQ(size, ((BITMAPINFOHEADER *)bits)->biWidth);
            // Building an icon shows that the image data is usable as a whole and not just its
            // header.
            HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, image), TRUE, 0x00030000, size,
                                                  size, LR_DEFAULTCOLOR);
            EXPECT_NE(nullptr, icon);
            DestroyIcon(icon);
        }
    }
}

// Gives each test a freshly created window, so position, visibility and the last drawn percentage
// do not carry over from one test to the next.
class ProgressWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        InitProgressClass();
        ASSERT_EQ(1, ProgressCreate(GetModuleHandleA(NULL), NULL));
        ASSERT_NE(nullptr, ProgressWindow);
    }
    // Also runs after the test that has already destroyed the window, so a second destroy has to
    // be harmless.
    void TearDown() override { ProgressDestroy(); }

    // Reads the shared handle at each call and does not keep a copy, so it turns null once the
    // window is destroyed.
    HWND Window() { return (HWND)ProgressWindow; }
    int BarPosition() { return (int)SendDlgItemMessageA(Window(), PROGRESS_BAR, PBM_GETPOS, 0, 0); }
};

TEST_F(ProgressWindowTest, StartsHiddenAsAToolWindowWithTheFullRange)
{
    EXPECT_FALSE(IsWindowVisible(Window()));
    EXPECT_TRUE(GetWindowLongA(Window(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ("Please wait...", TextOf(Window()));
    // The limits start at -1, so a query that filled in nothing could not pass for a lower limit
    // of 0.
    PBRANGE range = {-1, -1};
    SendDlgItemMessageA(Window(), PROGRESS_BAR, PBM_GETRANGE, FALSE, (LPARAM)&range);
    EXPECT_EQ(0, range.iLow);
    // With 2000 positions, one percent is 20 positions; the expected values in the tests below
    // follow from that.
    EXPECT_EQ(2000, range.iHigh);
    EXPECT_EQ(0, BarPosition());
}

TEST_F(ProgressWindowTest, ShowCentresOnTheDesktopAndHideHides)
{
    RECT desktop, rect;
    GetWindowRect(GetDesktopWindow(), &desktop);
    ProgressShow(1);
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(Window()));
    GetWindowRect(Window(), &rect);
    // Half of the space left over goes to each side: on a desktop 1024 wide, a window 300 wide
    // starts at 362. The division is in whole pixels and must round as the tested code does.
    EXPECT_EQ(desktop.left + ((desktop.right - desktop.left) - (rect.right - rect.left)) / 2, rect.left);
    EXPECT_EQ(desktop.top + ((desktop.bottom - desktop.top) - (rect.bottom - rect.top)) / 2, rect.top);
    // A nonzero argument that is not 1 must hide the window, so the parameter is not a plain true
    // or false.
    ProgressShow(7);
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(Window()));
}

// The work that shows the window may handle no message for a while: the
// window and its bar are drawn by the show itself, nothing waits to be
// painted.
TEST_F(ProgressWindowTest, ShowPaintsTheWindowAtOnce)
{
    ProgressShow(1);
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_FALSE(GetUpdateRect(Window(), NULL, FALSE));
    EXPECT_FALSE(GetUpdateRect(GetDlgItem(Window(), PROGRESS_BAR), NULL, FALSE));
    ProgressShow(0);
}

int HeightOf(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    return rect.bottom - rect.top;
}

// 1 when the control lies wholly inside its window's client area.
bool InsideClient(HWND window, HWND control)
{
    RECT client, rect;
    GetClientRect(window, &client);
    GetWindowRect(control, &rect);
    MapWindowPoints(NULL, window, (POINT *)&rect, 2);
    return rect.left >= client.left && rect.top >= client.top && rect.right <= client.right &&
           rect.bottom <= client.bottom;
}

// Cancel shows only for the network's work, and only then does closing the
// window mean anything: during a removal it neither cancels nor hides.
TEST_F(ProgressWindowTest, CancelShowsOnlyWhileAllowedAndEndsTheWork)
{
    HWND cancel = GetDlgItem(Window(), IDCANCEL);
    ProgressShow(1);
    PumpMessages();
    const int plain = HeightOf(Window());
    EXPECT_FALSE(IsWindowVisible(cancel));

    SendMessageA(Window(), WM_CLOSE, 0, 0);
    SendMessageA(Window(), WM_COMMAND, IDCANCEL, 0);
    PumpMessages();
    EXPECT_EQ(0, ProgressCancelRequested());
    EXPECT_TRUE(IsWindowVisible(Window()));

    // The button, and the system menu's Close as the window system delivers it.
    for (UINT message : {WM_COMMAND, WM_SYSCOMMAND}) {
        SCOPED_TRACE(message);
        ProgressAllowCancel(1);
        EXPECT_TRUE(IsWindowVisible(cancel));
        EXPECT_GT(HeightOf(Window()), plain);
        EXPECT_TRUE(InsideClient(Window(), cancel));
        EXPECT_EQ(0, ProgressCancelRequested());
        EXPECT_EQ(0, ProgressPoll());
        PostMessageA(Window(), message, message == WM_COMMAND ? IDCANCEL : SC_CLOSE, 0);
        Sleep(PROGRESS_PUMP_INTERVAL_MS + 16);
        EXPECT_EQ(1, ProgressPoll()) << "the posted message is handled by the poll";
        EXPECT_EQ(1, ProgressCancelRequested());
        EXPECT_TRUE(IsWindowVisible(Window()));
        ProgressAllowCancel(0);
        EXPECT_FALSE(IsWindowVisible(cancel));
        EXPECT_EQ(plain, HeightOf(Window()));
    }
}

// The keys a user ends a dialog with press the shown Cancel, posted to the
// focused button or the window as the window system delivers them; while
// Cancel is hidden they end nothing.
TEST_F(ProgressWindowTest, EscEnterAndSpaceOnCancelEndTheWork)
{
    HWND cancel = GetDlgItem(Window(), IDCANCEL);
    ProgressShow(1);
    PumpMessages();
    const struct {
        WPARAM key;
        bool toButton;
    } cases[] = {
        {VK_ESCAPE, true}, {VK_RETURN, true}, {VK_SPACE, true}, {VK_ESCAPE, false}, {VK_RETURN, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "key " << c.key << (c.toButton ? " to the button" : " to the window"));
        for (int allowed : {0, 1}) {
            ProgressAllowCancel(allowed);
            EXPECT_EQ(allowed == 1, GetFocus() == cancel);
            HWND target = c.toButton ? cancel : Window();
            PostMessageA(target, WM_KEYDOWN, c.key, 1);
            PostMessageA(target, WM_KEYUP, c.key, 0xC0000001);
            Sleep(PROGRESS_PUMP_INTERVAL_MS + 16);
            EXPECT_EQ(allowed, ProgressPoll());
            EXPECT_EQ(allowed, ProgressCancelRequested());
        }
        ProgressAllowCancel(0);
    }
}

TEST_F(ProgressWindowTest, SetPercentMovesTheBar)
{
    // 12.5 percent gives 12.5 times 20, or 250. A repeated value keeps its position, 120 is held
    // at the upper end of 2000, and the return to 0 shows that the bar can go back.
    const struct {
        double percent;
        int position;
    } steps[] = {
        {12.5, 250}, {12.51, 250}, {50, 1000}, {50, 1000}, {120, 2000}, {0, 0},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(1, ProgressSetPercent(s.percent));
        EXPECT_EQ(s.position, BarPosition()) << s.percent;
    }
}

// The waiting messages are handled by the first call once the interval has
// passed since they last were, and not by the calls before that. A message
// posted right after a pump may still be handled at once when the test
// itself is held up for longer than the interval, so that half is tried a
// few times.
TEST_F(ProgressWindowTest, SetPercentPumpsOnceItsIntervalHasPassed)
{
    const DWORD past = PROGRESS_PUMP_INTERVAL_MS + 16; // a tick of the clock is at most 16 ms
    MSG message;
    bool skipped = false;
    for (int attempt = 0; attempt < 5 && !skipped; attempt++) {
        // The wait makes the next call pump and so restarts the interval. The message is then
        // posted, and a second call inside the interval should leave it in the queue.
        Sleep(past);
        ProgressSetPercent(10);
        PostMessageA(Window(), WM_NULL, 0, 0);
        ProgressSetPercent(10);
        // Peeking without removal shows whether the message is still waiting and leaves it for the
        // pump that the last call of this attempt must do.
        skipped = PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE) != 0;
        Sleep(past);
        // The percentage has not changed since the earlier calls, so the pumping cannot depend on
        // the bar being redrawn.
        ProgressSetPercent(10);
        EXPECT_FALSE(PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE)) << "left in the queue";
    }
    EXPECT_TRUE(skipped) << "every call pumped";
}

// Forward steps of less than one percent are not drawn; a step of one
// percent is, and so are steps back and both ends.
TEST_F(ProgressWindowTest, ForwardStepsBelowOnePercentAreNotDrawn)
{
    // The rows build on each other, since a step is measured from the last drawn value: 10.95 is
    // compared with 10 and skipped, 11 is drawn, and 11.9 is then compared with 11. The step from
    // 99.99 to 100 is tiny but reaches the end, so it is drawn. 99.99 would be 1999.8 and is cut
    // to 1999.
    const struct {
        double percent;
        int position;
    } steps[] = {
        {10, 200},     {10.5, 200}, {10.95, 200}, {11, 220}, {11.9, 220}, {10.5, 210},
        {99.99, 1999}, {100, 2000}, {0, 0},       {0.5, 0},  {1, 20},
    };
    for (const auto &s : steps) {
        ProgressSetPercent(s.percent);
        EXPECT_EQ(s.position, BarPosition()) << s.percent;
    }
}

// A removal advances the bar for every file: it moves on the first call once
// its interval has passed since the last move, and not on the calls before
// that. A call right after a move may still move it when the test is held
// up for longer than the interval, so that half is tried a few times.
TEST_F(ProgressWindowTest, AdvanceMovesTheBarOnceItsIntervalHasPassed)
{
    const DWORD past = PROGRESS_MOVE_INTERVAL_MS + 16; // a tick of the clock is at most 16 ms
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; attempt++) {
        Sleep(past);
        EXPECT_EQ(1, ProgressAdvance(10));
        EXPECT_EQ(200, BarPosition()) << "the first call after the interval";
        ProgressAdvance(50);
        held = BarPosition() == 200;
        Sleep(past);
        ProgressAdvance(60);
        EXPECT_EQ(1200, BarPosition()) << "once the interval has passed again";
    }
    EXPECT_TRUE(held) << "every call moved the bar";
}

TEST_F(ProgressWindowTest, OperationsAfterDestroyDoNothing)
{
    // Kept because the shared handle is null after the destroy, and the old value is needed to ask
    // Windows whether the window is really gone.
    HWND window = Window();
    EXPECT_EQ(1, ProgressDestroy());
    EXPECT_EQ(nullptr, ProgressWindow);
    EXPECT_FALSE(IsWindow(window));
    // With no window left the calls still report success, so a caller need not check whether the
    // progress window exists.
    EXPECT_EQ(1, ProgressShow(1));
    EXPECT_EQ(1, ProgressSetPercent(40));
}

} // namespace
