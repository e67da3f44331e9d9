// Starting other programs for sharing (the default program for a file, the mail composer).
// Every start goes through one replaceable launcher that receives the program and its argument
// list; the real one starts the program directly (never through a shell), so a file name can
// never become part of a command. Tests put in a launcher that records the lists instead.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace media {

// How a program started and watched ended.
enum class ProgramOutcome {
    NotStarted,  // not installed, or it could not be started
    Succeeded,   // it ended with exit status 0
    Failed,      // it ended with another status, or by a signal
};

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program with the arguments, detached; false when it could not be started (or
    // is not installed).
    virtual bool launch(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Starts the program as `launch` does and tells `ended` how it ended, on the calling thread
    // through its event loop (which never waits for the program), and never once `context`
    // (when given) has gone. The program is left running whatever becomes of the context. The
    // default tells at once what `launch` answers (Succeeded when it started).
    virtual void launchWatched(const std::string& program, const std::vector<std::string>& arguments,
                               QObject* context, std::function<void(ProgramOutcome)> ended);
    // Whether some program on this system opens the address. The phone's social apps and their
    // address schemes ("instagram://", "fb://", "fb-messenger://") do not exist here.
    virtual bool canOpenURL(const std::string& url) const;
};

// Looks the program up on the search path and starts it with QProcess::startDetached; a watched
// one is started in a session of its own (as a detached one is) and its end is read from a
// process descriptor the context's event loop watches.
class SystemProgramLauncher : public ProgramLauncher {
public:
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override;
    void launchWatched(const std::string& program, const std::vector<std::string>& arguments, QObject* context,
                       std::function<void(ProgramOutcome)> ended) override;
};

// The process-wide launcher (the system one unless replaced); null puts the system one back.
std::shared_ptr<ProgramLauncher> programLauncher();
void setProgramLauncher(std::shared_ptr<ProgramLauncher> launcher);

}  // namespace media
