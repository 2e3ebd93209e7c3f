#pragma once

#include <ctime>
#include <string>

namespace qm {

// Local time of a log line, "HH:MM:SS".
std::string logTimeText(std::time_t when);
std::string logTimeText();

// Local date and time of a visit, "YYYY-MM-DD HH:MM:SS": its text order is its time order.
std::string visitDateText(std::time_t when);
std::string visitDateText();

}  // namespace qm
