// Builds the report template DReport.xls of an installation through the
// office, from the layout in TemplateLayout.cpp. An existing template is
// never overwritten: after the first report it holds that report's data.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "TemplateBuilder.h"
#include "common/DataFolder.h"
#include "common/InstallationFiles.h"
#include "common/InstallationSettings.h"
#include "common/PathText.h"
#include "reports/ReportSettings.h"
#include "reports/uno/OfficeSettings.h"

using namespace driftsort;
namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const InstallationPlace place = LocateRunningInstallation();
    const bool hasDefault = !place.defaults.empty();
    if (argc > 3 || (argc == 1 && !hasDefault) || (argc > 1 && std::string(argv[1]).starts_with("-"))) {
        std::cerr << "usage: driftsort-maketemplate [INSTALL_FOLDER [OUTPUT.xls]]\n"
                     "  builds INSTALL_FOLDER/DReport.xls (or OUTPUT.xls) unless it exists, with the office and\n"
                     "  the data password of INSTALL_FOLDER/installation.ini. INSTALL_FOLDER defaults to the\n"
                     "  data folder of a package installation.\n";
        return 2;
    }
    const fs::path folder = argc > 1 ? fs::absolute(argv[1]) : place.folder;
    const fs::path output = argc == 3 ? fs::absolute(argv[2]) : folder / ReportTemplate;
    std::error_code ec;
    if (fs::exists(output, ec)) {
        std::cerr << Utf8FromPath(output) << " exists; left as it is\n";
        return 0;
    }
    const InstallationSettings installation = LoadInstallationSettings(folder);
    const ReportSettings report = LoadReportSettings(folder);
    for (const auto& w : report.warnings)
        std::cerr << "warning: " << w << "\n";
    if (installation.dataPassword.empty()) {
        std::cerr << "no DataPassword in " << Utf8FromPath(folder / "installation.ini") << "\n";
        return 1;
    }
    // Built beside the target and renamed, so that a failed build leaves no template.
    const fs::path partial = output.parent_path() / PathFromUtf8("." + Utf8FromPath(output.filename()) + ".part");
    try {
        const auto start = std::chrono::steady_clock::now();
        BuildTemplate(LoadOfficeOptions(folder), partial, installation.dataPassword, start + report.deadline);
        // Reports save their readings into it: the owner's alone, like the databases.
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write);
        fs::rename(partial, output);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::cerr << "made " << Utf8FromPath(output) << " in " << ms.count() << " ms\n";
    } catch (const std::exception& e) {
        fs::remove(partial, ec);
        std::cerr << "cannot make the template: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
