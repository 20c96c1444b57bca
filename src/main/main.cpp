#include <string>
#include <vector>

#include "main/app.hpp"

int main(int argc, char** argv) { quib::app_main(std::vector<std::string>(argv, argv + argc)); }
