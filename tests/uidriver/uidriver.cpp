// uidriver: drives the windows of other processes from the command line and
// writes what it saw and did into a transcript, one event a line.
//
//   uidriver.exe --transcript FILE [--timeout SECONDS] STEP...
//
// Steps (run in order; SECONDS of --timeout, default 30, bounds each wait):
//   wait:CAPTION          wait for a visible top-level window with exactly this
//                         caption, make it the current window and record it
//   next:CAPTION          the same, for a window other than the current one
//                         (a message box over a dialog of the same caption)
//   find:CAPTION          wait for such a window and make it current without
//                         reading its controls (its thread may be busy and
//                         answer no message, as in a network wait)
//   hidden:               wait until the current window is closed or hidden
//   shot:FILE             save what the screen shows of the current window
//                         (title bar and frame included) as a 24-bit BMP; it
//                         needs a display, a null driver shows nothing
//   press:TEXT            press the current window's button whose text, with
//                         '&' removed, is TEXT (posted BM_CLICK)
//   close:                close the current window from its system menu
//                         (posted WM_SYSCOMMAND SC_CLOSE)
//   key:NAME              press and release the key NAME (escape, enter or
//                         space) on the current window's focused control
//                         (posted WM_KEYDOWN and WM_KEYUP; the window itself
//                         when its thread names no focus)
//   type:ID=TEXT          set the text of the current window's control ID
//   tick:ID               click the current window's check box ID
//   select:ID=TEXT        select the entry TEXT (case ignored, as the combo
//                         box compares) in the current window's combo box ID
//                         and tell the dialog (CBN_SELCHANGE)
//   gone:CAPTION          wait until no visible window has this caption
//   absent:CAPTION:SECS   fail if a window with this caption shows within SECS
//   exit:PATTERN          wait until every process whose image name matches
//                         PATTERN ('*' and '?', case ignored) has ended, and
//                         record each exit code; the owners of windows met in
//                         wait steps are held open, so their codes are known
//                         even when they end before this step
//   appear:PATTERN        wait until a process whose image name matches
//                         PATTERN runs, and hold it open (polled every few
//                         milliseconds, so that a short-lived process started
//                         after this step began is still caught)
//   nowindow:PATTERNS     wait until a process whose image name matches one of
//                         the comma-separated PATTERNS has appeared and every
//                         such process has ended, and fail as soon as one of
//                         them shows a visible top-level window; each exit
//                         code is recorded
//   move:X,Y              move the current window's top-left corner to X,Y;
//                         the step ends when the window's own thread has
//                         handled the move (SetWindowPos waits for it)
//   sleep:MS              pause
//
// Texts are UTF-8 (the driver's manifest): the steps' texts, the windows'
// texts it reads and the transcript, whatever the system's code page.
//
// Transcript lines (texts in double quotes; '\' '"' CR LF TAB escaped C-style):
//   window "CAPTION"
//     KIND "TEXT" id=N [checked=0|1|2] [selected=N count=N] [pos=N]
//          [hidden] [disabled]        one line per child control; KIND is
//                                     text, edit, button, check, radio, group,
//                                     combo, list, progress or the class name
//   press "TEXT" | close | key NAME "FOCUSED" | type ID "TEXT" | tick ID | select ID "TEXT"
//   found "CAPTION" | gone "CAPTION" | absent "CAPTION" | hidden | sleep MS
//   shot "FILE" WIDTHxHEIGHT
//   move X,Y at LEFT,TOP              where the window is after the move
//   exit "IMAGE" CODE                 one line per process that ended
//   exit "PATTERN" none               no such process was seen
//   watch "PATTERN"                   appear, nowindow: has taken its first look
//   appear "IMAGE"                    appear: found a matching process
//   nowindow "PATTERNS"               nowindow: none of them showed a window
//   error MESSAGE                     a step failed (exit code 1)
//   timeout STEP                      a wait ran out (exit code 2), followed by
//   seen "CAPTION"                    every visible top-level window
// Exit code 0 when every step succeeded.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const int POLL_MS = 50;

FILE *Transcript = nullptr;
DWORD StepTimeoutMs = 30000;
HWND CurrentWindow = nullptr;

struct HeldProcess {
    DWORD pid;
    HANDLE handle;
    std::string image;
    bool reported;
};
std::vector<HeldProcess> HeldProcesses;

