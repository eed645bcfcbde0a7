#pragma once
#include <windows.h>

#include <array>

namespace driftsort {

class ResultsDataset;

// DBNavigator1: First, Prior, Next, Last on the results dataset, without
// hints, as a bar of four buttons. The grid follows the dataset's cursor, so
// the buttons only move it.
class NavigatorBar {
public:
    enum Button { First, Prior, Next, Last };
    static constexpr const wchar_t* ClassName = L"TDBNavigator";

    NavigatorBar(ResultsDataset& dataset, HWND parent, int id, RECT place);
    ~NavigatorBar();
    NavigatorBar(const NavigatorBar&) = delete;
    NavigatorBar& operator=(const NavigatorBar&) = delete;

    HWND Handle() const { return bar_; }
    HWND ButtonAt(Button b) const { return buttons_[b]; }
    // Enables the buttons that can move the cursor from where it is.
    void UpdateButtons();

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Click(Button b);
    static void Draw(const DRAWITEMSTRUCT& item);

    ResultsDataset& dataset_;
    HWND bar_ = nullptr;
    std::array<HWND, 4> buttons_{};
};

}  // namespace driftsort
