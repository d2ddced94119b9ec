// The resource numbers of the new-version dialog (101): the update drives
// it, the program's resource script lays it out.
#pragma once

#define IDD_NEW_VERSION 101

#define IDC_UPDATE_LINE1 1024
#define IDC_WEB_PAGE     1025
#define IDC_DOWNLOAD     1026
#define IDC_UPDATE_LINE2 1028
