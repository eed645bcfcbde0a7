#pragma once
#include <string>

namespace driftsort {

// The results window as the platform draws it.
class ResultsView {
public:
    virtual ~ResultsView() = default;
    virtual void ShowWindow() = 0;  // centred the first time
    virtual void HideWindow() = 0;
    virtual bool IsWindowVisible() const = 0;
    virtual void SetForeground() = 0;
    virtual void SetColumnTitle(int column, const std::string& title) = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
    virtual void PopupMenuAtCursor() = 0;  // pm1 at the mouse position
    virtual bool ConfirmDelete() = 0;      // "Delete record?", true on OK
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void Add() = 0;  // throws when there is no notification area
    virtual void Remove() = 0;
};

class AppControl {
public:
    virtual ~AppControl() = default;
    virtual void RequestTermination() = 0;
};

}  // namespace driftsort
