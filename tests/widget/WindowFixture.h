#pragma once
// The results window on a real measurement database: a file made by the
// store's blank-database maker in a temporary folder, a few components with
// readings, the results query, and the window with its behaviour.
#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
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
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"
#include "ui/qt/FormConnections.h"
#include "ui/qt/QtTrayIcon.h"
#include "ui/qt/ResultsWindow.h"

namespace driftsort::test {

// Stands in for the application's event loop: only counts the requests.
class CountingAppControl final : public AppControl {
public:
    void RequestTermination() override { ++terminations; }
    int terminations = 0;
};

// The objects the program's entry makes for the window, on a temporary folder.
struct FormObjects {
    TempFolder folder;
    DatabaseConnections connections{Password};
    ResultsDataset ds{connections};
    ResultsWindow window{ds};
    QtTrayIcon tray;
    CountingAppControl control;
    MemoryLog log;
    TForm1 form{ds, window, tray, control, log};
    FormConnections formConnections{window, tray, form};
};

class WindowFixture : public ::testing::Test, protected FormObjects {
protected:
    static constexpr int Components = 40;

    void SetUp() override
    {
        MakeBlankDatabase(File(), Password, Components);
        ds.SetConnection(File());
        ds.SetQueryText(BuildResultsSql(11.2));
    }
    void TearDown() override
    {
        window.hide();
        window.pm1()->hide();
        ds.Close();
    }

    std::filesystem::path File() const { return folder.Path() / "DData.mdb"; }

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
};

// Presses answer in the next message box, as a user would, and keeps what
// the box showed; meanwhile runs while the box is open, before the answer.
// Stops looking when it goes or after two seconds.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer, std::function<void()> meanwhile = {})
        : answer_(answer), meanwhile_(std::move(meanwhile))
    {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }

    bool shown = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;

private:
    void Look()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = true;
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            timer_.stop();
            if (meanwhile_) meanwhile_();
            if (auto* button = box->button(answer_))
                button->click();
            else
                box->reject();
        } else if (clock_.elapsed() > 2000) {
            timer_.stop();
        }
    }

    QMessageBox::StandardButton answer_;
    std::function<void()> meanwhile_;
    QTimer timer_;
    QElapsedTimer clock_;
};

inline void ProcessEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

}  // namespace driftsort::test
