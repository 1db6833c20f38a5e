// The show's page in a browser: web/test.mjs drives headless Chromium through puppeteer-core
// against the page that web/build made (./demo test builds it first), served by Python's
// http.server from its folder. Each case is one run of the script; its lines say what was
// checked, and a failing check fails the case with the script's whole output.
//
// The live case keeps its screenshot of the running show in this test's working directory
// (build/tests/web/browser.png); docs/browser.png in the README is a copy of it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kPage = LOCKSTEP_WEB_PAGE;
const std::string kScript = std::string(LOCKSTEP_SOURCE_DIR) + "/web/test.mjs";

struct ScriptRun {
    int exitCode = -1;
    std::string output;
};

ScriptRun runScript(const std::string& arguments) {
    ScriptRun run;
    const std::string command = "node " + kScript + " " + kPage + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct PageCase {
    const char* name;
    std::string arguments;
};

void PrintTo(const PageCase& page, std::ostream* out) {
    *out << page.name;
}

class BrowserPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(BrowserPage, PassesEveryCheck) {
    if (!fs::exists(kPage + "/lockstep.wasm") || !fs::exists(kPage + "/index.html")) {
        GTEST_SKIP() << "no page in " << kPage << " (web/build makes it; ./demo test does)";
    }
    if (!fs::exists(std::string(LOCKSTEP_SOURCE_DIR) + "/web/node_modules/puppeteer-core")) {
        GTEST_SKIP() << "puppeteer-core is not installed (npm ci in web/; ./demo test does)";
    }
    const ScriptRun run = runScript(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ok  "), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Page, BrowserPage,
    ::testing::Values(PageCase{"StartsPlaysAndEndsOnEscape", "live browser.png"},
                      PageCase{"DeterministicFramesEqualTheGoldenFrames",
                               "golden " + std::string(LOCKSTEP_SOURCE_DIR) +
                                   "/tests/golden/golden.csv"},
                      PageCase{"StartsWhereTheAddressSays",
                               "start " + std::string(LOCKSTEP_SOURCE_DIR) +
                                   "/tests/golden/golden.csv"}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
