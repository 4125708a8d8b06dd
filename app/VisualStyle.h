#pragma once

#include <QString>

class QApplication;

// The name of the program's own look, a style sheet held as a resource.
inline const QString kTurquoiseGray = QStringLiteral("Turquoise Gray");

// Applies the named look to the whole application. False, with nothing changed, when the
// program holds no style of that name or its resource cannot be read.
bool applyVisualStyle(QApplication& application, const QString& name);

// Registers the window library's resources (pictures, style sheet). Needed once before they
// are used, because the library is static; safe to call again.
void initWindowResources();
