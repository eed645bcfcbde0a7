// Posts readings through the results dataset, reports each one and then
// waits to be killed: the test's stand-in for a station losing power.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "common/Conversions.h"
#include "common/InstallationFiles.h"
#include "common/InstallationSettings.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"

int main(int argc, char** argv)
{
    using namespace driftsort;
    if (argc < 3) {
        std::cerr << "usage: store_post_helper INSTALL_FOLDER COLUMN H=TEXT ...\n";
        return 2;
    }
    try {
        const auto settings = LoadInstallationSettings(argv[1]);
        DatabaseConnections connections(settings.dataPassword);
        ResultsDataset dataset(connections);
        dataset.SetConnection(settings.File(MeasurementDb));
        dataset.SetQueryText(BuildResultsSql(11.2));
        dataset.Open();
        const std::string column = argv[2];
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto eq = arg.find('=');
            const auto h = ParseInteger(arg.substr(0, eq));
            if (eq == std::string::npos || !h || !dataset.Locate("h", *h))
                throw std::runtime_error("no component for " + arg);
            dataset.Edit();
            dataset.SetFieldText(column, arg.substr(eq + 1));
            dataset.Post();
            std::cout << "posted " << *h << std::endl;
        }
        std::cout << "done" << std::endl;
        // Killed here with the connection still open, as a station losing
        // power would be: leaving the block would close it cleanly.
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    } catch (const std::exception& e) {
        std::cerr << "store_post_helper: " << e.what() << "\n";
        return 1;
    }
}
