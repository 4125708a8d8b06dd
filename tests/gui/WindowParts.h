#pragma once

// The window's components by their object names, for the window's tests on both systems.

#include <QLatin1String>
#include <QWidget>

#include <gtest/gtest.h>

// A component of the window by its object name; a failure when there is none.
template <typename T> T* part(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        ADD_FAILURE() << "no component " << name;
    return found;
}
