// Shared by the app tests: one QApplication for the program, a private temporary folder, and
// waiting for the event loop.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include "tests/support/QtTestApp.h"

namespace apptest {

// Runs the event loop until the condition holds or the time-out passes; answers the condition.
using quillora_test::waitFor;
using quillora_test::pauseFor;

// A small photograph (a sky with a dark shape), just wider than a thumbnail and short, so that
// llvmpipe draws its looks quickly.
inline QImage skyPhoto(QImage::Format format = QImage::Format_RGB32) {
    QImage image(300, 60, format);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 60);
    sky.setColorAt(0, QColor(150, 200, 240));
    sky.setColorAt(1, QColor(40, 70, 120));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(40, 30, 20));
    p.drawEllipse(QPointF(100, 33), 60, 15);
    p.end();
    return image;
}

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
