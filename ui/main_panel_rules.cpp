/*
 * Pure decisions and texts behind the main window, which passes in registry values, positions and
 * sizes and acts on the results. Positions count from 0 here and in the move command, but from 1
 * on the label.
 */
#include "main_panel_rules.h"

#include "checked.h"
#include "decimal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qfw::ui {
namespace {

// A number as the format "00" writes it: at least two digits, the sign before them.
std::string TwoDigits(std::int32_t value) {
    // llabs works in 64 bits, so the lowest 32-bit value still has a magnitude.
    std::string digits = FormatDecimal(std::llabs(value));
    if (digits.size() < 2)
        digits.insert(0, 2 - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

} // namespace

std::int32_t NudgePlusTarget(std::int32_t position, std::int32_t maxPosition) {
    const std::int32_t next = CheckedAdd(position, 1);
    const std::int32_t lastSlot = CheckedSub(maxPosition, 1);
    // The floor of 0 is applied last, so a maximum of 0, whose last slot is -1, still gives 0.
    // With a maximum of 5, position 4 stays at 4.
    return std::max(std::min(next, lastSlot), 0);
}

std::int32_t NudgeMinusTarget(std::int32_t position) {
    return std::max(CheckedSub(position, 1), 0);
}

// Slot 3 gives ":WM03#".
std::string MoveCommand(std::int32_t slot) {
    return ":WM" + TwoDigits(slot) + "#";
}

std::optional<std::string> StatusText(std::wstring_view inMotionValue, Language language) {
    // Anything but exactly "1", an empty value included, reads as stopped.
    const bool moving = inMotionValue == L"1";
    return moving ? InLanguage<std::string>(language, "Moving", "正在移动")
                  : InLanguage<std::string>(language, "Stopped", "已停止");
}

// Position 0 shows "01" and -1 shows "00".
std::string PositionLabelText(std::int32_t position) {
    return TwoDigits(CheckedAdd(position, 1));
}

std::optional<MainPanelTexts> MainPanelTextsFor(Language language, std::string_view versionText) {
    const std::string version(versionText);
    return InLanguage<MainPanelTexts>(language, {"Quorvel Filter Wheel " + version, "Position", "Status"},
                                      {"昆维电子滤镜轮 " + version, "位置", "状态"});
}

std::optional<HintText> QuitWarning(Language language) {
    return InLanguage<HintText>(
        language,
        {"Warning", "Quit this application will terminate all the connections between the ASCOM driver and "
                    "Quorvel filter wheels!"},
        {"警告", "退出此程序将会中断所有ASCOM驱动和昆维滤镜轮之间的连接！"});
}

// Only an exact "0" silences the warning; an empty value still warns.
bool ShowsQuitWarning(bool restartRequested, std::wstring_view ascomConnectionsValue) {
    return !restartRequested && ascomConnectionsValue != L"0";
}

double LogoScale(std::int32_t boxHeight) {
    return boxHeight / kLogoDesignHeight;
}

// The stored scale changes only after a successful load, so a failed reload is tried again at the
// next refresh while the difference lasts.
bool LogoNeedsReload(std::int32_t boxHeight, double logoScale) {
    return std::abs(LogoScale(boxHeight) - logoScale) > 0.1;
}

} // namespace qfw::ui