std::string Quote(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void Record(const std::string &line)
{
    fprintf(Transcript, "%s\n", line.c_str());
    fflush(Transcript);
}

// Reads a window's text across processes (GetWindowText does not).
std::string WindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return "";
    std::vector<char> buffer(length + 2, '\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    return std::string(buffer.data());
}

// A top-level window's caption as the system keeps it, read without a
// message: a window whose thread is busy (in a network wait, say) answers
// none.
std::string Caption(HWND window)
{
    const int capacity = 1024;
    WCHAR wide[capacity];
    int length = InternalGetWindowText(window, wide, capacity);
    char text[4 * capacity];
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, text, sizeof text, nullptr, nullptr);
    return std::string(text, bytes > 0 ? bytes : 0);
}

std::string ClassName(HWND window)
{
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Sends a message to another process's control; -1 when it does not answer.
LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result))
        return -1;
    return static_cast<LRESULT>(result);
}

std::string ButtonKind(HWND control)
{
    switch (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: return "check";
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return "radio";
    case BS_GROUPBOX: return "group";
    default: return "button";
    }
}

std::string DescribeControl(HWND control)
{
    std::string cls = ClassName(control);
    std::string kind = cls;
    std::string state;
    if (!lstrcmpiA(cls.c_str(), "Static")) {
        kind = "text";
    } else if (!lstrcmpiA(cls.c_str(), "Edit")) {
        kind = "edit";
    } else if (!lstrcmpiA(cls.c_str(), "Button")) {
        kind = ButtonKind(control);
        if (kind == "check" || kind == "radio")
            state += " checked=" + std::to_string(Ask(control, BM_GETCHECK));
    } else if (!lstrcmpiA(cls.c_str(), "ComboBox")) {
        kind = "combo";
        state += " selected=" + std::to_string(static_cast<int>(Ask(control, CB_GETCURSEL)));
        state += " count=" + std::to_string(static_cast<int>(Ask(control, CB_GETCOUNT)));
    } else if (!lstrcmpiA(cls.c_str(), "ListBox")) {
        kind = "list";
        state += " selected=" + std::to_string(static_cast<int>(Ask(control, LB_GETCURSEL)));
        state += " count=" + std::to_string(static_cast<int>(Ask(control, LB_GETCOUNT)));
    } else if (!lstrcmpiA(cls.c_str(), PROGRESS_CLASSA)) {
        kind = "progress";
        state += " pos=" + std::to_string(static_cast<int>(Ask(control, PBM_GETPOS)));
    }
    if (!IsWindowVisible(control))
        state += " hidden";
    if (!IsWindowEnabled(control))
        state += " disabled";
    return "  " + kind + " " + Quote(WindowText(control)) + " id=" + std::to_string(GetDlgCtrlID(control)) +
           state;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
    return TRUE;
}

