// What a start of the program asks for: pictures to open, a "quillora:" URL, a desktop shortcut
// ("Take Photo", "Load Photo"). Read from the command line, and passed from a second start to
// the running one as text lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <vector>

namespace app {

struct LaunchRequest {
    enum class Kind { File, Url, Shortcut };
    Kind kind = Kind::File;
    // A file's absolute path as the bytes of its name (whatever they are), a URL or a shortcut
    // type in UTF-8.
    QByteArray value;

    bool operator==(const LaunchRequest&) const = default;
    std::filesystem::path file() const { return std::filesystem::path(value.toStdString()); }
    // "file<TAB>/abs/path", "url<TAB>quillora:...", "shortcut<TAB>Take Photo". A backslash, line
    // feed or carriage return of the value is written as a backslash and '\\', 'n' or 'r', so any
    // path fits on one line.
    QByteArray toLine() const;
    // `escaped`: false for the lines of older senders, which carried the value as it was.
    static std::optional<LaunchRequest> fromLine(const QByteArray& line, bool escaped = true);
};

// The shortcut types the desktop file's actions send.
inline const QString kShortcutTakePhoto = QStringLiteral("Take Photo");
inline const QString kShortcutLoadPhoto = QStringLiteral("Load Photo");
// The URL scheme the program answers to: the product name in lower case.
inline const QString kUrlScheme = QStringLiteral("quillora");

// An argument that opens nothing, and why.
struct IgnoredArgument {
    QByteArray argument;
    QString reason;
    bool operator==(const IgnoredArgument&) const = default;
};

struct CommandLine {
    std::vector<LaunchRequest> requests;
    std::vector<IgnoredArgument> ignored;  // unknown options, URLs of other schemes
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name: "--help" (or "-h"), "--version", "--shortcut=TYPE" (or "--shortcut TYPE"), file
// paths (made absolute against `workingDirectory`) and URLs. Only "quillora:" is a URL of ours;
// an existing file is a file whatever its name holds ("note:1.jpg"), a file URL becomes its
// path, a URL of another scheme ("https://...") is ignored with the reason, and anything else is
// a path (whose opening then says why it cannot be opened when it is not there).
// The arguments are taken as the bytes the program was given, so a name that is no UTF-8 opens
// that very file.
CommandLine parseCommandLine(const std::vector<QByteArray>& arguments, const std::filesystem::path& workingDirectory);

// The bytes of a file URL's path ("file:///a/%FF.jpg" is "/a/" and the byte 0xFF and ".jpg").
QByteArray localFileBytes(const QUrl& url);

// When a start of the program was made: the system's clock since boot (CLOCK_BOOTTIME, in
// nanoseconds), read at the program's entry, so that a start that replaced another program by an
// exec (a shell's last command) counts from its own moment, not from the shell's; and what that
// clock is: the boot and the time namespace it was read in. Starts compare by it in the order they
// were made, whatever the order they reach a running program in.
struct StartMoment {
    quint64 nanoseconds = 0;  // 0: not known
    QByteArray boot;          // the kernel's boot id
    QByteArray timeNamespace; // this process's time namespace, "time:[N]"; empty without them
    bool operator==(const StartMoment&) const = default;

    // The clock now, in this process's boot and time namespace.
    static StartMoment now();
    // `nanoseconds` read earlier, with this process's boot and time namespace.
    static StartMoment at(quint64 nanoseconds);
    // "made<TAB>nanoseconds<TAB>boot<TAB>timeNamespace", a line a receiver that does not know it
    // passes over; empty when the moment is not known.
    QByteArray toLine() const;
    static std::optional<StartMoment> fromLine(const QByteArray& line);
};
// The clock a start's moment is read on (CLOCK_BOOTTIME), in nanoseconds; 0 when it cannot be read.
quint64 bootClockNanoseconds();

// The variable in which the launcher (app/launcher, the program a user starts) tells the
// application it replaces itself by the moment that start was made: "nanoseconds:pid:boot id".
inline constexpr const char* kLaunchedAtVariable = "QUILLORA_LAUNCHED_AT";
// The moment `said` (the variable's value) names, when it is this process's (`pid`), from this
// `boot` and not later than `enteredAt` (the application's own reading at its entry, which the
// launcher's precedes); 0 otherwise.
quint64 launchedAtMoment(const QByteArray& said, qint64 pid, const QByteArray& boot, quint64 enteredAt);
// The moment this start was made: the launcher's, when it told one this process can take, else
// `enteredAt`. The variable is taken out of the environment, so that no process this one starts
// inherits it; called first thing, before any thread is started.
quint64 startMomentOfThisProcess(quint64 enteredAt);

// The moment `said` names, on the running program's clock, when the running program can trust it
// at `here` (its own clock as the start's first part is read): read in the same boot and time
// namespace, and not ahead of `here` (however long before it, a start held between its entry and
// its hand-over was made then). 0 otherwise: that start is taken in the order it arrives, and
// makes no other start give way.
quint64 trustedStartMoment(const StartMoment& said, const StartMoment& here);

// Without a display server (no DISPLAY, no WAYLAND_DISPLAY) and no QT_QPA_PLATFORM chosen, the
// one-line message saying so and how to start under Xvfb; empty when a display is there.
QString missingDisplayMessage();

}  // namespace app
