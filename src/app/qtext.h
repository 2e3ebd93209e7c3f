#pragma once

#include <QString>
#include <string>

namespace qm::app {

// Core texts are bytes; the widgets show them as UTF-8, or byte for byte (Latin-1) when they
// are not valid UTF-8, so an odd byte never turns into a replacement mark on the way back.
QString toQt(const std::string& bytes);
std::string toBytes(const QString& text);

}  // namespace qm::app
