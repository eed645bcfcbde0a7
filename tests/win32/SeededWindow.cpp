// The results window on a database seeded with a whole run's readings, for
// the screenshot: DriftSort's window library alone, shown until WM_COPYDATA
// "1" arrives or a minute has passed.
#include <windows.h>

#include <filesystem>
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
#include "ui/win32/Win32AppControl.h"
#include "ui/win32/Win32ResultsWindow.h"
#include "ui/win32/Win32TrayIcon.h"

using namespace driftsort;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Declared first and so destroyed last, after the connections and the dataset that work on the
    // file inside it.
    const test::TempFolder folder("seeded-window");
    const std::filesystem::path file = folder / "DData.mdb";
    MakeBlankDatabase(file, test::Password, DefaultComponents);

    NullLog log;
    DatabaseConnections connections(test::Password);
    test::SeedRun(connections.Get(file), DefaultComponents);
    ResultsDataset ADOQuery1(connections);
    ADOQuery1.SetConnection(file);
    ADOQuery1.SetQueryText(BuildResultsSql(11.2));
    Win32ResultsWindow window(ADOQuery1, log);
    Win32TrayIcon tray(window.Handle());
    Win32AppControl control;
    TForm1 form(ADOQuery1, window, tray, control, log);
    FormWindow formWindow(form, window);
    // Attached only now, because form and formWindow are both constructed from window and so
    // cannot be handed to its constructor.
    window.Attach(form, formWindow);

    form.RetitleGrid({25, -45, 85, 768, 11.2});
    ADOQuery1.Open();
    ADOQuery1.Locate("h", 29);
    form.ShowResults();
    // The time is in milliseconds, 60000 being the minute. DispatchMessageW calls the function,
    // and the WM_QUIT it posts makes GetMessageW return 0, which ends the loop.
    SetTimer(window.Handle(), 1, 60000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // form and formWindow are declared after window and so are destroyed before it; detaching
    // first keeps the window from staying attached to objects that are gone.
    window.Detach();
    form.FormDestroy();
    return 0;
}
