/*
 * Judges a reply in steps: an empty command accepts anything, then the length must match, and then
 * position, identification and move commands also demand their own form. Other commands pass on
 * length alone.
 */
#include "reply_shape.h"

namespace qfw::queueclient {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsPositionReply(std::string_view reply) {
    return reply.size() == 3 && IsDigit(reply[0]) && IsDigit(reply[1]) && reply[2] == '#';
}

// Identification and firmware replies: 13 characters closed by the only '#'.
bool IsThirteenCharacterReply(std::string_view reply) {
    // The size test must come first: for an empty reply, find's npos would equal size() - 1, which
    // wraps round.
    return reply.size() == 13 && reply.find('#') == reply.size() - 1;
}

// Matches ":WM07#", with exactly two digits.
bool IsMoveCommand(std::string_view command) {
    return command.size() == 6 && command.starts_with(":WM") && IsDigit(command[3]) && IsDigit(command[4]) &&
           command[5] == '#';
}

bool IsMoveReply(std::string_view reply) {
    return reply == "0" || reply == "1";
}

} // namespace

bool ReplyFitsCommand(std::string_view command, std::size_t replyLength, std::string_view reply) {
    if (command.empty())
        return true;
    if (reply.size() != replyLength)
        return false;
    if (command == ":WP#")
        return IsPositionReply(reply);
    if (command == ":DeviceInfo#" || command == ":FW1#")
        return IsThirteenCharacterReply(reply);
    if (IsMoveCommand(command))
        return IsMoveReply(reply);
    return true;
}

} // namespace qfw::queueclient
