#pragma once
// Real files in a fresh folder per test, made with the real engine, and the
// tools and helper programs the store's tests run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "DataPassword.h"
#include "FileText.h"
#include "SeededDatabase.h"
#include "TempFolder.h"
#include "common/InstallationFiles.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"

namespace driftsort::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a command line through the shell; its stderr goes to errFile.
inline RunResult Run(const std::string& command, const std::filesystem::path& errFile)
{
    const CommandRun run = RunShell(command + " 2>" + ShellQuoted(errFile.string()));
    return {run.exitCode, run.out, FileText(errFile)};
}

// A helper program built beside the tests, by its name without an extension.
inline std::filesystem::path HelperProgram(const std::string& name)
{
    return ProgramFile(DRIFTSORT_TEST_HELPERS_DIR, name);
}

}  // namespace driftsort::test
