#pragma once

#include "gui/app/TFormScan.h"

#include <memory>

class TFormInfoList;
class TFormLiveDebug;
class TFormRadioTest;
class TFormUnitInfo;

// The program's application services and its windows, made in the order the program has always
// made them (the services, then the main window, whose constructor runs the rest of the start-up
// sequence) and joined to one another. They live until the program ends; the windows go in the
// reverse order and the services last, as every window leans on them.
class AppWindows {
public:
    explicit AppWindows(const TFormScan::Options& options);
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    MainClass& Main() { return *Services; }
    TFormScan& Scan() { return *FormScan; }
    TFormUnitInfo& UnitInfo() { return *FormUnitInfo; }
    TFormInfoList& InfoList() { return *FormInfoList; }
    TFormLiveDebug& LiveDebug() { return *FormLiveDebug; }
    TFormRadioTest& RadioTest() { return *FormRadioTest; }

private:
    std::unique_ptr<MainClass> Services;
    std::unique_ptr<TFormScan> FormScan;
    std::unique_ptr<TFormUnitInfo> FormUnitInfo;
    std::unique_ptr<TFormInfoList> FormInfoList;
    std::unique_ptr<TFormLiveDebug> FormLiveDebug;
    std::unique_ptr<TFormRadioTest> FormRadioTest;
};
