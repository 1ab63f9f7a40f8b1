/*
 * Prints the warning, waits a second, then runs the whole prank inside the constructor; a
 * std::exception becomes one stderr line and exit status 1.
 */
#include <chrono>
#include <iostream>
#include <thread>

#include "overlay/meltdown_prank.h"

int main() {
    std::cout << "WARNING: EPILEPSY WARNING - FLASHING LIGHTS\n";
    std::cout << "Press ESC to exit." << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(1));

    try {
        MeltdownPrank prank;
    } catch (const std::exception& error) {
        std::cerr << "meltdown-prank: " << platform::describe_failure(error) << '\n';
        return 1;
    }
    return 0;
}
