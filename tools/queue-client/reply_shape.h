#pragma once

#include <cstddef>
#include <string_view>

namespace qfw::queueclient {

// Whether a reply can be the answer to `command`: it has the length that was asked for and the
// form the wheel gives that command. A reply of another command's form was handed to the wrong
// slot. An empty command never reaches the wheel, so any reply fits it.
bool ReplyFitsCommand(std::string_view command, std::size_t replyLength, std::string_view reply);

} // namespace qfw::queueclient
