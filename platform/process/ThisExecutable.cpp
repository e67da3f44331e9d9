/*
 * Starts another process of the running program with its standard output led to a descriptor of
 * the caller's. The arguments and environment are copied into strings that last until the spawn,
 * then the descriptors and signal mask are set up; a failed step gives an empty result. On success
 * the caller gets the pid, and waiting for the child is left to it.
 */
#include "platform/process/ThisExecutable.h"

#include "platform/process/Starts.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace platform {

std::optional<pid_t> startThisExecutable(const std::vector<std::string>& arguments, int output,
                                         const std::optional<std::vector<std::string>>& environment) {
    static constexpr const char* kSelf = "/proc/self/exe";
    std::error_code error;
    std::string name = std::filesystem::read_symlink(kSelf, error).string();
    // The link's target serves only as argv[0]; the spawn itself goes through kSelf, which still
    // works once the file has been replaced or removed.
    if (error || name.empty()) name = kSelf;
    std::vector<std::string> texts{name};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once `texts` is complete, as growing it could move the strings.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The actions run in the order added: `output` must be duplicated before the descriptors above
    // standard error are closed, itself among them.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return std::nullopt;
    }
    // None of this process's files (the instance's socket, pictures being written) stays open in it.
    bool ready = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
                 posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
    // The calling thread may block signals: the process can always be held and ended.
    sigset_t none;
    sigemptyset(&none);
    ready = ready && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK) == 0;
    pid_t child = 0;
    if (ready) {
        // posix_spawn returns its error number instead of setting errno. An empty `environment`
        // list gives the child no variables, an absent one this process's own.
        const int refused = processStartsAllowed() ? posix_spawn(&child, kSelf, &actions, &attributes, argv.data(),
                                                                 environment ? envp.data() : environ)
                                                   : EAGAIN;
        if (refused != 0) sayNotStarted("a process of this program's own", refused);
        ready = refused == 0;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!ready) return std::nullopt;
    return child;
}

}  // namespace platform
