/*
 * Copies the arguments, program name included, into strings and hands control to app_main.
 */
#include "main/startup.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    quib::app_main(std::vector<std::string>(argv, argv + argc));
}
