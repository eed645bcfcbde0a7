#pragma once
// The Win32 results window on a real measurement database: a file made by
// the store's blank-database maker in a temporary folder, a few components
// with readings, the results query, and the window with its behaviour.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "DataPassword.h"
#include "SeededDatabase.h"
#include "TempFolder.h"
#include "common/Log.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "ui/FormWindow.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"
#include "ui/win32/ListViewGrid.h"
#include "ui/win32/NavigatorBar.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32ResultsWindow.h"
#include "ui/win32/Win32TrayIcon.h"

namespace driftsort::test {

// Stands in for the message loop's end: only counts the requests.
class CountingAppControl final : public AppControl {
public:
    void RequestTermination() override { ++terminations; }
    int terminations = 0;
};

// Handles the messages that wait, as the message loop would.
inline void Pump()
{
    MSG msg;
    for (int i = 0; i < 5; ++i)
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
}

inline std::string AnsiOf(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

inline std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

class WindowFixture : public ::testing::Test {
protected:
    static constexpr int Components = 40;

    void SetUp() override
    {
        MakeBlankDatabase(File(), Password, Components);
        ds.SetConnection(File());
        ds.SetQueryText(BuildResultsSql(11.2));
        window.Attach(form, formWindow);
    }
    void TearDown() override
    {
        window.HideWindow();
        ds.Close();
        Pump();
    }

    std::filesystem::path File() const { return folder.Path() / "DData.mdb"; }
    HWND Form() const { return window.Handle(); }
    HWND Grid() const { return window.DBGrid1().Handle(); }

    void Store(std::initializer_list<Readings> rows) { StoreReadings(connections.Get(File()), rows); }

    // Rows of component h in the file itself, not in the dataset's kept rows.
    int RowsInFile(int h) { return test::RowsInFile(connections.Get(File()), h); }

    int RowOf(int h) const
    {
        const int column = ds.FieldIndex("h");
        for (int r = 0; r < ds.RecordCount(); ++r)
            if (ValueText(ds.ValueAt(r, column)) == std::to_string(h)) return r;
        return -1;
    }

    // The grid's text of a cell, as the list view asks for it.
    std::string CellText(int row, int column) const
    {
        wchar_t text[256] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(Grid(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return Narrow(text);
    }

    int SelectedRow() const
    {
        return static_cast<int>(SendMessageW(Grid(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }

    TempFolder folder;
    DatabaseConnections connections{Password};
    ResultsDataset ds{connections};
    MemoryLog log;
    Win32ResultsWindow window{ds, log};
    Win32TrayIcon tray{window.Handle()};
    CountingAppControl control;
    TForm1 form{ds, window, tray, control, log};
    FormWindow formWindow{form, window};
};

// Runs check on this thread's timer while a modal loop (a message box, a
// menu) runs; it returns true when it is done. Gives up after two seconds.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<bool()> check) : check_(std::move(check))
    {
        current_ = this;
        start_ = GetTickCount();
        timer_ = SetTimer(nullptr, 0, 20, &Tick);
    }
    ~ModalWatcher()
    {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        ModalWatcher* self = current_;
        if (!self || self->done_) return;
        if (self->check_() || GetTickCount() - self->start_ > 2000) self->done_ = true;
    }

    static inline ModalWatcher* current_ = nullptr;
    std::function<bool()> check_;
    UINT_PTR timer_ = 0;
    DWORD start_ = 0;
    bool done_ = false;
};

// The top-level window of a class on this thread that is visible, if any.
inline HWND VisibleThreadWindow(const wchar_t* className)
{
    struct Search {
        const wchar_t* className;
        HWND found;
    } search{className, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (lstrcmpW(name, s->className) == 0 && IsWindowVisible(w)) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace driftsort::test
