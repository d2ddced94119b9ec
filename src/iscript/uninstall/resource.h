// Identifiers of the program's resources.
#pragma once

// Numbers the icons, dialogs and dialog controls; a control's number has to be unique only within
// its own dialog.
#define IDI_UNINSTALL 1
#define IDI_REGISTER  2
#define IDI_UPDATE    3

#define IDD_NEW_VERSION   101
#define IDD_PROGRESS      117
#define IDD_REGISTRATION  1004
#define IDD_EMAIL_CONFIRM 1006

#define IDC_PROGRESS_BAR 1012
#define IDC_FIRST_NAME   1014
#define IDC_EMAIL        1015
#define IDC_LAST_NAME    1016
#define IDC_ADDRESS      1017
#define IDC_CITY         1018
#define IDC_STATE        1019
#define IDC_ZIP          1020
#define IDC_HOW_FOUND    1021
#define IDC_PHONE        1022
#define IDC_COUNTRY      1023
#define IDC_UPDATE_LINE1 1024
#define IDC_WEB_PAGE     1025
// Shares 1025 with IDC_WEB_PAGE, as other names below share 1026 and 1028; controls with the same
// number must not meet in one dialog.
#define IDC_EMAIL_AGAIN  1025
#define IDC_DOWNLOAD     1026
#define IDC_LIST_NO      1026
#define IDC_LIST_YES     1027
#define IDC_UPDATE_LINE2 1028
#define IDC_LIST_ALREADY 1028
#define IDC_AGE          1029
