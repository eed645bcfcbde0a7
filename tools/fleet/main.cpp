// The fleet server's runs and yield, for the engineer at a desk.
#include "FleetTool.h"

int main(int argc, char** argv) { return driftsort::RunFleetTool(std::vector<std::string>(argv + 1, argv + argc)); }
