#pragma once
// What every test of real mouse drags in the main window starts from: the X display (a drag needs a
// window system), the in-process MIDI system and a launched window with three songs.
#include "app/MainInterface.h"
#include "app/testsupport/AppHarness.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/ui/Window.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class RealDragTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "a real drag needs the X display";
        MidiSystem::installBackend(std::make_unique<InProcessBackend>());
        app.seedStore(app.threeSongs());
        app.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.interface().mainWindow()));
    }

    AppHarness app;
};
