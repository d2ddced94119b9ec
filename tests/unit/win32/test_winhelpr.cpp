// Control and window helpers on real windows of the test process: a popup
// "dialog" with a combo box, a three-state check box, an edit, a progress bar
// and a probe control whose answers the tests choose.
#include "basalt/winhelpr.h"
#include "basalt/diag.h"
#include "unit/portable/log_capture.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

namespace
{

// Control identifiers within the dialog. ID_ABSENT is given to no control and serves the tests of
// a missing one.
enum { ID_COMBO = 100, ID_CHECK = 101, ID_EDIT = 102, ID_BAR = 103, ID_PROBE = 104, ID_ABSENT = 999 };
// Lies in the range from WM_USER up that is left to a window class for its own messages, so it
// cannot clash with a system message.
enum { WM_PROBE_COUNT = WM_USER + 1 };

// What the probe control answers to BM_GETCHECK, and what it was last sent.
LRESULT ProbeCheckAnswer = 0;
WPARAM ProbeLastSetCheck = 0;
int ProbeCounted = 0;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BM_GETCHECK: return ProbeCheckAnswer;
    case BM_SETCHECK: ProbeLastSetCheck = wParam; return 0;
    case WM_PROBE_COUNT: ProbeCounted++; return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Eleven entries, indexes 0 to 10, ended by NULL. The tests use these indexes directly, so a
// changed order changes their expected values.
const char *const AGES[] = {"----",     "12 or under", "13 to 17", "18 to 20", "21 to 24",   "25 to 29",
                            "30 to 34", "35 to 39",    "40 to 49", "50 to 59", "60 or over", NULL};

// Removes what is waiting in the thread's queue without dispatching it, so leftovers of creating
// or destroying windows do not reach a later test.
void DrainQueue()
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
    }
}

RECT WindowRect(HWND window)
{
    // Stays all zero when GetWindowRect fails, for example on a destroyed window.
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    return rect;
}

class WinHelperTest : public LoggedTest
{
  protected:
    HWND dialog = NULL;

