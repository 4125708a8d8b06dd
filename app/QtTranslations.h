#pragma once

#include <QLocale>

class QTranslator;

// Installs Qt's own texts (the file dialog, the standard buttons) in the language of locale,
// from the system's Qt translations (Debian: qt6-translations-l10n) into the application. False
// when there are none for that language: Qt's English stays. translator must outlive its use.
bool installQtTranslations(QTranslator& translator, const QLocale& locale = QLocale());
