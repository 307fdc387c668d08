#pragma once
// A mapped X window of its own display connection that holds the input focus and counts the keys it
// receives. Kept apart from the application's headers: X's "Window" is a type name of its own.
#include <QByteArray>

struct _XDisplay;

struct KeyCounts {
    int spacePresses = 0;
    int spaceReleases = 0;
    int otherKeys = 0;
    bool operator==(const KeyCounts&) const = default;
};

class FocusedWindow {
public:
    explicit FocusedWindow(const QByteArray& displayName);
    ~FocusedWindow();
    FocusedWindow(const FocusedWindow&) = delete;
    FocusedWindow& operator=(const FocusedWindow&) = delete;

    bool isReady() const { return display_ && mapped_; }

    // Counts key events until `expected` has been reached (or 10 s), then for half a second more so that
    // a surplus event is seen too.
    KeyCounts collectKeys(const KeyCounts& expected);

    // Makes the X library safe for the key poster's own connection on another thread.
    static void initThreads();

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    bool mapped_ = false;
};
