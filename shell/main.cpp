/*
 * Calls three set-up functions, the allocator's first, then process_main, whose result becomes the
 * exit status.
 */
#include "shell/drawing_environment.hpp"
#include "shell/french_environment.hpp"
#include "shell/host.hpp"
#include "shell/memory_policy.hpp"

int main(int argc, char** argv) {
    tavelune::shell::keepFreedMemoryForReuse();
    tavelune::shell::useFrenchMessages();
    tavelune::shell::useProcessorDrawingWithoutGpu();
    return tavelune::shell::process_main(argc, argv);
}
