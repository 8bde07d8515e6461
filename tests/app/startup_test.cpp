// Start-up in a process of its own (startup_probe.cpp): the single-instance
// guard and the binding of the interface library.
#include "app/resource.h"
#include "link/hostport_api.h"
#include "link/library_search.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ProbeResult {
    int status;
    std::vector<std::string> lines;
    std::string errors;   // what it wrote on standard error
};

using Environment = std::vector<std::pair<const char*, const char*>>;

// Runs the probe with the interface library searched for in `libraryDir`
// only (an installed one stays hidden), and its lock looked for in
// `runtimeDir` and then `homeDir`; in the C locale unless `environment`
// sets the language.
ProbeResult RunProbe(const std::string& libraryDir, const std::string& runtimeDir,
                     const std::string& homeDir = "/nonexistent", const Environment& environment = {}) {
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe";
        return {-1, {}, {}};
    }
    std::FILE* errors = std::tmpfile();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (errors != nullptr) dup2(fileno(errors), STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("LD_LIBRARY_PATH", libraryDir.c_str(), 1);
        setenv("LD_AUDIT", RX_HIDE_INSTALLED_LIBRARY, 1);
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            unsetenv(variable);
        }
        setenv("LANG", "C", 1);
        for (const auto& [variable, value] : environment) {
            setenv(variable, value, 1);
        }
        execl(RX_STARTUP_PROBE, RX_STARTUP_PROBE, runtimeDir.c_str(), homeDir.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ProbeResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, {}};
    if (errors != nullptr) {
        std::rewind(errors);
        while (std::fgets(buffer, sizeof buffer, errors) != nullptr) result.errors += buffer;
        std::fclose(errors);
    }
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.lines.push_back(text.substr(start, end - start));
    }
    return result;
}

class StartUp : public ::testing::Test {
protected:
    StartUp() {
        char runtime[] = "/tmp/rx-startup-XXXXXX";
        char empty[] = "/tmp/rx-nolib-XXXXXX";
        m_runtimeDir = mkdtemp(runtime) != nullptr ? runtime : "";
        m_emptyDir = mkdtemp(empty) != nullptr ? empty : "";
    }
    ~StartUp() override {
        platform::SetLockFoldersForTests("", "");  // set by a test that holds the mutex itself
        std::error_code ignored;
        std::filesystem::remove_all(m_runtimeDir, ignored);
        std::filesystem::remove_all(m_emptyDir, ignored);
    }

    std::string m_runtimeDir;
    std::string m_emptyDir;
};

const std::string kLibs = RX_TEST_LIBS_DIR;
const std::string kAccepted = "activation accepted " APP_TITLE;
const std::vector<std::string> kOnlyTheBox = {
    kAccepted, "box \"libHostPortLib.so.1 Not Found.\" \"Error\" 0x30 owner=none"};

TEST_F(StartUp, CompleteLibraryOpensTheMainDialog) {
    const ProbeResult r = RunProbe(kLibs + "/complete", m_runtimeDir);
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], kAccepted);
    EXPECT_EQ(r.lines[1], "dialog IDD_MAIN_DIALOG open");
    EXPECT_EQ(r.lines.back(), "dialog IDD_MAIN_DIALOG end 0");
    for (const std::string& line : r.lines) {
        EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    }
}

// The box's text stays; standard error says why, in one line; the tool
// ends with status 5.
TEST_F(StartUp, MissingLibraryOrExportGivesOneBoxAndNoDialog) {
    const std::string prefix = "rx8140kt-sensor-adjust: ";
    const struct {
        const char* name;
        std::string dir;
        std::string error;
    } cases[] = {
        {"no library", m_emptyDir,
         "cannot load the interface library libHostPortLib.so.1: libHostPortLib.so.1: cannot open shared object "
         "file: No such file or directory"},
        {"no UsbDeviceIoControl", kLibs + "/no_ioctl",
         "the interface library " + kLibs + "/no_ioctl/libHostPortLib.so.1 lacks the export UsbDeviceIoControl"},
        {"no SetVenderID", kLibs + "/no_vendor",
         "the interface library " + kLibs + "/no_vendor/libHostPortLib.so.1 lacks the export SetVenderID"},
    };
    for (const auto& c : cases) {
        const ProbeResult r = RunProbe(c.dir, m_runtimeDir);
        EXPECT_EQ(r.lines, kOnlyTheBox) << c.name;
        EXPECT_EQ(r.errors, prefix + c.error + "\n") << c.name;
        EXPECT_EQ(r.status, 5) << c.name;
    }
}

// The start-up box in the user's language: gettext's order of the
// variables, the language alone when its region is not shipped, English
// for C, for English and for a language that is not shipped.
TEST_F(StartUp, LibraryBoxIsInTheUsersLanguage) {
    const struct {
        Environment environment;
        const char* box;
    } cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "\"libHostPortLib.so.1 nicht gefunden.\" \"Fehler\""},
        {{{"LANG", "ja_JP.UTF-8"}}, "\"libHostPortLib.so.1 が見つかりません。\" \"エラー\""},
        {{{"LANG", "zh_CN.UTF-8"}}, "\"找不到 libHostPortLib.so.1。\" \"错误\""},
        {{{"LANG", "pt_PT.UTF-8"}}, "\"libHostPortLib.so.1 não encontrado.\" \"Erro\""},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}}, "\"libHostPortLib.so.1 не найден.\" \"Ошибка\""},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "it_IT.UTF-8"}},
         "\"libHostPortLib.so.1 non trovato.\" \"Errore\""},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "nl:fr:de"}}, "\"libHostPortLib.so.1 introuvable.\" \"Erreur\""},
        {{{"LANG", "C"}, {"LANGUAGE", "fr"}}, "\"libHostPortLib.so.1 Not Found.\" \"Error\""},
        {{{"LANG", "C.UTF-8"}}, "\"libHostPortLib.so.1 Not Found.\" \"Error\""},
        {{{"LANG", "en_US.UTF-8"}}, "\"libHostPortLib.so.1 Not Found.\" \"Error\""},
        {{{"LANG", "nl_NL.UTF-8"}}, "\"libHostPortLib.so.1 Not Found.\" \"Error\""},
    };
    for (const auto& c : cases) {
        const ProbeResult r = RunProbe(m_emptyDir, m_runtimeDir, "/nonexistent", c.environment);
        EXPECT_EQ(r.lines, (std::vector<std::string>{kAccepted, std::string("box ") + c.box + " 0x30 owner=none"}))
            << c.environment.back().first << "=" << c.environment.back().second;
    }
}

