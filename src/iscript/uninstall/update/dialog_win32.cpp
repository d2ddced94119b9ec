// The new-version dialog (resource 101): two lines naming the product and
// both versions, a button that opens the product's web page and leaves the
// dialog open, and one that ends it to download and install the new version.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "basalt/winhelpr.h"
#include "iscript/uninstall/update/resource.h"
#include <windows.h>

UpdateOffer CurrentOffer;

enum { DIALOG_RESULT_DOWNLOAD = 1 };

static void OpenWebPage(HWND dialog, const char *url)
{
    Url shown;
    SplitUrl(url, &shown);
    if (!IsWebPageUrl(url)) {
        LogPrint("Not a web page '%s'\n", shown.shown);
        return;
    }
    HINSTANCE started = ShellExecuteA(dialog, "open", url, NULL, NULL, SW_SHOWNORMAL);
    if ((INT_PTR)started <= 32)
        LogPrint("Unable to open '%s' (%d)\n", shown.shown, (int)(INT_PTR)started);
}

static void SetLines(HWND dialog)
{
    const InstallScript *script = CurrentOffer.script;
    char line[UPDATE_LINE_SIZE];
    TextFormat(line, sizeof line, "A new version of %s %s is available!", script->companyName,
               script->productName);
    SetEditText(dialog, IDC_UPDATE_LINE1, line, UPDATE_LINE_SIZE);
    TextFormat(line, sizeof line, "Current version %s - New version %s", script->productVersion,
               CurrentOffer.newVersionText);
    SetEditText(dialog, IDC_UPDATE_LINE2, line, UPDATE_LINE_SIZE);
}

static INT_PTR CALLBACK NewVersionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowTextA(dialog, UPDATE_TITLE);
        CenterWindow(dialog, GetParent(dialog));
        SetLines(dialog);
        SetForegroundWindow(dialog);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: SendMessageA(dialog, WM_CLOSE, IDOK, 0); return TRUE;
        case IDCANCEL: SendMessageA(dialog, WM_CLOSE, IDCANCEL, 0); return TRUE;
        case IDC_WEB_PAGE: OpenWebPage(dialog, CurrentOffer.webPageUrl); return TRUE;
        case IDC_DOWNLOAD: SendMessageA(dialog, WM_CLOSE, IDC_DOWNLOAD, DIALOG_RESULT_DOWNLOAD); return TRUE;
        default: return FALSE;
        }
    case WM_CLOSE: EndDialog(dialog, (short)LOWORD(lParam)); return TRUE;
    default: return FALSE;
    }
}

void ShowNewVersionDialog(void *instance, WindowHandle owner, InstallScript *script, const char *versionText,
                          const char *webPageUrl, const char *downloadUrl)
{
    CurrentOffer.script = script;
    CurrentOffer.newVersionText = versionText;
    CurrentOffer.webPageUrl = webPageUrl;
    TextCopyBounded(CurrentOffer.downloadUrl, downloadUrl, sizeof CurrentOffer.downloadUrl);
    CurrentOffer.savedFilePath[0] = 0;
    CurrentOffer.downloadChosen = 0;
    INT_PTR result = DialogBoxParamA((HINSTANCE)instance, MAKEINTRESOURCEA(IDD_NEW_VERSION), (HWND)owner,
                                     NewVersionProc, 0);
    if (result == DIALOG_RESULT_DOWNLOAD)
        CurrentOffer.downloadChosen = 1;
}
