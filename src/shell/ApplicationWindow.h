#pragma once
#include <string>

#include "host/WindowBehaviour.h"

namespace driftsort {

class Log;
class TForm1;

// The hidden application window, window.TApplication: holds the title a
// second start looks for, is never shown, and passes close requests on to
// the results window.
class ApplicationWindow final : public WindowBehaviour {
public:
    ApplicationWindow(std::string title, TForm1& form, Log& log);
    std::string Text() const override { return title_; }
    void SetText(const std::string& text) override { title_ = text; }
    bool Visible() const override { return false; }
    std::int64_t SendMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) override;
    // Only the results window acts on a WM_COPYDATA.
    void CopyData(std::uint64_t, std::span<const std::uint8_t>) override {}
    void SetForeground() override;
    bool ShowWindow(int command) override;
    void BringToTop() override;

private:
    std::string title_;
    TForm1& form_;
    Log& log_;
};

}  // namespace driftsort
