#pragma once

class MainClass;
class TFormScan;

// Makes the cloud's windows (update information, file list, about) beside the main window and
// joins them to the cloud interface and to the main window's cloud items.
void ConnectCloudWindows(MainClass& main, TFormScan& scan);
