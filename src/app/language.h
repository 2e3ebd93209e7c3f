#pragma once

#include <QLocale>
#include <QString>

namespace qm::app {

// The program's texts in the user's language. The translations are built into the program;
// English, the language of the source texts, needs none. Qt's own texts (the standard buttons
// of boxes, the file dialogs) come from Qt's translations where they are installed.
//
// The language follows QLocale::system(), so LANGUAGE, LC_ALL, LC_MESSAGES or LANG choose it
// (LANGUAGE=de shows German whatever the rest of the locale says).
class Language {
public:
    // Installs the translations for the first of `locale`'s languages that the program has,
    // replacing those installed before; English removes them. Returns the language installed
    // ("de"), or "en" when the texts stay English.
    static QString use(const QLocale& locale);
    // Back to the source texts.
    static void reset();
};

}  // namespace qm::app
