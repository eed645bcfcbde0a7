/*
 * Handles the events of the results window: tray icon, closing, copied data, row colour, deletion
 * and column titles. Closing the window merely hides it; the program is asked to end through
 * N1Click or a copied-data text of "1". The dataset, view, tray, app control and log are held by
 * reference and must outlive the form.
 */
#include "ui/TForm1.h"

#include <algorithm>
#include <exception>

#include "common/Log.h"
#include "host/WindowMessages.h"
#include "store/ResultsDataset.h"
#include "ui/GridColumns.h"
#include "ui/WindowPorts.h"

namespace driftsort {

TForm1::TForm1(ResultsDataset& ADOQuery1, ResultsView& view, TrayIcon& tray, AppControl& app, Log& log)
    : ADOQuery1_(ADOQuery1), view_(view), tray_(tray), app_(app), log_(log)
{
}

void TForm1::AddTrayIcon()
{
    tray_.Add();
    trayAdded_ = true;
}

void TForm1::RemoveTrayIcon()
{
    // The flag makes a second call, or one without an icon added, harmless.
    if (trayAdded_) tray_.Remove();
    trayAdded_ = false;
}

// Refuses every close, so a session end passed here is answered with no as well.
bool TForm1::FormCloseQuery()
{
    view_.HideWindow();
    return false;
}

// A failing Close is logged and goes no further, so the callers still reach the icon removal or
// the termination request.
void TForm1::ReleaseDataset()
{
    try {
        ADOQuery1_.Close();
    } catch (const std::exception& e) {
        log_.Warning("exit", std::string("releasing the results: ") + e.what());
    }
}

void TForm1::FormDestroy()
{
    ReleaseDataset();
    RemoveTrayIcon();
}

void TForm1::N1Click()
{
    ReleaseDataset();
    app_.RequestTermination();
}

void TForm1::Show1Click() { view_.ShowWindow(); }

void TForm1::TrayIconMessage(std::int64_t mouseEvent)
{
    if (mouseEvent == MouseEvent::RightButtonDown) {
        // Foreground comes before the menu: Windows does not dismiss a tray menu on a click
        // elsewhere if its window is not in front.
        view_.SetForeground();
        view_.PopupMenuAtCursor();
    } else if (mouseEvent == MouseEvent::LeftButtonDown) {
        view_.SetForeground();
        view_.ShowWindow();
    }
}

std::string TForm1::CopyDataText(std::span<const std::uint8_t> block)
{
    // Reads at most CopyDataBufferSize bytes and stops at the first zero, if there is one: the
    // bytes '1', 0, 'x' give "1".
    const auto copied = block.first(std::min(block.size(), CopyDataBufferSize));
    auto end = std::find(copied.begin(), copied.end(), std::uint8_t{0});
    return std::string(copied.begin(), end);
}

std::optional<std::uint32_t> TForm1::DBGrid1DrawColumnCell(const std::string& jy)
{
    if (IsFailingRow(jy)) return FailColour;
    return std::nullopt;
}

void TForm1::CopyDataMessage(std::span<const std::uint8_t> block)
{
    if (CopyDataText(block) == "1") {
        log_.Info("copydata", "asked to end");
        app_.RequestTermination();
    }
}

void TForm1::DeleteCurrentRecord()
{
    if (!ADOQuery1_.IsOpen() || ADOQuery1_.RecordCount() == 0) return;
    // The question runs the message loop: a batch may move the cursor, or a
    // reset replace the rows, before the answer. What goes is the component
    // asked about, and only from the database it was shown from.
    const int column = ADOQuery1_.FieldIndex("h");
    const Value asked = column < 0 ? Value{} : ADOQuery1_.ValueAt(ADOQuery1_.RecNo(), column);
    const std::uint64_t generation = ADOQuery1_.Generation();
    if (!view_.ConfirmDelete()) return;
    try {
        if (const auto* h = std::get_if<std::int64_t>(&asked)) {
            const auto gone = [&] {
                log_.Warning("grid delete", "component " + std::to_string(*h) +
                                                " is no longer among the rows shown when asked; nothing is deleted");
            };
            // The generation is compared first, so an equal number in replaced rows is not
            // mistaken for the component asked about. Locate then puts the cursor on the row that
            // DeleteCurrent removes.
            if (ADOQuery1_.Generation() != generation || !ADOQuery1_.Locate("h", *h)) return gone();
            if (ADOQuery1_.Generation() != generation) return gone();  // read anew by the locate
        }
        ADOQuery1_.DeleteCurrent();
    } catch (const std::exception& e) {
        log_.Error("grid delete", e.what());
    }
}

void TForm1::ShowResults() { view_.ShowWindow(); }
void TForm1::HideResults() { view_.HideWindow(); }

void TForm1::RetitleGrid(const WorkingParameters& p)
{
    const auto titles = ParameterTitles(p);
    // Columns 0 and 6 do not depend on the parameters and keep their titles.
    for (int i = 1; i <= 5; ++i)
        view_.SetColumnTitle(i, titles[i]);
}

}  // namespace driftsort
