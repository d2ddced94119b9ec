// The resource numbers of the registration form (1004) and the e-mail
// confirmation (1006): the registration drives them, the program's resource
// script lays them out.
#pragma once

#define IDD_REGISTRATION  1004
#define IDD_EMAIL_CONFIRM 1006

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
#define IDC_EMAIL_AGAIN  1025
#define IDC_LIST_NO      1026
#define IDC_LIST_YES     1027
#define IDC_LIST_ALREADY 1028
#define IDC_AGE          1029
