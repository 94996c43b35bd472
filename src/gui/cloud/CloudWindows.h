#pragma once

class MainClass;
class TFormScan;
class TFormUnitInfo;

// Makes the cloud's windows (update information, file list, about) beside the main window and
// joins them to the cloud interface, the main window's cloud items and the unit window's
// "Update Firmware" button.
void ConnectCloudWindows(MainClass& main, TFormScan& scan, TFormUnitInfo& unitWindow);
