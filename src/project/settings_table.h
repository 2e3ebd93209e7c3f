#pragma once

// The program settings as one declared table: each setting's stored name, type, range, how it is
// kept, where it is edited and its command-line flag. Loading, saving, the page's rules, the
// flags of quillmere-cli and their help all read it. A setting's default is the value a
// ProgramSettings is built with, so it is written once, in settings.h.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qm {

struct ProgramSettings;

// The group of Add From URL's settings, whose flags belong to quillmere-cli harvest.
inline constexpr std::string_view kHarvestGroup = "Add From URL";

enum class SettingType {
    Bool,    // stored as 0 or 1; any other stored number reads as 1
    Int,     // a whole number within its range
    Text,    // 8-bit text
    Choice,  // one of named values, stored as its position among them
    List,    // lines of text, each ended by CR LF
};

// How a setting is kept in the store.
enum class Kept {
    Always,       // written at every save, in the table's order
    Sealed,       // Text: the same, sealed with the per-user key; a flag gives it in clear
    WhenChanged,  // Text: written only while it differs from the built-in value (blank undoes a change)
    Never,        // read only: a built-in value that a store or a flag may replace
};

// What loading does with a stored number outside the range.
enum class OutOfRange { Clamp, Default };

// The field of ProgramSettings a setting lives in.
using SettingField = std::variant<std::int32_t*, bool*, std::string*>;

struct Setting {
    std::string_view key{};  // the stored name
    SettingType type = SettingType::Int;
    std::string_view group{};  // where the window edits it; empty: nowhere
    SettingField (*field)(ProgramSettings&) = nullptr;
    std::int32_t least = std::numeric_limits<std::int32_t>::min();
    std::int32_t most = std::numeric_limits<std::int32_t>::max();
    OutOfRange outOfRange = OutOfRange::Clamp;
    std::optional<std::int32_t> pageMost{};   // the page takes more than loading keeps
    std::vector<std::string_view> choices{};  // Choice: the names, by stored number
    bool trimmed = false;                     // Text: surrounding blanks and control characters go
    bool blankIsDefault = false;              // Text: blank stands for the built-in value
    bool address = false;                     // Text, List: a web address
    Kept kept = Kept::Always;
    std::string_view flag{};         // quillmere-cli's flag; empty: none
    std::string_view placeholder{};  // the flag's value as --help shows it
    std::string_view help{};         // the flag's help
};

// Every setting, in the order they are saved.
const std::vector<Setting>& settingsTable();
// The setting of a stored name; a name the table lacks is a programming error (throws).
const Setting& setting(std::string_view key);
const Setting* settingOfFlag(std::string_view flag);

// The value of a number-like setting (Bool, Int, Choice) and of a text-like one (Text, List).
std::int32_t intValue(const Setting& s, const ProgramSettings& settings);
std::string textValue(const Setting& s, const ProgramSettings& settings);
void setInt(const Setting& s, ProgramSettings& settings, std::int32_t value);
void setText(const Setting& s, ProgramSettings& settings, std::string value);
bool isNumber(const Setting& s);

// The built-in values, those of a ProgramSettings as it is built (the ping list's comes from its
// ping service).
std::int32_t defaultInt(const Setting& s);
std::string defaultText(const Setting& s);
// "15", "auto", an address: the default as a flag would give it.
std::string defaultShown(const Setting& s);

// A stored or given number, and a stored, given or typed text, brought within the setting's rules.
std::int32_t ruledInt(const Setting& s, std::int32_t value);
std::string ruledText(const Setting& s, std::string value);
// A number as a control holds it, brought within the page's limits.
std::int32_t pageInt(const Setting& s, std::int32_t value);
// The page's limits of a number (the spin field's), and the loaded ones.
std::pair<std::int32_t, std::int32_t> pageRange(const Setting& s);
// What a text control shows: a built-in value that blank stands for shows as blank.
std::string shownText(const Setting& s, const ProgramSettings& settings);

// The number of a choice's name.
std::optional<std::int32_t> choiceOf(const Setting& s, std::string_view name);

// Settings given by flag, as (setting, text) in the order given: read with the same defaults and
// limits as stored ones; a repeated list flag gives one line each, a sealed one is taken in clear.
ProgramSettings settingsFromFlags(const std::vector<std::pair<const Setting*, std::string>>& given);

}  // namespace qm
