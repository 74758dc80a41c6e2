// SPDX-License-Identifier: MIT
#include "driver_settings.h"

#include "fail.h"

#include <cstdlib>

// Chooses environment variables for the graphics driver, puts them in the process's environment
// and describes them in one line of text. A value the user has already set wins over the
// program's, and each entry records which of the two it came from. The driver sees these values
// only if set_driver_settings runs before it reads its environment.
std::vector<driver_setting> favoured_driver_settings(bool offscreen)
{
    std::vector<driver_setting> settings = {{"MESA_NO_ERROR", "1", setting_source::program}};
    if (!offscreen)
        settings.push_back({"LP_NUM_THREADS", "0", setting_source::program});
    return settings;
}

std::vector<driver_setting> set_driver_settings(bool offscreen)
{
    std::vector<driver_setting> in_force;
    for (driver_setting s : favoured_driver_settings(offscreen)) {
        // A variable set to an empty string still counts as the user's: getenv returns null only
        // for an unset one.
        if (const char* users = std::getenv(s.name.c_str())) {
            s.value = users;
            s.source = setting_source::environment;
        } else {
            setenv(s.name.c_str(), s.value.c_str(), 0);
        }
        in_force.push_back(s);
    }
    // A thread count the user gave offscreen, where the program keeps the
    // driver's own, is in force too.
    bool threads_listed = false;
    // For a window the loop above has already listed LP_NUM_THREADS; without this check a user's
    // value would appear twice.
    for (const driver_setting& s : in_force)
        threads_listed |= s.name == "LP_NUM_THREADS";
    if (const char* users = std::getenv("LP_NUM_THREADS"); users && !threads_listed)
        in_force.push_back({"LP_NUM_THREADS", users, setting_source::environment});
    return in_force;
}

std::string described_settings(const std::vector<driver_setting>& settings)
{
    std::string text;
    for (const driver_setting& s : settings) {
        if (!text.empty())
            text += ", ";
        // The user's value as it is, its control bytes escaped.
        text += s.name + "=" + escaped(s.value) +
                (s.source == setting_source::program ? " (gyrel's)" : " (the environment's)");
    }
    return text.empty() ? "none" : text;
}
