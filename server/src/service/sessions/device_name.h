// A short device name for the sessions list, read from a User-Agent header.
#pragma once

#include <string>
#include <string_view>

namespace orvelle {

std::string device_name_from_user_agent(std::string_view user_agent);

}  // namespace orvelle