// A library of another architecture, the only one in the search, is named
// with both architectures. (An installed library, which the probe's loader
// is kept from, is seen by the tool's own look at the search path: the
// tool then gives the loader's message instead, so the test skips.)
TEST_F(StartUp, LibraryOfAnotherArchitectureIsNamedOnStandardError) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the expected texts name x86-64";
#endif
    const std::string loadError = "rx8140kt-sensor-adjust: cannot load the interface library libHostPortLib.so.1: ";
    const struct {
        const char* name;
        std::string error;
    } cases[] = {
        {"other_class", "is a 32-bit library for x86, and this program is 64-bit for x86-64"},
        {"other_machine", "is a 64-bit library for AArch64, and this program is 64-bit for x86-64"},
    };
    for (const auto& c : cases) {
        const bool installedBefore = !LibraryCandidates(HOSTPORT_LIBRARY_NAME).empty();
        const ProbeResult r = RunProbe(kLibs + "/" + c.name, m_runtimeDir);
        if (installedBefore || !LibraryCandidates(HOSTPORT_LIBRARY_NAME).empty()) {
            GTEST_SKIP() << "an installed " HOSTPORT_LIBRARY_NAME " is in the loader's search";
        }
        EXPECT_EQ(r.lines, kOnlyTheBox) << c.name;
        EXPECT_EQ(r.errors, loadError + kLibs + "/" + c.name + "/libHostPortLib.so.1 " + c.error + "\n") << c.name;
    }
}

TEST_F(StartUp, SecondCopyEndsSilentlyAndANewOneStartsOnceTheFirstIsGone) {
    // This test process plays the first copy.
    platform::SetLockFoldersForTests(m_runtimeDir, "/nonexistent");
    HANDLE first = CreateMutexA(nullptr, TRUE, APP_TITLE);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(GetLastError(), ERROR_ALREADY_EXISTS);

    // It asks the first copy to come forward, and shows nothing itself.
    const std::vector<std::string> onlyTheRequest = {"activate " APP_TITLE};
    const ProbeResult second = RunProbe(kLibs + "/complete", m_runtimeDir);
    EXPECT_EQ(second.lines, onlyTheRequest);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.errors, "");
    // Refused before the binding: the missing library is not even reported.
    const ProbeResult refused = RunProbe(m_emptyDir, m_runtimeDir);
    EXPECT_EQ(refused.lines, onlyTheRequest);
    EXPECT_EQ(refused.errors, "");

    CloseHandle(first);
    const ProbeResult later = RunProbe(kLibs + "/complete", m_runtimeDir);
    ASSERT_GE(later.lines.size(), 2u);
    EXPECT_EQ(later.lines[1], "dialog IDD_MAIN_DIALOG open");
}

// While rx8140kt-diag holds the lock (and its own mutex beside it) the tool
// says so in a box of its own and ends with status 0; nothing is asked of
// the holder, which has no window.
TEST_F(StartUp, DiagHoldingThePrinterIsSaidInABox) {
    platform::SetLockFoldersForTests(m_runtimeDir, "/nonexistent");
    HANDLE lock = CreateMutexA(nullptr, TRUE, APP_TITLE);
    ASSERT_NE(lock, nullptr);
    HANDLE diag = CreateMutexA(nullptr, TRUE, DIAG_MUTEX_NAME);
    ASSERT_NE(diag, nullptr);
    const ProbeResult r = RunProbe(kLibs + "/complete", m_runtimeDir);
    EXPECT_EQ(r.lines, std::vector<std::string>{"box IDS_DIAG_HOLDS_PRINTER \"" APP_TITLE "\" 0x30 owner=none"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    CloseHandle(diag);
    CloseHandle(lock);
}

// Without a private folder for the lock (the runtime folder missing, the
// home folder writable by others) start-up says so and ends non-zero,
// before the library is bound and without the main dialog.
TEST_F(StartUp, NoPrivateLockFolderIsReportedAndEndsNonZero) {
    const std::string sharedHome = m_runtimeDir + "/home";
    ASSERT_EQ(mkdir(sharedHome.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sharedHome.c_str(), 0777), 0);
    const ProbeResult r = RunProbe(kLibs + "/complete", m_runtimeDir + "/absent", sharedHome);
    EXPECT_EQ(r.lines, std::vector<std::string>{"box IDS_LOCK_NO_FOLDER \"Error\" 0x30 owner=none"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "rx8140kt-sensor-adjust: cannot take the single-instance lock: no private folder for "
                        "its file (" + m_runtimeDir + "/absent or " + sharedHome + "/.cache/rx8140kt)\n");
}

}  // namespace
