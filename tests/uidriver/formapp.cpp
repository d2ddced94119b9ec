// formapp: a small window with one control of each kind, for the tests of
// the UI driver. "&Done" writes the controls' final state into the file named
// on the command line (or formapp.txt) and ends the program with exit code 7.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

namespace
{

// The driver addresses controls by these numbers, as in type:101=TEXT, so changing one breaks the
// steps that use it.
enum {
    ID_LABEL = 100,
    ID_NAME = 101,
    ID_AGREE = 102,
    ID_AGE = 103,
    ID_PROGRESS = 104,
    ID_DONE = 105,
    ID_NEVER = 106
};
// Without CBS_SORT the combo box keeps this order, so index 1 is "13 to 17".
const char *const AGES[] = {"Under 13", "13 to 17", "18 to 24"};

const char *ResultPath = "formapp.txt";
int SelectionChanges = 0;

// For a child window the menu parameter carries the control ID, which is what lets GetDlgItem find
// it later.
HWND Child(HWND parent, const char *cls, const char *text, DWORD style, int id, int y)
{
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, y, 200, 24, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

void WriteResult(HWND window)
{
    char name[256] = "";
    GetDlgItemTextA(window, ID_NAME, name, sizeof name);
    char age[64] = "";
    HWND combo = GetDlgItem(window, ID_AGE);
    LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected >= 0)
        SendMessageA(combo, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(age));
    FILE *out = fopen(ResultPath, "w");
    if (!out)
        return;
    fprintf(out, "name=%s\nagree=%d\nage=%s\nchanges=%d\n", name,
            static_cast<int>(IsDlgButtonChecked(window, ID_AGREE)), age, SelectionChanges);
    fclose(out);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        Child(window, "Static", "Name:", 0, ID_LABEL, 10);
        Child(window, "Edit", "", WS_BORDER, ID_NAME, 40);
        Child(window, "Button", "I &agree", BS_AUTOCHECKBOX, ID_AGREE, 70);
        HWND combo = Child(window, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL, ID_AGE, 100);
        for (const char *age : AGES)
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(age));
        HWND progress = Child(window, PROGRESS_CLASSA, "", 0, ID_PROGRESS, 130);
        SendMessageA(progress, PBM_SETPOS, 40, 0);
        Child(window, "Button", "&Done", BS_PUSHBUTTON, ID_DONE, 160);
        EnableWindow(Child(window, "Button", "Never", BS_PUSHBUTTON, ID_NEVER, 190), FALSE);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_AGE && HIWORD(wParam) == CBN_SELCHANGE)
            ++SelectionChanges;
        if (LOWORD(wParam) == ID_DONE && HIWORD(wParam) == BN_CLICKED) {
            WriteResult(window);
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY: PostQuitMessage(7); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int)
{
    if (arguments && *arguments)
        ResultPath = arguments;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = FormProc;
    cls.hInstance = instance;
    cls.lpszClassName = "DriverForm";
    RegisterClassA(&cls);
    CreateWindowExA(0, "DriverForm", "Driver Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 260, 260, nullptr,
                    nullptr, instance, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
