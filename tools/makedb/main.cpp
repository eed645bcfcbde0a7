// Writes the blank measurement database of an installation folder.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "common/Conversions.h"
#include "common/DataFolder.h"
#include "common/InstallationFiles.h"
#include "common/InstallationSettings.h"
#include "common/PathText.h"
#include "store/BlankDatabase.h"

namespace {

// Returns the exit status of a wrong command line, so that main can end with "return Usage()". For
// --help main drops that value and returns 0.
int Usage()
{
    std::cerr << "usage: driftsort-makedb [--components N] [INSTALL_FOLDER]\n"
                 "  writes INSTALL_FOLDER/"
              << driftsort::BlankDb << " with components 1..N (default " << driftsort::DefaultComponents
              << ") and no readings, keyed with the DataPassword of INSTALL_FOLDER/installation.ini,\n"
                 "  and copies it to INSTALL_FOLDER/"
              << driftsort::MeasurementDb << " when that does not exist.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace driftsort;
    int components = DefaultComponents;
    std::optional<std::filesystem::path> folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Without a value after it, --components falls through to the last branch and gets the
        // usage text.
        if (arg == "--components" && i + 1 < argc) {
            auto n = ParseInteger(argv[++i]);
            // Components are numbered from 1, so 0 is refused like a text that is no number.
            if (!n || *n < 1) return Usage();
            components = *n;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && !folder) {
            // Only one folder is taken; a second one ends in the usage text.
            folder = arg;
        } else {
            return Usage();
        }
    }

    try {
        if (!folder) {
            const InstallationPlace place = LocateRunningInstallation();
            // Without a folder argument the tool goes on only if the running installation has a
            // defaults folder.
            if (place.defaults.empty()) return Usage();
            folder = place.folder;
        }
        const auto settings = LoadInstallationSettings(*folder);
        // Both databases are keyed with this password, so the check comes before any of them is
        // written.
        if (settings.dataPassword.empty()) {
            std::cerr << "driftsort-makedb: " << Utf8FromPath(*folder / "installation.ini")
                      << " gives no data password (section database, key DataPassword)\n";
            return 1;
        }
        const auto made = MakeInstallationDatabases(*folder, settings.dataPassword, components);
        std::cout << "wrote " << Utf8FromPath(made.blankDb) << " with " << components << " components\n";
        // The blank database is reported as written on each successful run, while a measurement
        // database that was already there is reported as kept.
        if (made.measurementCreated)
            std::cout << "wrote " << Utf8FromPath(made.measurementDb) << "\n";
        else
            std::cout << "kept " << Utf8FromPath(made.measurementDb) << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "driftsort-makedb: " << e.what() << "\n";
        return 1;
    }
}
