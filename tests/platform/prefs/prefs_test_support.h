/*
 * SetUp derives the folder from the process id and the full test name, so test processes running
 * at the same time do not share files. TearDown deletes it only if the test passed, which leaves a
 * failed test's files on disk.
 */
#pragma once
// Shared by the preference store tests: a private folder per test and a quiet, capturing log.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/log.h"

namespace ironpaw::testing_support {

class PrefsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // A parameterized test has '/' in its name, which would add directory levels to the path.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        folder = std::filesystem::temp_directory_path() /
                 ("ironpaw-prefs-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = folder / "prefs.db";
        Log::SetConsoleEnabled(false);
    }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        if (!HasFailure()) std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::filesystem::path file;
    // Declared before logGuard, which is built from it and must be destroyed first.
    CapturingLogSink log;
    Log::SinkGuard logGuard{log};
};

}  // namespace ironpaw::testing_support
