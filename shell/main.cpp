#include "shell/french_environment.hpp"
#include "shell/host.hpp"

int main(int argc, char** argv) {
    tavelune::shell::useFrenchMessages();
    return tavelune::shell::process_main(argc, argv);
}
