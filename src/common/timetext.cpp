/*
 * Turns a time into local-time text through one strftime helper, which the overloads without an
 * argument call with the current time.
 */
#include "common/timetext.h"

namespace qm {

namespace {
std::string format(std::time_t when, const char* pattern)
{
    std::tm local{};
    localtime_r(&when, &local);
    char buf[64];
    // strftime returns the length without the terminator, so the string ends with the text.
    const std::size_t n = std::strftime(buf, sizeof buf, pattern, &local);
    return std::string(buf, n);
}
}  // namespace

std::string logTimeText(std::time_t when) { return format(when, "%H:%M:%S"); }
std::string logTimeText() { return logTimeText(std::time(nullptr)); }
std::string visitDateText(std::time_t when) { return format(when, "%Y-%m-%d %H:%M:%S"); }
std::string visitDateText() { return visitDateText(std::time(nullptr)); }

}  // namespace qm
