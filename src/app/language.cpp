#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace qm::app {

namespace {

std::unique_ptr<QTranslator>& program()
{
    static std::unique_ptr<QTranslator> t;
    return t;
}

std::unique_ptr<QTranslator>& qtBase()
{
    static std::unique_ptr<QTranslator> t;
    return t;
}

}  // namespace

void Language::reset()
{
    for (QTranslator* t : {program().get(), qtBase().get()})
        if (t)
            QCoreApplication::removeTranslator(t);
    program().reset();
    qtBase().reset();
}

QString Language::use(const QLocale& locale)
{
    reset();
    // The user's languages in their order of preference; the first the program has wins,
    // and English (the source texts) counts as had.
    for (const QString& name : locale.uiLanguages()) {
        const QLocale one(name);
        const bool english = one.language() == QLocale::English || one.language() == QLocale::C;
        auto texts = std::make_unique<QTranslator>();
        // English has a file too, for its plural forms only.
        if (!texts->load(one, QStringLiteral("quillmere"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
            if (english)
                return QStringLiteral("en");
            continue;
        }
        QCoreApplication::installTranslator(texts.get());
        program() = std::move(texts);
        if (english)
            return QStringLiteral("en");
        auto qt = std::make_unique<QTranslator>();
        if (qt->load(one, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt.get());
            qtBase() = std::move(qt);
        }
        return program()->language().section(QLatin1Char('_'), 0, 0);
    }
    return QStringLiteral("en");
}

}  // namespace qm::app
