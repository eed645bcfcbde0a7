#pragma once
#include "host/WindowBehaviour.h"

namespace driftsort {

class ResultsView;
class TForm1;

// The results window as others address it, window.TForm1: the messages it
// answers reach TForm1's handlers.
class FormWindow final : public WindowBehaviour {
public:
    FormWindow(TForm1& form, ResultsView& view) : form_(form), view_(view) {}
    std::string Text() const override;
    void SetText(const std::string& text) override;
    bool Visible() const override;
    std::int64_t SendMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) override;
    void CopyData(std::uint64_t dwData, std::span<const std::uint8_t> data) override;
    void SetForeground() override;
    bool ShowWindow(int command) override;
    void BringToTop() override;

private:
    TForm1& form_;
    ResultsView& view_;
};

}  // namespace driftsort