std::vector<HWND> Children(HWND window)
{
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

void RecordWindow(HWND window)
{
    Record("window " + Quote(WindowText(window)));
    for (HWND child : Children(window))
        Record(DescribeControl(child));
}

BOOL CALLBACK CollectVisible(HWND window, LPARAM list)
{
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

std::vector<HWND> VisibleTopWindows()
{
    std::vector<HWND> windows;
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A window whose thread does not answer (it is closing, say) is passed
// over, unless busy: then only the caption the system keeps is compared.
HWND FindVisible(const std::string &caption, HWND except = nullptr, bool busy = false)
{
    for (HWND window : VisibleTopWindows())
        if (window != except && (busy ? Caption(window) : WindowText(window)) == caption)
            return window;
    return nullptr;
}

[[noreturn]] void Fail(const std::string &message)
{
    Record("error " + message);
    exit(1);
}

[[noreturn]] void TimedOut(const std::string &step)
{
    Record("timeout " + step);
    for (HWND window : VisibleTopWindows())
        Record("seen " + Quote(WindowText(window)));
    exit(2);
}

bool MatchesPattern(const char *pattern, const char *text)
{
    if (!*pattern)
        return !*text;
    if (*pattern == '*')
        return MatchesPattern(pattern + 1, text) || (*text && MatchesPattern(pattern, text + 1));
    if (!*text)
        return false;
    if (*pattern != '?' &&
        tolower(static_cast<unsigned char>(*pattern)) != tolower(static_cast<unsigned char>(*text)))
        return false;
    return MatchesPattern(pattern + 1, text + 1);
}

HeldProcess *FindHeld(DWORD pid)
{
    for (HeldProcess &held : HeldProcesses)
        if (held.pid == pid)
            return &held;
    return nullptr;
}

void HoldProcess(DWORD pid, const std::string &image)
{
    if (FindHeld(pid))
        return;
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (handle)
        HeldProcesses.push_back({pid, handle, image, false});
}

std::string ImageName(DWORD pid)
{
    std::string image;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return image;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == pid)
            image = entry.szExeFile;
    CloseHandle(snapshot);
    return image;
}

// Opens every running process whose image name matches; returns how many.
int HoldMatching(const std::string &pattern)
{
    int found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            continue;
        if (!MatchesPattern(pattern.c_str(), entry.szExeFile))
            continue;
        HoldProcess(entry.th32ProcessID, entry.szExeFile);
        ++found;
    }
    CloseHandle(snapshot);
    return found;
}

// busy: for a window whose thread may answer no message, found by the
// caption the system keeps and not recorded.
void StepWait(const std::string &caption, HWND except, const char *verb, bool busy = false)
{
    DWORD start = GetTickCount();
    HWND window;
    while (!(window = FindVisible(caption, except, busy))) {
        if (GetTickCount() - start > StepTimeoutMs)
            TimedOut(verb + (" " + Quote(caption)));
        Sleep(POLL_MS);
    }
    Sleep(POLL_MS); // let the dialog finish its initialisation
    CurrentWindow = window;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HoldProcess(pid, ImageName(pid));
    if (busy)
        Record("found " + Quote(caption));
    else
        RecordWindow(window);
}

HWND RequireCurrent(const std::string &step)
{
    if (!CurrentWindow || !IsWindow(CurrentWindow))
        Fail(step + ": no current window");
    return CurrentWindow;
}

HWND RequireControl(const std::string &step, int id)
{
    HWND control = GetDlgItem(RequireCurrent(step), id);
    if (!control)
        Fail(step + ": no control " + std::to_string(id));
    return control;
}

std::string WithoutAmpersands(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

void StepPress(const std::string &text)
{
    for (HWND child : Children(RequireCurrent("press"))) {
        if (lstrcmpiA(ClassName(child).c_str(), "Button"))
            continue;
        if (WithoutAmpersands(WindowText(child)) != text)
            continue;
        Record("press " + Quote(text));
        PostMessageA(child, BM_CLICK, 0, 0);
        return;
    }
    Fail("press: no button " + Quote(text));
}

void StepClose()
{
    HWND window = RequireCurrent("close");
    Record("close");
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void StepKey(const std::string &name)
{
    static const struct {
        const char *name;
        WPARAM key;
    } Keys[] = {{"escape", VK_ESCAPE}, {"enter", VK_RETURN}, {"space", VK_SPACE}};
    WPARAM key = 0;
    for (const auto &known : Keys)
        if (name == known.name)
            key = known.key;
    if (!key)
        Fail("key: unknown key " + Quote(name));
    HWND window = RequireCurrent("key");
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    HWND target = window;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
        target = info.hwndFocus;
    Record("key " + name + " " + Quote(WithoutAmpersands(WindowText(target))));
    UINT scan = MapVirtualKeyA(static_cast<UINT>(key), 0);
    PostMessageA(target, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
}

// Splits "ID=TEXT"; the id must be a number.
int SplitIdAndText(const std::string &step, const std::string &argument, std::string *text)
{
    size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0)
        Fail(step + ": expected ID=TEXT");
    *text = argument.substr(equals + 1);
    return atoi(argument.substr(0, equals).c_str());
}

void StepType(const std::string &argument)
{
    std::string text;
    int id = SplitIdAndText("type", argument, &text);
    HWND control = RequireControl("type", id);
    Record("type " + std::to_string(id) + " " + Quote(text));
    Ask(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void StepTick(const std::string &argument)
{
    int id = atoi(argument.c_str());
    HWND control = RequireControl("tick", id);
    Record("tick " + std::to_string(id));
    Ask(control, BM_CLICK);
}

void StepSelect(const std::string &argument)
{
    std::string text;
    int id = SplitIdAndText("select", argument, &text);
    HWND control = RequireControl("select", id);
    int index = static_cast<int>(
        Ask(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
    if (index >= 0) {
        Record("select " + std::to_string(id) + " " + Quote(text));
        Ask(control, CB_SETCURSEL, index);
        PostMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(control));
        return;
    }
    Fail("select: no entry " + Quote(text) + " in " + std::to_string(id));
}

void StepGone(const std::string &caption)
{
    DWORD start = GetTickCount();
    while (FindVisible(caption)) {
        if (GetTickCount() - start > StepTimeoutMs)
            TimedOut("gone " + Quote(caption));
        Sleep(POLL_MS);
    }
    Record("gone " + Quote(caption));
}

void StepHidden()
{
    HWND window = CurrentWindow; // one already destroyed has closed
    if (!window)
        Fail("hidden: no current window");
    DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start > StepTimeoutMs)
            TimedOut("hidden");
        Sleep(POLL_MS);
    }
    Record("hidden");
}

void StepShot(const std::string &path)
{
    const DWORD settleMs = 300; // the window's last repaint
    const WORD bitsPerPixel = 24;
    HWND window = RequireCurrent("shot");
    Sleep(settleMs);
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, previous);

    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height; // bottom-up rows, as the file keeps them
    info.biPlanes = 1;
    info.biBitCount = bitsPerPixel;
    info.biCompression = BI_RGB;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO *>(&info),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        Fail("shot: cannot write " + path);
    fwrite(&file, sizeof file, 1, out);
    fwrite(&info, sizeof info, 1, out);
    fwrite(pixels.data(), 1, pixels.size(), out);
    fclose(out);
    Record("shot " + Quote(path) + " " + std::to_string(width) + "x" + std::to_string(height));
}

void StepAbsent(const std::string &argument)
{
    size_t colon = argument.rfind(':');
    if (colon == std::string::npos)
        Fail("absent: expected CAPTION:SECONDS");
    std::string caption = argument.substr(0, colon);
    DWORD spanMs = static_cast<DWORD>(atof(argument.substr(colon + 1).c_str()) * 1000);
    DWORD start = GetTickCount();
    do {
        if (HWND window = FindVisible(caption)) {
            RecordWindow(window);
            Fail("absent: " + Quote(caption) + " appeared");
        }
        Sleep(POLL_MS);
    } while (GetTickCount() - start < spanMs);
    Record("absent " + Quote(caption));
}

struct WindowMove {
    HWND window;
    POINT corner;
};

DWORD WINAPI MoveWindowThread(LPVOID parameter)
{
    const WindowMove *move = static_cast<const WindowMove *>(parameter);
    SetWindowPos(move->window, nullptr, move->corner.x, move->corner.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// The move runs on a thread of its own, so that a window that never handles
// it ends the step with a time-out instead of holding the driver.
void StepMove(const std::string &argument)
{
    WindowMove move = {RequireCurrent("move"), {}};
    if (sscanf(argument.c_str(), "%ld,%ld", &move.corner.x, &move.corner.y) != 2)
        Fail("move: expected X,Y");
    HANDLE mover = CreateThread(nullptr, 0, MoveWindowThread, &move, 0, nullptr);
    if (!mover)
        Fail("move: no thread");
    if (WaitForSingleObject(mover, StepTimeoutMs) == WAIT_TIMEOUT)
        TimedOut("move " + argument);
    CloseHandle(mover);
    RECT rect = {};
    GetWindowRect(move.window, &rect);
    Record("move " + argument + " at " + std::to_string(rect.left) + "," + std::to_string(rect.top));
}

void StepAppear(const std::string &pattern)
{
    const DWORD appearPollMs = 2;
    DWORD start = GetTickCount();
    size_t before = HeldProcesses.size();
    HoldMatching(pattern);
    Record("watch " + Quote(pattern));
    while (HeldProcesses.size() == before) {
        if (GetTickCount() - start > StepTimeoutMs)
            TimedOut("appear " + Quote(pattern));
        Sleep(appearPollMs);
        HoldMatching(pattern);
    }
    for (size_t i = before; i < HeldProcesses.size(); ++i)
        Record("appear " + Quote(HeldProcesses[i].image));
}

std::vector<std::string> SplitPatterns(const std::string &patterns)
{
    std::vector<std::string> list;
    size_t begin = 0;
    for (size_t comma; (comma = patterns.find(',', begin)) != std::string::npos; begin = comma + 1)
        list.push_back(patterns.substr(begin, comma - begin));
    list.push_back(patterns.substr(begin));
    return list;
}

bool MatchesAny(const std::vector<std::string> &patterns, const std::string &image)
{
    for (const std::string &pattern : patterns)
        if (MatchesPattern(pattern.c_str(), image.c_str()))
            return true;
    return false;
}

// Records the exit code of each held process of the patterns that has
// ended; true while one of them still runs. *any tells whether one was seen.
bool ReportEnded(const std::vector<std::string> &patterns, bool *any)
{
    bool running = false;
    for (HeldProcess &held : HeldProcesses) {
        if (held.reported || !MatchesAny(patterns, held.image))
            continue;
        *any = true;
        if (WaitForSingleObject(held.handle, 0) == WAIT_TIMEOUT) {
            running = true;
            continue;
        }
        DWORD code = 0;
        GetExitCodeProcess(held.handle, &code);
        Record("exit " + Quote(held.image) + " " + std::to_string(code));
        held.reported = true;
    }
    return running;
}

void StepExit(const std::string &pattern)
{
    DWORD start = GetTickCount();
    bool any = false;
    for (;;) {
        HoldMatching(pattern);
        if (!ReportEnded({pattern}, &any))
            break;
        if (GetTickCount() - start > StepTimeoutMs)
            TimedOut("exit " + Quote(pattern));
        Sleep(POLL_MS);
    }
    if (!any)
        Record("exit " + Quote(pattern) + " none");
}

void StepNoWindow(const std::string &argument)
{
    const DWORD watchPollMs = 2;
    std::vector<std::string> patterns = SplitPatterns(argument);
    DWORD start = GetTickCount();
    bool seen = false;
    for (bool first = true;; first = false) {
        for (const std::string &pattern : patterns)
            HoldMatching(pattern);
        if (first)
            Record("watch " + Quote(argument));
        for (HWND window : VisibleTopWindows()) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            HeldProcess *held = FindHeld(pid);
            if (held && MatchesAny(patterns, held->image)) {
                RecordWindow(window);
                Fail("nowindow: " + Quote(held->image) + " showed a window");
            }
        }
        bool running = ReportEnded(patterns, &seen);
        if (seen && !running)
            break;
        if (GetTickCount() - start > StepTimeoutMs)
            TimedOut("nowindow " + Quote(argument));
        Sleep(watchPollMs);
    }
    Record("nowindow " + Quote(argument));
}

void RunStep(const std::string &step)
{
    size_t colon = step.find(':');
    if (colon == std::string::npos)
        Fail("unknown step " + Quote(step));
    std::string verb = step.substr(0, colon);
    std::string argument = step.substr(colon + 1);
    if (verb == "wait")
        StepWait(argument, nullptr, "wait");
    else if (verb == "next")
        StepWait(argument, CurrentWindow, "next");
    else if (verb == "find")
        StepWait(argument, nullptr, "find", true);
    else if (verb == "hidden")
        StepHidden();
    else if (verb == "shot")
        StepShot(argument);
    else if (verb == "press")
        StepPress(argument);
    else if (verb == "close")
        StepClose();
    else if (verb == "key")
        StepKey(argument);
    else if (verb == "type")
        StepType(argument);
    else if (verb == "tick")
        StepTick(argument);
    else if (verb == "select")
        StepSelect(argument);
    else if (verb == "gone")
        StepGone(argument);
    else if (verb == "absent")
        StepAbsent(argument);
    else if (verb == "exit")
        StepExit(argument);
    else if (verb == "appear")
        StepAppear(argument);
    else if (verb == "nowindow")
        StepNoWindow(argument);
    else if (verb == "move")
        StepMove(argument);
    else if (verb == "sleep") {
        Sleep(static_cast<DWORD>(atoi(argument.c_str())));
        Record("sleep " + argument);
    } else
        Fail("unknown step " + Quote(step));
}

} // namespace

int main(int argc, char **argv)
{
    int first = 1;
    const char *transcriptPath = nullptr;
    while (first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-') {
        if (!strcmp(argv[first], "--transcript"))
            transcriptPath = argv[first + 1];
        else if (!strcmp(argv[first], "--timeout"))
            StepTimeoutMs = static_cast<DWORD>(atof(argv[first + 1]) * 1000);
        else
            break;
        first += 2;
    }
    if (!transcriptPath) {
        fprintf(stderr, "usage: uidriver --transcript FILE [--timeout SECONDS] STEP...\n");
        return 1;
    }
    Transcript = fopen(transcriptPath, "wb");
    if (!Transcript) {
        fprintf(stderr, "uidriver: cannot write %s\n", transcriptPath);
        return 1;
    }
    for (int i = first; i < argc; ++i)
        RunStep(argv[i]);
    fclose(Transcript);
    return 0;
}
