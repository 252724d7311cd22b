// Stands in for the application in the launch-at-login test: waits for one line on standard input
// ("on" or "check"), then switches launch at login on or just reads it, and prints "enabled" or "disabled".
#include <iostream>
#include <string>

#include "services/linux/system_login_item.h"

int main() {
    std::string command;
    std::getline(std::cin, command);
    tessaron::SystemLoginItem item;
    try {
        if (command == "on")
            item.setEnabled(true);
    } catch (const std::exception &e) {
        std::cout << "failed: " << e.what() << std::endl;
        return 1;
    }
    std::cout << (item.isEnabled() ? "enabled" : "disabled") << std::endl;
    return 0;
}
