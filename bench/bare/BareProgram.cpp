// The lower bound of the program's start and of its memory: a Qt Widgets
// program that opens the keyed database and answers a Request on the bus,
// and nothing else. Arguments: DATABASE PASSWORD SERVICE.
#include <sqlite3.h>

#include <QApplication>
#include <QDBusConnection>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <string>

class BareServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "dde.Server")
public Q_SLOTS:
    QString Request(const QString&, const QString&, const QString&) { return QStringLiteral("0\r\n"); }
};

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: driftsort-bench-bare DATABASE PASSWORD SERVICE\n");
        return 2;
    }
    const std::string file = argv[1], password = argv[2], service = argv[3];
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QWidget window;  // made, as the program's is, and left hidden

    sqlite3* db = nullptr;
    std::string key = "PRAGMA key = '";
    for (char c : password)
        key += c == '\'' ? std::string("''") : std::string(1, c);
    key += "'";
    // The key is derived when the schema is first read.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, key.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "driftsort-bench-bare: cannot open %s: %s\n", file.c_str(), sqlite3_errmsg(db));
        return 1;
    }

    BareServer server;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/dde", &server, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QString::fromStdString("dde." + service))) {
        std::fprintf(stderr, "driftsort-bench-bare: cannot serve dde.%s on the session bus\n", service.c_str());
        return 1;
    }
    const int rc = app.exec();
    sqlite3_close_v2(db);
    return rc;
}

#include "BareProgram.moc"
