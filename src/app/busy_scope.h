#pragma once

#include <QString>

namespace qm::app {

class TFMain;

// A wait cursor and a status text for an operation that keeps the main thread busy, so the
// window never looks frozen; both go when the scope ends.
class BusyScope {
public:
    BusyScope(TFMain& window, const QString& status);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    // Ends it early (before boxes are shown).
    void end();

private:
    TFMain* window_;
};

}  // namespace qm::app