    static void SetUpTestSuite()
    {
        // The progress bar's class belongs to the common controls and has to be registered before
        // a window of it can be created.
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&classes);
        // Registered once for the whole suite; both the popups and the probe child are created
        // from this class.
        WNDCLASSA probe = {};
        probe.lpfnWndProc = ProbeProc;
        probe.hInstance = GetModuleHandleA(NULL);
        probe.lpszClassName = "WinHelperProbe";
        RegisterClassA(&probe);
    }

    // For a child window the menu argument carries the control identifier, by which the helpers
    // find it. The height of 200 matters to the combo box, where it includes the list that drops
    // down.
    HWND Child(const char *className, DWORD style, int id)
    {
        return CreateWindowA(className, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 200, dialog,
                             (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    }

    // A plain popup has no caption or border and is not shown, so its window rectangle is exactly
    // the position and size asked for.
    HWND Popup(int x, int y, int width, int height)
    {
        return CreateWindowExA(0, "WinHelperProbe", "", WS_POPUP, x, y, width, height, NULL, NULL,
                               GetModuleHandleA(NULL), NULL);
    }

    void SetUp() override
    {
        dialog = Popup(0, 0, 300, 300);
        ASSERT_NE(nullptr, dialog);
        ASSERT_NE(nullptr, Child("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, ID_COMBO));
        ASSERT_NE(nullptr, Child("BUTTON", BS_AUTO3STATE, ID_CHECK));
        ASSERT_NE(nullptr, Child("EDIT", ES_AUTOHSCROLL, ID_EDIT));
        ASSERT_NE(nullptr, Child(PROGRESS_CLASSA, 0, ID_BAR));
        ASSERT_NE(nullptr, Child("WinHelperProbe", 0, ID_PROBE));
        DrainQueue();
        ProbeCounted = 0;
    }

    void TearDown() override
    {
        // Destroys the child controls along with their parent.
        DestroyWindow(dialog);
        DrainQueue();
        LoggedTest::TearDown();
    }

    // Gives CB_ERR, which is -1, while no entry is selected.
    int Selection() { return (int)SendDlgItemMessageA(dialog, ID_COMBO, CB_GETCURSEL, 0, 0); }
    int BarPosition() { return (int)SendDlgItemMessageA(dialog, ID_BAR, PBM_GETPOS, 0, 0); }
};

TEST(ProgressPosition, ScalesPercentToTwentiethsTruncatedAndClamped)
{
    // The position is the percentage times 20, cut to a whole number: 0.049 gives 0.98 and so 0,
    // while 99.99 gives 1999.8 and so 1999. Values outside 0 to 100 end at 0 or 2000.
    const struct {
        double percent;
        int position;
    } cases[] = {
        {-5, 0}, {0, 0}, {0.049, 0}, {0.05, 1}, {50.5, 1010}, {99.99, 1999}, {100, 2000}, {250, 2000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.position, ProgressPosition(c.percent)) << c.percent;
}

TEST_F(WinHelperTest, ProgressBarIsResetToTheFullRangeAndSetByPercent)
{
    // Starts from a different range and a position other than 0, so the reset has to change both
    // to pass.
    SendDlgItemMessageA(dialog, ID_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendDlgItemMessageA(dialog, ID_BAR, PBM_SETPOS, 40, 0);
    EXPECT_EQ(1, ResetProgressBar(dialog, ID_BAR));
    PBRANGE range = {-1, -1};
    SendDlgItemMessageA(dialog, ID_BAR, PBM_GETRANGE, FALSE, (LPARAM)&range);
    EXPECT_EQ(0, range.iLow);
    EXPECT_EQ(2000, range.iHigh);
    EXPECT_EQ(0, BarPosition());

    EXPECT_EQ(1, SetProgressBarPercent(dialog, ID_BAR, 50.5));
    EXPECT_EQ(1010, BarPosition());
    SetProgressBarPercent(dialog, ID_BAR, 250);
    EXPECT_EQ(2000, BarPosition());
    SetProgressBarPercent(dialog, ID_BAR, -5);
    EXPECT_EQ(0, BarPosition());
}

TEST_F(WinHelperTest, CheckStatesOutsideZeroToTwoBecomeClear)
{
    const struct {
        LRESULT reported;
        int read;
    } reads[] = {
        {BST_UNCHECKED, 0}, {BST_CHECKED, 1}, {BST_INDETERMINATE, 2}, {3, 0}, {-1, 0}, {0x10, 0},
    };
    for (const auto &c : reads) {
        ProbeCheckAnswer = c.reported;
        int state = -7;
        EXPECT_EQ(1, GetCheckState(dialog, ID_PROBE, &state));
        EXPECT_EQ(c.read, state) << "reported " << c.reported;
    }
    const struct {
        int requested;
        WPARAM sent;
    } writes[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}, {-1, 0}};
    for (const auto &c : writes) {
        ProbeLastSetCheck = 99;
        EXPECT_EQ(1, SetCheckState(dialog, ID_PROBE, c.requested));
        EXPECT_EQ(c.sent, ProbeLastSetCheck) << "requested " << c.requested;
    }

    int state = -7;
    SetCheckState(dialog, ID_CHECK, CHECK_INDETERMINATE);
    GetCheckState(dialog, ID_CHECK, &state);
    EXPECT_EQ(CHECK_INDETERMINATE, state);
    SetCheckState(dialog, ID_CHECK, 7);
    GetCheckState(dialog, ID_CHECK, &state);
    EXPECT_EQ(CHECK_CLEAR, state);
}

TEST_F(WinHelperTest, EditTextIsLimitedSelectedAndReadBounded)
{
    EXPECT_EQ(1, SetEditText(dialog, ID_EDIT, "Jane Doe", 5));
    EXPECT_EQ(5, (int)SendDlgItemMessageA(dialog, ID_EDIT, EM_GETLIMITTEXT, 0, 0));
    DWORD start = 99, end = 99;
    SendDlgItemMessageA(dialog, ID_EDIT, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(0u, start);
    EXPECT_EQ(8u, end);

    char buffer[8];
    memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(0, GetItemText(dialog, ID_EDIT, buffer, 5)) << "cut to the buffer";
    EXPECT_STREQ("Jane", buffer);
    EXPECT_EQ('X', buffer[5]);

    // The edit counts characters, the buffer bytes: UTF-8 text is cut whole.
    SetEditText(dialog, ID_EDIT, "Jos\xC3\xA9", 4);
    memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(0, GetItemText(dialog, ID_EDIT, buffer, 5));
    EXPECT_STREQ("Jos", buffer);
    EXPECT_EQ(1, GetItemText(dialog, ID_EDIT, buffer, 6));
    EXPECT_STREQ("Jos\xC3\xA9", buffer);

    EXPECT_EQ(0, SetEditText(dialog, ID_ABSENT, "Jane", 5));
}

TEST_F(WinHelperTest, SelectComboTextNeedsAnExactEntry)
{
    ASSERT_EQ(1, FillCombo(dialog, ID_COMBO, AGES));
    // A result of 0 does not mean that the selection is unchanged. The search by beginning moves
    // it first, and the exact comparison decides the result only afterwards.
    const struct {
        const char *text;
        int result;
        int selected;
    } cases[] = {
        {"13 to 17", 1, 2},    {"----", 1, 0},
        {"60 or over", 1, 10}, {"99", 0, 5}, // nothing begins with it: the selection stays
        {"12", 0, 1},                        // only a beginning: its first entry stays selected
        {"13 TO 17", 0, 2},                  // the list ignores case, the comparison does not
    };
    for (const auto &c : cases) {
        // Every case starts from entry 5, which no text in the table matches, so an untouched
        // selection can be told from a moved one.
        SendDlgItemMessageA(dialog, ID_COMBO, CB_SETCURSEL, 5, 0);
        EXPECT_EQ(c.result, SelectComboText(dialog, ID_COMBO, c.text)) << c.text;
        EXPECT_EQ(c.selected, Selection()) << c.text;
    }
}

TEST_F(WinHelperTest, ComboFillAndReadBack)
{
    // A list with nothing but its terminator: filling from it returns 0 and leaves the combo box
    // empty.
    const char *const none[] = {NULL};
    EXPECT_EQ(0, FillCombo(dialog, ID_COMBO, none));
    EXPECT_EQ(0, (int)SendDlgItemMessageA(dialog, ID_COMBO, CB_GETCOUNT, 0, 0));
    int index = -3;
    EXPECT_EQ(0, GetComboSelection(dialog, ID_COMBO, &index));
    // Without a selection the index becomes 0, the same as for the first entry. Only the return
    // value tells the two apart.
    EXPECT_EQ(0, index);
    char text[20] = "";
    EXPECT_EQ(0, GetComboSelectionText(dialog, ID_COMBO, text, sizeof text));

    EXPECT_EQ(1, FillCombo(dialog, ID_COMBO, AGES));
    EXPECT_EQ(11, (int)SendDlgItemMessageA(dialog, ID_COMBO, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(1, SetComboSelection(dialog, ID_COMBO, 3));
    EXPECT_EQ(1, GetComboSelection(dialog, ID_COMBO, &index));
    EXPECT_EQ(3, index);
    EXPECT_EQ(1, GetComboSelectionText(dialog, ID_COMBO, text, sizeof text));
    EXPECT_STREQ("18 to 20", text);

    // "12 or under" needs 12 bytes; a smaller buffer is refused untouched.
    memset(text, 'X', sizeof text);
    EXPECT_EQ(0, GetComboItemText(dialog, ID_COMBO, 1, text, 11));
    EXPECT_EQ('X', text[0]);
    EXPECT_EQ(1, GetComboItemText(dialog, ID_COMBO, 1, text, 12));
    EXPECT_STREQ("12 or under", text);
    // The valid indexes end at 10, so 11 is the first one refused, here for reading and below for
    // selecting.
    EXPECT_EQ(0, GetComboItemText(dialog, ID_COMBO, 11, text, sizeof text));
    EXPECT_EQ(0, SetComboSelection(dialog, ID_COMBO, 11));

    EXPECT_EQ(1, ClearCombo(dialog, ID_COMBO));
    EXPECT_EQ(0, (int)SendDlgItemMessageA(dialog, ID_COMBO, CB_GETCOUNT, 0, 0));
}

TEST_F(WinHelperTest, FillingAMissingComboIsFatal)
{
    StartLog(DIAG_NO_MESSAGE_BOX);
    EXPECT_EXIT_LOGGED(
        {
            StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
            FillCombo(dialog, ID_ABSENT, AGES);
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = LogContent();
    EXPECT_NE(std::string::npos, text.find("ASSERT:TempHWND is NULL")) << text;
    EXPECT_NE(std::string::npos, text.find("(winhelpr/")) << text;
}

TEST_F(WinHelperTest, CenterWindowTruncatesTowardZero)
{
    // The reference covers 100 to 300 across and 100 to 150 down. The window's left edge is 100 +
    // (200 - 301) / 2 = 100 - 50 = 50, its top 100 + (50 - 101) / 2 = 100 - 25 = 75. Rounding down
    // instead would give 49 and 74.
    HWND reference = Popup(100, 100, 200, 50);
    HWND window = Popup(0, 0, 301, 101);
    EXPECT_EQ(1, CenterWindow(window, reference));
    RECT rect = WindowRect(window);
    EXPECT_EQ(50, rect.left);
    EXPECT_EQ(75, rect.top);
    EXPECT_EQ(301, rect.right - rect.left);
    EXPECT_EQ(101, rect.bottom - rect.top);

    // Over a reference near the desktop's top-left corner the centred corner
    // would lie off the desktop: the window stays where it is.
    MoveWindow(reference, 0, 0, 200, 50, FALSE);
    // The corner now works out at -50, -25, so the position from the first call is expected again.
    CenterWindow(window, reference);
    rect = WindowRect(window);
    EXPECT_EQ(50, rect.left);
    EXPECT_EQ(75, rect.top);

    RECT desktop = WindowRect(GetDesktopWindow());
    // Without a reference window the desktop's rectangle takes its place.
    CenterWindow(window, NULL);
    rect = WindowRect(window);
    EXPECT_EQ(desktop.left + ((desktop.right - desktop.left) - 301) / 2, rect.left);
    EXPECT_EQ(desktop.top + ((desktop.bottom - desktop.top) - 101) / 2, rect.top);
    DestroyWindow(window);
    DestroyWindow(reference);
}

TEST_F(WinHelperTest, MoveWindowOnScreenKeepsToTheDesktop)
{
    RECT desktop = WindowRect(GetDesktopWindow());
    // Each case uses a new window of 40 by 30 at 5, 5, a position that no row asks for, so a
    // window left alone is recognised. The last row shows that a refused position also keeps the
    // new size from being applied.
    const struct {
        int x, y, width, height;
        bool moved;
        int expectWidth, expectHeight;
    } cases[] = {
        {10, 20, 0, 0, true, 40, 30},
        {10, 20, 60, 70, true, 60, 70},
        {10, 20, 60, 0, true, 40, 30},                       // both sizes needed to resize
        {desktop.right, desktop.bottom, 0, 0, true, 40, 30}, // the edges count as on it
        {desktop.left - 1, 20, 0, 0, false, 40, 30},
        {10, desktop.top - 1, 0, 0, false, 40, 30},
        {desktop.right + 1, 20, 0, 0, false, 40, 30},
        {10, desktop.bottom + 1, 60, 70, false, 40, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        HWND window = Popup(5, 5, 40, 30);
        // The result is 1 even when the target is off the desktop and the window stays put, so a
        // caller cannot learn from it whether the window moved.
        EXPECT_EQ(1, MoveWindowOnScreen(window, c.x, c.y, c.width, c.height));
        RECT rect = WindowRect(window);
        EXPECT_EQ(c.moved ? c.x : 5, rect.left);
        EXPECT_EQ(c.moved ? c.y : 5, rect.top);
        EXPECT_EQ(c.expectWidth, rect.right - rect.left);
        EXPECT_EQ(c.expectHeight, rect.bottom - rect.top);
        DestroyWindow(window);
    }
}

TEST_F(WinHelperTest, PumpMessagesDispatchesUpToCloseOrQuit)
{
    HWND probe = GetDlgItem(dialog, ID_PROBE);
    for (UINT stop : {(UINT)WM_QUIT, (UINT)WM_CLOSE}) {
        SCOPED_TRACE(stop);
        ProbeCounted = 0;
        PostMessageA(probe, WM_PROBE_COUNT, 0, 0);
        PostMessageA(probe, WM_PROBE_COUNT, 0, 0);
        PostMessageA(probe, stop, 0, 0);
        PostMessageA(probe, WM_PROBE_COUNT, 0, 0);
        EXPECT_EQ(1, PumpMessages());
        EXPECT_EQ(2, ProbeCounted);
        MSG message;
        ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
        EXPECT_EQ(stop, message.message);
        EXPECT_EQ(1, PumpMessages());
        EXPECT_EQ(3, ProbeCounted);
        EXPECT_FALSE(PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE));
    }
}

} // namespace
