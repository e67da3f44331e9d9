// Shared by the app tests: one QApplication for the program, a private temporary folder, and
// waiting for the event loop.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include "tests/support/QtTestApp.h"

namespace apptest {

// Runs the event loop until the condition holds or the time-out passes; answers the condition.
using quillora_test::waitFor;
using quillora_test::pauseFor;

// Stand-ins for the desktop's programs: shell scripts in a folder that is the whole search path
// while this lives, so the system's own programs of those names play no part.
class StandInPrograms {
public:
    StandInPrograms() : savedPath_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(dir_.path())); }
    ~StandInPrograms() { qputenv("PATH", savedPath_); }
    StandInPrograms(const StandInPrograms&) = delete;
    StandInPrograms& operator=(const StandInPrograms&) = delete;

    // A program of the name that runs the shell commands.
    void add(const QString& name, const QByteArray& commands) {
        QFile file(dir_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + commands + '\n');
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    QTemporaryDir dir_;
    QByteArray savedPath_;
};

}  // namespace apptest
