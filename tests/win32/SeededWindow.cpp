// The results window on a database seeded with a whole run's readings, for
// the screenshot: DriftSort's window library alone, shown until WM_COPYDATA
// "1" arrives or a minute has passed.
#include <windows.h>

#include <filesystem>
#include <string>

#include "common/Log.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "ui/FormWindow.h"
#include "ui/TForm1.h"
#include "ui/win32/Win32AppControl.h"
#include "ui/win32/Win32ResultsWindow.h"
#include "ui/win32/Win32TrayIcon.h"

using namespace driftsort;

namespace {

// Readings near 500 mV that drift a little with temperature; now and then a
// component drifts too far or reads out of range.
void Seed(Database& db, int components)
{
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    db.Execute("BEGIN");
    for (int h = 1; h <= components; ++h) {
        const double a = 480 + next() % 400 / 10.0;
        double b = a + (next() % 180 - 90) / 10.0;
        double c = a + (next() % 180 - 90) / 10.0;
        if (next() % 23 == 0) b = a + 15 + next() % 50 / 10.0;
        if (next() % 97 == 0) c = 8000;
        db.Execute("UPDATE xxx SET a = " + std::to_string(a) + ", b = " + std::to_string(b) +
                   ", c = " + std::to_string(c) + " WHERE h = " + std::to_string(h));
    }
    db.Execute("COMMIT");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "driftsort-seeded-window";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "DData.mdb";
    const char* password = "qoxtir";
    MakeBlankDatabase(file, password, DefaultComponents);

    NullLog log;
    DatabaseConnections connections(password);
    Seed(connections.Get(file), DefaultComponents);
    ResultsDataset ADOQuery1(connections);
    ADOQuery1.SetConnection(file);
    ADOQuery1.SetQueryText(BuildResultsSql(11.2));
    Win32ResultsWindow window(ADOQuery1, log);
    Win32TrayIcon tray(window.Handle());
    Win32AppControl control;
    TForm1 form(ADOQuery1, window, tray, control, log);
    FormWindow formWindow(form, window);
    window.Attach(form, formWindow);

    form.RetitleGrid({25, -45, 85, 768, 11.2});
    ADOQuery1.Open();
    ADOQuery1.Locate("h", 29);
    form.ShowResults();
    SetTimer(window.Handle(), 1, 60000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    window.Detach();
    form.FormDestroy();
    return 0;
}
