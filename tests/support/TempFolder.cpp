/*
 * Gives a test a private folder with a readable, practically unique name and clears it away
 * afterwards. The name joins a label from the running test with a random suffix, and creating the
 * folder is what claims it. Cleanup reports no errors, so a leftover file does not fail a test.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace driftsort::test {

namespace fs = std::filesystem;

namespace {

std::string Label(const std::string& purpose)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : std::string("test");
    if (!purpose.empty()) name += "-" + purpose;
    // The slash in a parameterized test's name would otherwise split the folder name, so Suite/0
    // becomes Suite_0. The cast is needed because isalnum is undefined for negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    // Room for the files below it within the 260 characters of a Windows path.
    if (name.size() > 60) name.resize(60);
    return name;
}

std::string Unique()
{
    // The counter separates calls within one process even at the same clock tick, and the random
    // seed separates processes running side by side. Equal suffixes remain possible, which is why
    // the constructor retries.
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 mix(seed ^ now ^ (++counter * 2654435761u));
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(mix()));
    return text;
}

}  // namespace

TempFolder::TempFolder(const std::string& purpose)
{
    const fs::path base = fs::temp_directory_path();
    const std::string label = "driftsort-" + Label(purpose) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / (label + Unique());
        // Made here and nowhere else: a name another test took is tried again.
        if (fs::create_directory(candidate)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempFolder::~TempFolder()
{
    if (std::getenv("DRIFTSORT_KEEP")) return;
    // Errors go into ec because an exception leaving a destructor would end the test program.
    std::error_code ec;
    // A test may have taken the rights away from the folder or something inside.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // A folder is visited before the iterator enters it, so rights added here come in time for the
    // descent.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

}  // namespace driftsort::test
