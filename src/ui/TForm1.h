#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/WorkingParameters.h"

namespace driftsort {

class AppControl;
class Log;
class ResultsDataset;
class ResultsView;
class TrayIcon;

// The results window's behaviour: its handlers, independent of how the
// platform draws it.
class TForm1 {
public:
    static constexpr const char* Caption = "试验报告";
    static constexpr int ClientWidth = 615;
    static constexpr int ClientHeight = 749;
    static constexpr std::size_t CopyDataBufferSize = 255;

    TForm1(ResultsDataset& ADOQuery1, ResultsView& view, TrayIcon& tray, AppControl& app, Log& log);

    ResultsDataset& ADOQuery1() { return ADOQuery1_; }
    ResultsView& View() { return view_; }

    void AddTrayIcon();
    void RemoveTrayIcon();

    // Every close request only hides; the answer is always "no".
    bool FormCloseQuery();
    void FormDestroy();
    void N1Click();
    void Show1Click();
    // The tray callback, with its mouse event (host/WindowMessages.h).
    void TrayIconMessage(std::int64_t mouseEvent);
    // The data block of a WM_COPYDATA; "1" ends the program.
    void CopyDataMessage(std::span<const std::uint8_t> block);
    // Ctrl+Delete on the grid.
    void DeleteCurrentRecord();

    void ShowResults();
    void HideResults();
    // Titles of columns 1 to 5 from the working parameters.
    void RetitleGrid(const WorkingParameters& p);
    void ReleaseDataset();

    static std::string CopyDataText(std::span<const std::uint8_t> block);
    // The font colour (RGB) of every cell of a row with this verdict; none
    // keeps the column's own colour.
    static std::optional<std::uint32_t> DBGrid1DrawColumnCell(const std::string& jy);

private:
    ResultsDataset& ADOQuery1_;
    ResultsView& view_;
    TrayIcon& tray_;
    AppControl& app_;
    Log& log_;
    bool trayAdded_ = false;
};

}  // namespace driftsort
