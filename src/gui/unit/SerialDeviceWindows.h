#pragma once

class MainClass;
class TFormRadioTest;
class TFormUnitInfo;

// Joins the serial device protocol to the windows: a device that identifies itself opens the unit
// window (unless it already shows that device), each stored reply reprints its row and feeds the
// radio test, a read that left items unanswered says which, and "Q7 Radiotest" opens the test.
void ConnectSerialDeviceWindows(MainClass& main, TFormUnitInfo& unitInfo, TFormRadioTest& radioTest);
