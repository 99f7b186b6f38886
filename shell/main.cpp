#include "shell/host.hpp"

int main(int argc, char** argv) { return tavelune::shell::process_main(argc, argv); }
