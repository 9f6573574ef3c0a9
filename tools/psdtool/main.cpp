#include "cli.h"

int main(int argc, char **argv) { return psdtool::runCommandLine(argc, argv); }
