#pragma once
#include <windows.h>

#include <string>

namespace driftsort {

class WindowBehaviour;

// A top-level window of a named class whose messages from other programs
// (close, end of session, WM_COPYDATA, the tray callback) reach a
// WindowBehaviour. Created hidden; the behaviour is attached once it exists.
class BehaviourWindow {
public:
    struct Shape {
        DWORD style = WS_POPUP;
        DWORD exStyle = WS_EX_TOOLWINDOW;
        int width = 0;
        int height = 0;
    };

    BehaviourWindow(const std::string& className, const std::string& title, Shape shape);
    ~BehaviourWindow();
    BehaviourWindow(const BehaviourWindow&) = delete;
    BehaviourWindow& operator=(const BehaviourWindow&) = delete;

    HWND Handle() const { return window_; }
    void SetBehaviour(WindowBehaviour* behaviour) { behaviour_ = behaviour; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

    HWND window_ = nullptr;
    WindowBehaviour* behaviour_ = nullptr;
};

}  // namespace driftsort
