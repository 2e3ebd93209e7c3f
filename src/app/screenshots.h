#pragma once

#include <QString>

namespace qm::app {

class TFMain;

// Saves a picture of every page of the main window, the log window and the About box into
// `folder`, for reviewing the layout. The project pages are shown with their contents.
bool saveScreenshots(TFMain& main, const QString& folder);

}  // namespace qm::app
