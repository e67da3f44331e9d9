// Starting other programs for sharing (the default program for a file, the mail composer).
// Every start goes through one replaceable launcher that receives the program and its argument
// list; the real one starts the program directly (never through a shell), so a file name can
// never become part of a command. Tests put in a launcher that records the lists instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace media {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program with the arguments, detached; false when it could not be started (or
    // is not installed).
    virtual bool launch(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Whether some program on this system opens the address. The phone's social apps and their
    // address schemes ("instagram://", "fb://", "fb-messenger://") do not exist here.
    virtual bool canOpenURL(const std::string& url) const;
};

// Looks the program up on the search path and starts it with QProcess::startDetached.
class SystemProgramLauncher : public ProgramLauncher {
public:
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override;
};

// The process-wide launcher (the system one unless replaced); null puts the system one back.
std::shared_ptr<ProgramLauncher> programLauncher();
void setProgramLauncher(std::shared_ptr<ProgramLauncher> launcher);

}  // namespace media
