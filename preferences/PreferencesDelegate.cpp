/*
 * Keeps one plain pointer to the registered delegate; registering another replaces it and deletes
 * nothing.
 */
#include "PreferencesDelegate.h"

namespace {
PreferencesDelegate* registeredDelegate = nullptr;
}

PreferencesDelegate* PreferencesDelegate::applicationDelegate()
{
    return registeredDelegate;
}

void PreferencesDelegate::setApplicationDelegate(PreferencesDelegate* delegate)
{
    registeredDelegate = delegate;
}
