// Keeps the working database of an installation whose log still holds a
// reading, so that the run is copied, and stops in the middle of writing
// the copy: it prints "done" at the copy's first write and waits there to
// be killed, as a station losing power in the copy would be.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "common/Clock.h"
#include "common/InstallationFiles.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "store/Database.h"
#include "store/RunArchive.h"

namespace {

// A VFS over the default one that holds up the first write to a file whose
// name ends in ".partial".
sqlite3_vfs* real = nullptr;
sqlite3_vfs shim;
sqlite3_io_methods methods;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* inner;
    bool partial;
};

sqlite3_file* Inner(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->inner; }

int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset)
{
    if (reinterpret_cast<ShimFile*>(f)->partial) {
        std::cout << "done" << std::endl;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return Inner(f)->pMethods->xWrite(Inner(f), data, n, offset);
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    s->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(ShimFile));
    const std::size_t length = name ? std::strlen(name) : 0;
    s->partial = length > 8 && std::strcmp(name + length - 8, ".partial") == 0;
    const int rc = real->xOpen(real, name, s->inner, flags, outFlags);
    s->base.pMethods = rc == SQLITE_OK && s->inner->pMethods ? &methods : nullptr;
    return rc;
}

void InstallShim()
{
    real = sqlite3_vfs_find(nullptr);
    shim = *real;
    shim.szOsFile = int(sizeof(ShimFile)) + real->szOsFile;
    shim.zName = "hold-partial";
    shim.xOpen = Open;
    methods.iVersion = 1;
    methods.xClose = [](sqlite3_file* f) { return Inner(f)->pMethods->xClose(Inner(f)); };
    methods.xRead = [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) {
        return Inner(f)->pMethods->xRead(Inner(f), d, n, o);
    };
    methods.xWrite = Write;
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return Inner(f)->pMethods->xTruncate(Inner(f), n); };
    methods.xSync = [](sqlite3_file* f, int flags) { return Inner(f)->pMethods->xSync(Inner(f), flags); };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return Inner(f)->pMethods->xFileSize(Inner(f), n); };
    methods.xLock = [](sqlite3_file* f, int l) { return Inner(f)->pMethods->xLock(Inner(f), l); };
    methods.xUnlock = [](sqlite3_file* f, int l) { return Inner(f)->pMethods->xUnlock(Inner(f), l); };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* r) {
        return Inner(f)->pMethods->xCheckReservedLock(Inner(f), r);
    };
    methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return Inner(f)->pMethods->xFileControl(Inner(f), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file* f) { return Inner(f)->pMethods->xSectorSize(Inner(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) {
        return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f));
    };
    sqlite3_vfs_register(&shim, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace driftsort;
    if (argc != 2) {
        std::cerr << "usage: archive_copy_helper INSTALL_FOLDER\n";
        return 2;
    }
    try {
        // Files of the other end's engine: a rollback journal leaves no log
        // behind, a write-ahead one without a checkpoint does.
        const auto settings = LoadInstallationSettings(argv[1]);
        const auto db = settings.File(MeasurementDb);
        auto writer = Database::Open(db, settings.dataPassword, Access::ReadWrite);
        writer->Execute("PRAGMA journal_mode = WAL");
        writer->Execute("PRAGMA wal_autocheckpoint = 0");
        writer->Execute("UPDATE xxx SET a = 4321 WHERE h = 2");
        InstallShim();
        SystemClock clock;
        NullLog log;
        WorkingParameters params;
        RunArchive archive(settings.exeFolder / RunsFolder, 10, settings.dataPassword, params, clock, log);
        archive.Keep(db);
        std::cerr << "archive_copy_helper: the copy was never written\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "archive_copy_helper: " << e.what() << "\n";
        return 1;
    }
}
