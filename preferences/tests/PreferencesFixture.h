#pragma once
// A preferences window over the engine fixture: real settings in a temporary home, an engine on the
// in-process MIDI system opened as at start-up, a recording application controller, and a recording
// delegate for the window.
#include "RecordingPreferencesDelegate.h"
#include "midi/tests/EngineFixture.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "preferences/MyPrefsWindowController.h"

#include <memory>

class PreferencesFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        PreferencesDelegate::setApplicationDelegate(&delegate);
    }

    void TearDown() override
    {
        window.reset();
        PreferencesDelegate::setApplicationDelegate(nullptr);
        EngineFixture::TearDown();
    }

    // Opens the preferences window (engine first, when none was made).
    MyPrefsWindowController& openWindow()
    {
        if (!engine)
            createEngine();
        if (!window)
            window = std::make_unique<MyPrefsWindowController>();
        window->showWindow();
        return *window;
    }

    // The user chooses an entry of a pop-up.
    static void choose(PopUpButton* popUp, int index)
    {
        ASSERT_LT(index, popUp->numberOfItems());
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }

    static int indexOfTitle(PopUpButton* popUp, const QString& title)
    {
        return static_cast<int>(popUp->itemTitles().indexOf(title));
    }

    // The settings as the file holds them now.
    static std::unique_ptr<Prefs> settingsFile() { return std::make_unique<Prefs>(); }

    RecordingPreferencesDelegate delegate{controller};
    std::unique_ptr<MyPrefsWindowController> window;
};
