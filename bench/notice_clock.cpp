// The clock of the removal benchmark's interactive runs:
//
//   notice_clock.exe QUESTION NOTICE
//
// waits for the visible message box captioned QUESTION, presses its Yes
// and prints the seconds until a message box captioned NOTICE shows
// ("NOTICE after S s"), leaving that box for whoever answers it.
//
// It looks for the notice every POLL_MS by the caption that the window
// system keeps, so that it sends no message to the program's windows, whose
// thread is busy removing files. A look costs about 10 us of the CPU that
// the program shares: under 1% of the time.
#include <windows.h>
#include <stdio.h>

enum { POLL_MS = 2, SETTLE_MS = 50 };

static HWND FindMessageBox(const char *caption)
{
    HWND box = FindWindowA("#32770", caption);
    return box && IsWindowVisible(box) ? box : NULL;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s QUESTION NOTICE\n", argv[0]);
        return 2;
    }
    HWND question;
    while (!(question = FindMessageBox(argv[1])))
        Sleep(POLL_MS);
    // The box is drawn and answers its buttons once its dialog is set up.
    Sleep(SETTLE_MS);
    HWND yes = GetDlgItem(question, IDYES);
    if (!yes) {
        fprintf(stderr, "no Yes button in \"%s\"\n", argv[1]);
        return 1;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    PostMessageA(yes, BM_CLICK, 0, 0);
    while (!FindMessageBox(argv[2]))
        Sleep(POLL_MS);
    QueryPerformanceCounter(&end);
    printf("%s after %.6f s\n", argv[2], (double)(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return 0;
}
