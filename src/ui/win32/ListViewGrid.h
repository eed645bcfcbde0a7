#pragma once
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>

namespace driftsort {

class ResultsDataset;

// DBGrid1: a virtual list view over the results dataset. It asks for each
// cell as it draws it, draws every cell of a failing row in pure red, selects
// whole rows and follows the dataset's cursor; a row the user picks becomes
// the current one.
class ListViewGrid {
public:
    static constexpr int DefaultColumnWidth = 64;

    ListViewGrid(ResultsDataset& dataset, HWND parent, int id, RECT place);
    ~ListViewGrid();
    ListViewGrid(const ListViewGrid&) = delete;
    ListViewGrid& operator=(const ListViewGrid&) = delete;

    HWND Handle() const { return view_; }
    void SetColumnTitle(int column, const std::string& title);
    void SetColumnWidth(int column, int width);

    // The dataset's rows changed, or only its cursor moved.
    void Refresh();
    void FollowCursor();

    // A notification the parent got from this grid; false when it is not one.
    bool Notify(NMHDR& header, LRESULT& result);

    // Ctrl+Delete; the receiver decides whether a row goes.
    std::function<void()> onDeleteRequested;

    // The font colour a row is drawn in, as a COLORREF; none keeps the
    // grid's own.
    bool RowColour(int row, COLORREF& colour) const;

private:
    void CellText(int row, int column, wchar_t* buffer, int size) const;
    LRESULT CustomDraw(NMLVCUSTOMDRAW& draw) const;
    LRESULT RowColours(NMLVCUSTOMDRAW& draw) const;
    void DrawFirstCell(const NMLVCUSTOMDRAW& draw) const;

    ResultsDataset& dataset_;
    HWND view_ = nullptr;
    bool following_ = false;
};

}  // namespace driftsort
