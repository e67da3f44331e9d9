// The tests' program caches leave a cache folder the caller named alone: with MESA_SHADER_CACHE_DIR
// set, each test takes a folder of its own (or the run's), so the warm-ups' cases, which empty and
// damage their cache's entries and markers, pass and the caller's files stay as they were.
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/ProgramCache.h"
#include "tests/support/TemporaryFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using test_support::TemporaryFolder;

// A caller's cache as a user's is: Mesa's index, entries in their folders, warm-up markers.
void fillCallersCache(const fs::path& folder) {
    fs::create_directories(folder / "mesa_shader_cache" / "3f");
    fs::create_directories(folder / "quillora-warm-looks" / "0123456789abcdef");
    std::ofstream(folder / "mesa_shader_cache" / "index") << std::string(4096, 'i');
    std::ofstream(folder / "mesa_shader_cache" / "3f" / "a1b2c3") << "an entry of the caller's";
    std::ofstream(folder / "quillora-warm-looks" / "0123456789abcdef" / "cartoonStyle") << "00000000000000aa\n";
    std::ofstream(folder / "a-file-of-the-callers") << "kept";
}

// Every file and folder below `folder` with its contents (a folder's: empty) and its change time.
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string what = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " ";
        if (it->is_regular_file(error)) {
            std::ifstream in(it->path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            what += std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        }
        found[fs::relative(it->path(), folder).string()] = what;
    }
    return found;
}

// The cache each scope gives, chosen in a child process (the choice sets the process's variables),
// with the caller's folder named: never the caller's, always on, and the run's inside the folder
// ctest names, by the compiler's settings.
TEST(CallersProgramCache, EachScopeTakesAFolderOfItsOwnAndNeverTheCallers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder home;
    ASSERT_FALSE(home.path.empty());
    const fs::path callers = home.path / "callers";
    const fs::path run = home.path / "run";
    fillCallersCache(callers);
    struct Case {
        const char* what;
        quillora_test::ProgramCacheScope scope;
        bool runNamed;
        const char* passes;  // GALLIVM_PERF, or none
        const char* expectedBelowRun;  // where the run's cache is taken, or none (a process's own)
    } cases[] = {
        {"a process's own", quillora_test::ProgramCacheScope::Process, true, nullptr, nullptr},
        {"the run's, none named", quillora_test::ProgramCacheScope::Run, false, nullptr, nullptr},
        {"the run's", quillora_test::ProgramCacheScope::Run, true, nullptr, "passes-default"},
        {"the run's without the optimiser", quillora_test::ProgramCacheScope::Run, true, "nopt", "passes-nopt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                ::setenv("MESA_SHADER_CACHE_DIR", callers.c_str(), 1);
                ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
                if (c.runNamed) ::setenv(quillora_test::kRunProgramCacheVariable, run.c_str(), 1);
                else ::unsetenv(quillora_test::kRunProgramCacheVariable);
                if (c.passes) ::setenv("GALLIVM_PERF", c.passes, 1);
                else ::unsetenv("GALLIVM_PERF");
                const std::string chosen = quillora_test::useTestProgramCache(c.scope);
                const char* named = std::getenv("MESA_SHADER_CACHE_DIR");
                const char* disabled = std::getenv("MESA_SHADER_CACHE_DISABLE");
                int status = 0;
                if (chosen.empty() || named == nullptr || chosen != named) status |= 1;
                if (disabled == nullptr || std::string(disabled) != "false") status |= 2;
                std::error_code error;
                if (fs::equivalent(chosen, callers, error) || chosen.rfind(callers.string(), 0) == 0) status |= 4;
                const bool belowRun = chosen.rfind(run.string() + "/", 0) == 0;
                if (c.expectedBelowRun ? chosen != (run / c.expectedBelowRun).string() : belowRun) status |= 8;
                if (!fs::is_directory(chosen, error)) status |= 16;
                // The child ran the test again from its start: the home is its own.
                fs::remove_all(home.path, error);
                std::exit(status);
            },
            ::testing::ExitedWithCode(0), "");
    }
    EXPECT_FALSE(listing(callers).empty());
}

// Runs `program` with the arguments, MESA_SHADER_CACHE_DIR naming `cache`; its exit status (-1 when
// it did not run or end).
int runWithCallersCache(const std::string& program, const std::vector<std::string>& arguments, const fs::path& cache) {
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string variable = *e;
        if (variable.rfind("MESA_SHADER_CACHE_DIR=", 0) == 0 || variable.rfind("MESA_SHADER_CACHE_DISABLE=", 0) == 0 ||
            variable.rfind(std::string(quillora_test::kRunProgramCacheVariable) + "=", 0) == 0)
            continue;
        variables.push_back(variable);
    }
    variables.push_back("MESA_SHADER_CACHE_DIR=" + cache.string());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The warm-ups' cases that take away every marker, remove the cache's entries and write entries of
// their own pass with the caller's cache named, and leave it as it was.
TEST(CallersProgramCache, TheWarmUpsCasesLeaveTheCallersFolderAsItWas) {
    TemporaryFolder home;
    ASSERT_FALSE(home.path.empty());
    const fs::path callers = home.path / "callers";
    fillCallersCache(callers);
    const std::map<std::string, std::string> before = listing(callers);
    ASSERT_EQ(before.size(), 8u);
    const std::string filter =
        "--gtest_filter=LookWarmUp.RunsOnceForAColdLookAndNeverWithTheCacheOff:"
        "LookWarmUp.ALookWhoseFrameStillMadeCodeLosesItsMarker:LookWarmUp.EntriesWrittenWhileAWarmUpRanLeaveTheMarker";
    EXPECT_EQ(runWithCallersCache(QUILLORA_LOOK_WARM_UP_TEST, {filter}, callers), 0);
    const std::map<std::string, std::string> after = listing(callers);
    for (const auto& [name, what] : before) {
        const auto found = after.find(name);
        EXPECT_TRUE(found != after.end() && found->second == what)
            << name << " was " << what << ", now " << (found != after.end() ? found->second : "gone");
    }
    for (const auto& [name, what] : after) EXPECT_TRUE(before.count(name)) << "new: " << name;
}

}  // namespace
