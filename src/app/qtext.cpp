/*
 * Turns byte strings into QString and back, trying UTF-8 before Latin-1.
 */
#include "app/qtext.h"

#include <QStringDecoder>

namespace qm::app {

QString toQt(const std::string& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError())
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return out;
}

std::string toBytes(const QString& text) { return text.toStdString(); }

}  // namespace qm::app
