#pragma once

namespace tavelune::page_process {

// Gives the pages the C allocator holds free back to the system now.
void returnFreedMemory();

// From now on, every two seconds, gives them back when enough lie free.
void keepReturningFreedMemory();

}  // namespace tavelune::page_process
