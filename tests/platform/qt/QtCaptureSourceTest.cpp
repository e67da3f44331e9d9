// The desktop camera's factory: the program falls back on the stand-in when no camera exists
// or when QUILLORA_CAMERA=stand-in asks for it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QCameraDevice>
#include <QMediaDevices>

#include <cstdlib>

#include "platform/capture/CaptureSource.h"
#include "platform/qt/QtCaptureSource.h"

using namespace platform::capture;

TEST(QtCaptureSourceTest, StandInWhenNoCameraExistsOrWhenAskedFor) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    platform::qt::installQtCaptureSourceFactory();

    unsetenv("QUILLORA_CAMERA");
    auto source = makeCaptureSource(CameraPosition::Back);
    ASSERT_NE(source, nullptr);
    if (QMediaDevices::videoInputs().isEmpty()) {
        EXPECT_EQ(source->name(), "stand-in");
    } else {
        EXPECT_NE(source->name(), "stand-in");
        EXPECT_TRUE(source->hasCamera(source->position()));
    }
    setenv("QUILLORA_CAMERA", "stand-in", 1);
    EXPECT_EQ(makeCaptureSource(CameraPosition::Back)->name(), "stand-in");
    unsetenv("QUILLORA_CAMERA");
    setCaptureSourceFactory(nullptr);
}
