#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

#include "StandInBook.h"

namespace driftsort::test {

// The stand-in spreadsheet program registered as Excel.Application in this
// Wine prefix for the object's life, with a control folder of its own: the
// mode it is told (see ExcelStandIn.cpp), the calls it received, its pid.
// Tests that register it must not run beside each other in one prefix.
class StandInExcel {
public:
    explicit StandInExcel(const std::filesystem::path& control, const std::string& mode = "");
    ~StandInExcel();  // unregisters it and ends a stand-in of this object still running
    StandInExcel(const StandInExcel&) = delete;
    StandInExcel& operator=(const StandInExcel&) = delete;

    // No program registered under the name at all.
    static void Unregister();

    std::string Calls() const;  // calls.log
    DWORD Pid() const;          // 0 until one started
    bool Running() const;       // the last one started still runs
    // Waits (without a fixed sleep) until the last one started has ended.
    bool WaitUntilGone(DWORD milliseconds) const;

private:
    std::filesystem::path control_;
};

// The stand-in's program file, and a template for it: protected with the
// password, with an earlier report's rows in it.
std::filesystem::path StandInProgram();
StandInBook StandInTemplate(const std::string& password, long format = 56);
// A workbook file of the stand-in read back as cells; a failure is a test failure.
struct Cells;
Cells ReadStandInCells(const std::filesystem::path& file);

}  // namespace driftsort::test
